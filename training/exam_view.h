#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

namespace qcm::ui {
class CellGrid;
class FigureLibrary;
class FigureView;
}  // namespace qcm::ui

namespace qcm {

struct ExamAttempt;

// An exam being taken: the question and its options (to choose and change), the flag, the
// previous and next buttons, the time, and a navigator of every question showing which are
// answered, unanswered and flagged. No feedback of any kind: it only draws the attempt.
class ExamView : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void(std::size_t)> choose;  // an option's display position
        std::function<void(std::size_t)> jump;    // a question's position
        std::function<void()> flag;
        std::function<void()> previous;
        std::function<void()> next;
        std::function<void()> finish;
        std::function<void()> abandon;
    };

    ExamView(QWidget* parent, const std::string& exam_name, const ui::FigureLibrary& figures,
             Actions actions);

    // The displayed question whole, with the navigator and the counts.
    void show_attempt(const ExamAttempt& attempt);
    // After an answer or a flag: the options' look, the flag button, the navigator, the counts.
    void update_marks(const ExamAttempt& attempt);
    void set_clock(const QString& text, bool urgent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void paint_options(const ExamAttempt& attempt);
    void paint_navigator(const ExamAttempt& attempt);

    Actions actions_;
    QLabel* exam_progress_label = nullptr;
    QLabel* exam_clock_label = nullptr;
    QLabel* exam_counts_label = nullptr;
    QLabel* exam_module_label = nullptr;
    QLabel* exam_question_label = nullptr;
    ui::FigureView* figure_view = nullptr;
    QWidget* options_holder = nullptr;
    QPushButton* exam_prev_btn = nullptr;
    QPushButton* exam_flag_btn = nullptr;
    QPushButton* exam_next_btn = nullptr;
    ui::CellGrid* exam_navigator = nullptr;
    struct Option {
        QFrame* frame;
        QLabel* label;
    };
    std::vector<Option> options_;
    std::size_t shown_ = static_cast<std::size_t>(-1);  // the question the options belong to
};

}  // namespace qcm
