#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QObject>

class QFrame;
class QGridLayout;
class QLabel;

namespace qcm::ui {
class ScrollFrame;
}  // namespace qcm::ui

namespace qcm {

class QuizEngine;
struct AnswerCard;

// The displayed question's answer cards, two per row (one column beside a figure) in the quiz
// tab's answers frame: drawn from the engine's cards, painted after a selection, a validation
// or the joker, and taking clicks (which select through the engine) and hover.
class AnswerCards : public QObject {
    Q_OBJECT
  public:
    AnswerCards(QuizEngine& engine, ui::ScrollFrame* answers_frame);

    // One card per engine.cards() entry, in its first look (the widgets kept when as many).
    void rebuild();
    // Two per row, or one column (beside a figure); the cards keep their looks.
    void set_columns(int columns);
    // The height of the frame's content with the cards in one column at this width.
    int column_height(int width) const;
    // The borders after the selection changed.
    void update_selection();
    // The validated look of the right card and of the wrongly chosen one.
    void show_validation(std::optional<std::size_t> correct_card,
                         std::optional<std::size_t> wrong_card);
    void show_eliminated(const std::vector<std::size_t>& positions);
    // The first card takes the keyboard focus once it is on screen.
    void focus_first();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct CardWidgets {
        QFrame* frame;
        QLabel* label;
    };
    enum class CardLook { normal, hovered, selected, selected_left, correct, wrong, eliminated };

    void add_answer_card(std::size_t position, const AnswerCard& card);
    // The card at `position` shows `card`, as add_answer_card would have made it.
    void reuse_answer_card(std::size_t position, const AnswerCard& card);
    void place_cards();
    void paint_card(std::size_t position, CardLook look);
    void paint_border(std::size_t position, CardLook look);
    int card_position_of(QObject* widget) const;
    QGridLayout* grid() const;
    // The cards' accessible names, from the engine's state and the last validation.
    void name_cards();

    QuizEngine& engine_;
    ui::ScrollFrame* answers_frame_;
    std::vector<CardWidgets> card_widgets_;
    int columns_ = 2;
    std::optional<std::size_t> correct_card_;
    std::optional<std::size_t> wrong_card_;
};

}  // namespace qcm
