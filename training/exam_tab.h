#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include <QObject>

#include "data/clock.h"
#include "data/exam_attempt.h"
#include "data/random_source.h"

class QKeyEvent;
class QWidget;

namespace qcm {

class ExamResultView;
class ExamStartView;
class ExamStore;
class ExamView;
struct ExamDefinition;
struct TabContext;

// The "🎓 Examen blanc" tab: the four exams as cards (start view), an exam being taken (exam
// view) and its marked result (result view). While an exam runs the other tabs are locked, the
// keys answer it, and its state is saved after every answer and every few seconds, so that the
// next start offers to resume it with the time that was left. Time and timers come from the
// injected clock and scheduler; the draw from the injected random source.
class ExamTab : public QObject {
    Q_OBJECT
  public:
    struct Services {
        ExamStore& store;
        Clock& clock;
        Scheduler& scheduler;
        RandomSource& random;
    };

    ExamTab(const TabContext& context, QWidget* page, Services services);
    ~ExamTab() override;

    // The start view, from the record and the attempts as they are now.
    void create_exam_tab();
    // The start view again, when it is the one shown: the estimates follow the quizzes taken
    // meanwhile.
    void refresh_start_view();
    // Once the window is up: the unreadable files met at opening, then the attempt left
    // unfinished, offered for resuming.
    void offer_resume();
    // The keys of a running exam: 1-4 and A-D choose, the arrows move, F flags. Every key is
    // taken while an exam runs (the quiz's keys must not act behind it); none otherwise.
    bool handle_key(const QKeyEvent& key);

    void start_exam(const std::string& exam_key);
    void resume_exam();
    void choose_answer(std::size_t position);
    void toggle_flag();
    void show_question(std::size_t index);
    void next_question();
    void prev_question();
    // Both ask for confirmation first.
    void finish_exam();
    void abandon_exam();
    void export_pdf();

    bool exam_running() const { return attempt_.has_value(); }
    const std::optional<ExamAttempt>& attempt() const { return attempt_; }
    const std::optional<ExamAttempt>& unfinished() const { return unfinished_; }
    // Time used by the running attempt, this run's share included.
    double used_seconds() const;
    bool tick_pending() const { return tick_.has_value(); }

  private:
    void begin(ExamAttempt attempt);
    void hand_in(bool timed_out);
    void end_running();
    void show_start();
    void show_result(ExamAttempt taken, FinishedAttempt result);
    void set_view(QWidget* view);
    void refresh_exam_view();
    void schedule_tick();
    void on_tick();
    void cancel_tick();
    void refresh_clock();
    // Folds this run's time into the attempt and has it written down; a failed write is told
    // once.
    void save_progress(bool tell = true);

    const TabContext& context_;
    QWidget* page_;
    Services services_;
    std::optional<ExamAttempt> attempt_;     // the exam being taken
    std::optional<ExamAttempt> unfinished_;  // left by an earlier run, offered for resuming
    Clock::time_point counted_since_{};  // when attempt_->used_seconds was last brought up to date
    std::optional<Scheduler::Handle> tick_;
    int ticks_since_save_ = 0;
    bool save_failure_told_ = false;
    // The last marked attempt, for its PDF.
    std::optional<ExamAttempt> taken_;
    std::optional<FinishedAttempt> result_;

    ExamView* exam_view_ = nullptr;
    bool start_shown_ = false;
};

}  // namespace qcm
