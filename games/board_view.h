#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QMargins>
#include <QString>

#include "games/board_rules.h"
#include "ui/color.h"
#include "ui/palette.h"

class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace qcm::ui {
class ScrollFrame;
}

// What the board games' views share: the coloured header with its back button and score
// box, badges, wide buttons and the column of things to place.
namespace qcm::games {

// A board's widgets rebuilt from the state, each built by a pure function of its key: a widget
// whose key is unchanged since the last rebuild is kept as it is (it would be built the same),
// every other one is built anew, and the ones no longer wanted go as ui::clear_layout's do
// (out of the tree at once, deleted by the event loop). A board of ten cards then only builds the
// card that an answer changed. An entry may instead turn the widget shown at its position into
// its own in place (the validation's verdicts), which spares building and deleting a whole card.
class KeyedBoard {
  public:
    struct Entry {
        std::string key;
        std::function<QWidget*()> build;
        // Makes the widget shown at this position look as build() would; false when it cannot.
        std::function<bool(QWidget*)> update = {};
    };

    explicit KeyedBoard(QBoxLayout* layout) : layout_(layout) {}
    // Lays out the entries in order, then a stretch.
    void rebuild(const std::vector<Entry>& entries);

  private:
    QBoxLayout* layout_;
    std::vector<std::pair<std::string, QWidget*>> shown_;
};

struct BoardHeaderLook {
    ui::ColorPair fill;
    QString title;
    QString subtitle;
    ui::ColorPair subtitle_color;
    const VerdictTexts* verdicts = &default_verdicts();  // what the score box may say
};

struct BoardHeader {
    QFrame* frame = nullptr;
    QLabel* title_label = nullptr;
    QLabel* desc_label = nullptr;
    QFrame* score_frame = nullptr;
    QLabel* score_label = nullptr;
    QLabel* score_message = nullptr;
    QPushButton* back_btn = nullptr;  // only with a back action
    QHBoxLayout* right = nullptr;     // the right side, from the title block to the edge

    void show_score(const std::string& line, const std::string& verdict) const;
    void hide_score() const;
};

// Title above subtitle on the left; on the right the score box (hidden until a validation, its
// room kept, so that the header needs no more width once it shows) and, when there is a back
// action, "← Retour".
BoardHeader make_board_header(QWidget* parent, const BoardHeaderLook& look,
                              const std::function<void()>& on_back);

// A round badge with white bold text.
QLabel* make_badge(QWidget* parent, const QString& text, const ui::ColorPair& fill, int diameter,
                   int font_size);

// A button stretched across its row, bold text.
QPushButton* make_wide_button(QWidget* parent, const QString& text, const ui::ColorPair& fill,
                              const ui::ColorPair& hover, int height, int font_size,
                              const ui::ColorPair& text_color = palette::on_color);

QString qt(const std::string& text);

// The left column of the categories and labelling boards: a panel with a count badge and a
// caption above a scrolling list of what is left to place, then the buttons.
struct PickColumnLook {
    ui::ColorPair count_fill;
    QString caption;
    const char* list_name;  // the scrolling list, for the tests
    QMargins list_margins;
    int list_spacing;
    int list_minimum_height;  // at least this much of the list shows
    std::optional<std::pair<ui::ColorPair, ui::ColorPair>> bars;  // the list's scroll bar
};
struct PickColumn {
    QWidget* widget = nullptr;
    QLabel* count = nullptr;
    ui::ScrollFrame* list = nullptr;
    QVBoxLayout* list_layout = nullptr;

    // A wide button below the panel, named for the tests.
    QPushButton* add_button(const QString& text, const ui::ColorPair& fill,
                            const ui::ColorPair& hover, const char* name) const;
};
PickColumn make_pick_column(QWidget* parent, const PickColumnLook& look);

}  // namespace qcm::games
