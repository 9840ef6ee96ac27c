#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "training/quiz_engine.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace qcm::ui {
class CellGrid;
class ComboBox;
class FigureView;
class ScrollFrame;
}  // namespace qcm::ui

namespace qcm {

class AnswerCards;
struct TabContext;

// The quiz tab: the main area (module selector, status, question, answer cards, navigation,
// explanation) and the sidebar (title and theme button, totals, current session, question
// map, shortcuts). It is the engine's view: every QuizView call redraws from the engine.
class QuizTab : public QObject, public QuizView {
    Q_OBJECT
  public:
    // Builds nothing yet: create_quiz_tab fills the page once the engine exists.
    QuizTab(const TabContext& context, QWidget* page);
    ~QuizTab() override;

    void create_quiz_tab();
    // The sidebar's totals and current-quiz card from the store and the engine as they are now.
    void show_progress();

    // What the window's shortcuts may do now: the state of the navigation buttons.
    bool can_validate() const;
    bool can_go_next() const;
    bool can_go_back() const;

    // QuizView
    std::string module_selector_text() const override;
    void display_question() override;
    void update_minimap() override;
    void update_answer_selection() override;
    void show_feedback(const std::string& text, const QuizColor& color) override;
    void show_validation(const ValidationFeedback& feedback) override;
    void show_fiftyfifty(const std::vector<std::size_t>& eliminated,
                         const ButtonLook& joker_button) override;
    void show_bookmark_button(const ButtonLook& look) override;
    void show_timer(const std::string& text) override;

  private:
    void create_quiz_main_area(QWidget* parent);
    void create_quiz_sidebar(QWidget* parent);
    void update_session_info();

    const TabContext& context_;
    QWidget* page_;

    ui::ComboBox* module_combo = nullptr;
    QLabel* progress_label = nullptr;
    QLabel* timer_label = nullptr;
    QLabel* score_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPlainTextEdit* question_textbox = nullptr;
    ui::FigureView* figure_view = nullptr;  // the question's figure, hidden when it has none
    ui::ScrollFrame* answers_frame = nullptr;
    QLabel* feedback_label = nullptr;
    QPushButton* validate_btn = nullptr;
    QPushButton* next_btn = nullptr;
    QPushButton* prev_btn = nullptr;
    QPushButton* bookmark_btn = nullptr;
    QPushButton* fiftyfifty_btn = nullptr;
    QPlainTextEdit* explanation_textbox = nullptr;
    ui::ScrollFrame* minimap_scroll = nullptr;
    ui::CellGrid* minimap_cells = nullptr;  // the map's cells, inside minimap_scroll
    QPushButton* theme_btn = nullptr;
    QLabel* stats_label = nullptr;
    QLabel* session_info = nullptr;

    std::unique_ptr<AnswerCards> cards_;  // the cards inside answers_frame
};

}  // namespace qcm
