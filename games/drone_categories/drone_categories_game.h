#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <QWidget>

#include "games/board_view.h"
#include "games/drone_categories/drone_categories_rules.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace qcm::ui {
class ScrollFrame;
}

namespace qcm::games {

// Sixteen characteristics to sort into the four categories of operation: a click selects
// one, a click anywhere on a category block places it there.
class DroneCategoriesGame : public QWidget {
    Q_OBJECT
  public:
    explicit DroneCategoriesGame(QWidget* parent, std::function<void()> on_back = {});

    void reset_game();
    void refresh_display();
    void select_item(const std::string& id);
    void place_in_category(const std::string& category_id);
    void validate_answers();

    const DroneCategoriesRules& rules() const { return rules_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void create_ui();
    QWidget* create_category_block(QWidget* parent, const DroneCategory& category);
    QWidget* create_available_item(const DroneCharacteristic& item, bool selected);
    QWidget* create_item_in_category(QWidget* parent, const DroneCharacteristic& item,
                                     const std::string& cat_id);
    void describe_block(const std::string& cat_id, const std::vector<DroneCharacteristic>& placed);

    DroneCategoriesRules rules_;
    std::function<void()> on_back_;
    BoardHeader header_;
    QLabel* items_count = nullptr;
    ui::ScrollFrame* items_container = nullptr;
    std::unique_ptr<KeyedBoard> items_board_;
    std::map<std::string, std::unique_ptr<KeyedBoard>> area_boards_;
    QPushButton* validate_btn = nullptr;
    QPushButton* reset_btn = nullptr;
    std::map<std::string, QWidget*> category_containers;
    std::map<QObject*, std::string> category_blocks_;
};

}  // namespace qcm::games
