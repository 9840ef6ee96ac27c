#pragma once

#include <functional>
#include <memory>

#include <QFrame>

#include "data/question.h"
#include "games/flashcards/flashcards_rules.h"
#include "games/game_services.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace qcm::games {

// Twenty question-and-answer cards dealt in random order: turned over, marked known or for
// review, then a summary and further passes over the cards marked for review.
class FlashcardsGame : public QFrame {
    Q_OBJECT
  public:
    FlashcardsGame(QWidget* parent, std::function<void()> on_back = {},
                   const ModuleBank* modules_data = nullptr, GameServices services = {});
    ~FlashcardsGame() override;

    void create_ui();
    void reset_game();
    void display_card();
    void flip_card();
    void mark_card(bool known);
    void update_stats();
    void show_summary();
    void review_unknown();
    static std::vector<Flashcard> get_default_flashcards() {
        return games::get_default_flashcards();
    }

    const FlashcardsDeck& state() const { return deck_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> on_back_;
    // Kept, not used: the deck is always the twenty cards. A card has no room for a figure, so
    // the questions that name one are left out of it all the same.
    ModuleBank modules_data_;
    FlashcardsDeck deck_;
    std::unique_ptr<RandomSource> own_random_;
    RandomSource* random_;

    QLabel* known_label_ = nullptr;
    QLabel* unknown_label_ = nullptr;
    QLabel* progress_label_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QWidget* card_area_ = nullptr;
    QFrame* card_frame_ = nullptr;
};

}  // namespace qcm::games
