#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "data/backend_client.h"
#include "data/clock.h"
#include "data/exam_store.h"
#include "data/progress_store.h"
#include "data/question.h"
#include "data/random_source.h"
#include "training/quiz_engine.h"
#include "training/tab_context.h"

class QWidget;

namespace qcm {
class ProgressData;
}

namespace qcm::ui {
class FigureLibrary;
class TabView;
class Timers;
class WindowKeys;
}  // namespace qcm::ui

namespace qcm {

class ExamTab;

// Where the training window goes on a screen of that size.
struct WindowPlacement {
    QSize size;       // the computed size, before the minimum applies
    QPoint position;  // centred on the computed size
};
WindowPlacement training_window_placement(QSize screen);
inline constexpr QSize training_window_minimum{1200, 800};

struct TrainingWindowOptions {
    // Not an aggregate, so that callers naming the first fields only stay warning-free.
    TrainingWindowOptions(std::optional<QSize> screen = std::nullopt,
                          std::optional<QString> figures = std::nullopt)
        : screen_size(screen), figures_folder(std::move(figures)) {}

    std::optional<QSize> screen_size;  // tests: the screen to size the window for
    // Where the questions' figures are; the folder shipped with the application by default.
    std::optional<QString> figures_folder;
    // The local store, for a window without an account: by default the file in the working
    // folder, read on a thread of its own while the bank loads. The training entry starts that
    // reading before the toolkit, and hands over the store here.
    std::function<std::unique_ptr<ProgressData>()> local_store = nullptr;
    // Tests: the mock exam's time, timers and draw (by default the system's).
    Clock* exam_clock = nullptr;
    Scheduler* exam_scheduler = nullptr;
    RandomSource* exam_random = nullptr;
};

// The training window, built into the top-level widget `root` (which it titles, sizes and
// fills): the store, the bank, the tab view with its six tabs and the keyboard shortcuts.
// Each tab is a class of its own (training/*_tab.h) sharing a TabContext; the quiz tab is the
// engine's view, and the engine holds the quiz state.
class QCMAdvanced : public QObject, private QuizMessages {
    Q_OBJECT
  public:
    // With a client and a user id, the progress lives in the backend; otherwise in the local
    // file. Throws std::runtime_error when the question bank cannot be loaded.
    explicit QCMAdvanced(QWidget* root, std::shared_ptr<BackendClient> supabase_client = nullptr,
                         std::optional<std::string> user_id = std::nullopt,
                         TrainingWindowOptions options = {});
    ~QCMAdvanced() override;

    void bring_to_front();
    void load_all_modules();
    void create_main_interface();
    void toggle_theme();
    void setup_keyboard_shortcuts();
    void select_tab(TrainingTab tab);

    // The tabs' builders and the operations the engine and sibling tabs call.
    void create_quiz_tab();
    void create_exam_tab();
    void create_games_tab();
    void create_stats_tab();
    void create_review_tab();
    void create_settings_tab();
    void update_bookmarks_list();
    // After a finished quiz or a reset: the statistics tab rebuilt, the sidebar's and the
    // settings tab's figures rewritten.
    void show_progress();

    // The games tab's launchers: each opens its game over this window.
    void launch_drone_categories();
    void launch_image_labeling();
    void launch_qcm_interactive();
    void launch_regulatory_zones();
    void launch_flashcards();
    void launch_weather_conditions();

    QWidget* root() const { return root_; }
    const ModuleBank& modules() const { return modules_; }
    ProgressStore& progress_data() { return *progress_data_; }
    ExamStore& exam_store() { return *exam_store_; }
    ExamTab& exam_tab();
    bool dark_mode() const { return dark_mode_; }
    const ui::FigureLibrary& figures() const { return *figures_; }
    QuizEngine& engine();

  protected:
    // Fits the frame again once the window manager has given the window its decorations.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Tabs;

    void use_local_store(std::unique_ptr<ProgressData> local);
    void lock_other_tabs(bool locked);
    void place_window(QSize screen);
    void keep_inside_available_area();
    // Tells once that the local progress file could not be read and where it was kept.
    void report_unreadable_progress();

    // QuizMessages
    void warning(const std::string& title, const std::string& text) override;
    void information(const std::string& title, const std::string& text) override;
    void error(const std::string& title, const std::string& text) override;
    bool question(const std::string& title, const std::string& text) override;

    QWidget* root_;
    ModuleBank modules_;
    std::unique_ptr<ProgressStore> progress_data_;
    std::unique_ptr<ExamStore> exam_store_;
    StdRandomSource exam_random_;
    TrainingWindowOptions options_;
    std::optional<std::string> unreadable_progress_;  // the box to show once the window is up
    std::optional<std::string> account_email_;        // for the printed report
    std::unique_ptr<ui::FigureLibrary> figures_;
    bool dark_mode_ = true;
    QRect available_area_;      // of the screen the window opens on
    QSize fitted_decorations_;  // the decorations keep_inside_available_area last fitted
    bool refit_pending_ = false;

    ui::Timers* timers_;
    std::unique_ptr<qcm::Scheduler> scheduler_;
    SystemClock clock_;
    std::unique_ptr<ProgressStore> store_runner_;  // progress_data_, its calls off this thread
    ui::TabView* tabview = nullptr;
    std::unique_ptr<Tabs> tabs_;           // the context, the engine and the six tabs
    ui::WindowKeys* shortcuts_ = nullptr;  // a child of this object
};

}  // namespace qcm
