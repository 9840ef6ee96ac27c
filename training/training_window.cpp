#include "training/training_window.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <utility>

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "data/log.h"
#include "data/progress_data.h"
#include "data/supabase_progress_data.h"
#include "data/supabase_qcm_loader.h"
#include "games/catalogue.h"
#include "training/exam_tab.h"
#include "training/games_tab.h"
#include "training/quiz_tab.h"
#include "training/review_tab.h"
#include "training/settings_tab.h"
#include "training/stats_tab.h"
#include "ui/appearance.h"
#include "ui/blocking_call.h"
#include "ui/dialogs.h"
#include "ui/figure_library.h"
#include "ui/timers.h"
#include "ui/widgets.h"
#include "ui/window_keys.h"

namespace qcm {

namespace {

const char* const window_title = "QCM ORVEL Pro - Formation Télépilote de Drone";
constexpr int stay_on_top_ms = 200;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The store as the engine sees it: every call runs off the interface thread, so that the
// windows keep repainting while a backend store waits for its answers. The record stays in the
// window's store, where the tabs read it: the engine only records sessions, and a copy here
// would double a long history's memory and cost a copy at every session.
class OffThreadStore : public ProgressStore {
  public:
    explicit OffThreadStore(ProgressStore& inner) : inner_(inner) {}

    ProgressRecord load() override {
        return ui::run_blocking([this] { return inner_.load(); });
    }
    ProgressRecord default_data() const override { return inner_.default_data(); }
    SessionOrder session_order() const override { return inner_.session_order(); }
    void save() override {
        ui::run_blocking([this] { inner_.save(); });
    }
    void add_session(const std::string& module, int score, int total, double time_spent,
                     const std::vector<MistakeEntry>& mistakes) override {
        ui::run_blocking([&] { inner_.add_session(module, score, total, time_spent, mistakes); });
    }
    void reset_progress() override {
        ui::run_blocking([this] { inner_.reset_progress(); });
    }
    Json waiting_sessions() const override { return inner_.waiting_sessions(); }

  private:
    ProgressStore& inner_;
};

// What the user reads when the local progress file could not be read at opening.
std::string unreadable_progress_text(const std::string& path, const ProgressData::KeptFile& kept) {
    const std::string file = std::filesystem::path(path).filename().string();
    if (kept.kept_path.empty()) {
        return "Le fichier de progression " + file + " est illisible (" + kept.reason + ").\n" +
               kept.failure +
               ".\nUne nouvelle progression commence ; l'ancien fichier reste en place.";
    }
    const std::filesystem::path kept_path(kept.kept_path);
    return "Le fichier de progression " + file + " était illisible (" + kept.reason +
           ").\nIl a été conservé sous le nom " + kept_path.filename().string() +
           ", dans le dossier " + kept_path.parent_path().string() +
           ".\nUne nouvelle progression commence.";
}

}  // namespace

// The context and what refers to it. The context binds the engine before the engine is built
// (a reference to its storage, never used before the tabs are built); the quiz tab is the
// engine's view, so it comes first.
struct QCMAdvanced::Tabs {
    Tabs(QCMAdvanced& window, QuizMessages& messages, ProgressStore& runner, QWidget* quiz_page,
         QWidget* exam_page, QWidget* games_page, QWidget* stats_page, QWidget* review_page,
         QWidget* settings_page)
        : context{window.root_,
                  window.modules_,
                  *window.progress_data_,
                  engine,
                  [&window] { return window.dark_mode_; },
                  [&window] { window.toggle_theme(); },
                  [&window] { window.show_progress(); },
                  [&window] { window.update_bookmarks_list(); },
                  [this](std::size_t index) { engine.jump_to_question(index); },
                  [&window](TrainingTab tab) { window.select_tab(tab); },
                  window.account_email_,
                  *window.figures_,
                  window.exam_store_.get(),
                  [&window](bool locked) { window.lock_other_tabs(locked); }},
          quiz(context, quiz_page),
          engine(quiz, messages, runner, window.clock_, *window.scheduler_,
                 QuizEngine::Hooks{context.rebuild_stats, context.refresh_bookmarks}),
          exam(context, exam_page,
               ExamTab::Services{
                   *window.exam_store_,
                   window.options_.exam_clock ? *window.options_.exam_clock : window.clock_,
                   window.options_.exam_scheduler ? *window.options_.exam_scheduler
                                                  : *window.scheduler_,
                   window.options_.exam_random ? *window.options_.exam_random
                                               : window.exam_random_}),
          games(context, games_page),
          stats(context, stats_page),
          review(context, review_page),
          settings(context, settings_page) {
        engine.set_bank(&window.modules_);
    }

    TabContext context;
    QuizTab quiz;
    QuizEngine engine;
    ExamTab exam;
    GamesTab games;
    StatsTab stats;
    ReviewTab review;
    SettingsTab settings;
};

WindowPlacement training_window_placement(QSize screen) {
    int width = 1400;
    int height = 900;
    if (screen.height() < 1000) {
        height = static_cast<int>(screen.height() * 0.85);
    }
    if (screen.width() < 1400) {
        width = static_cast<int>(screen.width() * 0.9);
    }
    return {QSize(width, height),
            QPoint(screen.width() / 2 - width / 2, screen.height() / 2 - height / 2)};
}

QCMAdvanced::QCMAdvanced(QWidget* root_window, std::shared_ptr<BackendClient> supabase_client,
                         std::optional<std::string> user_id, TrainingWindowOptions options)
    : QObject(root_window),
      root_(root_window),
      options_(options),
      figures_(std::make_unique<ui::FigureLibrary>(
          options.figures_folder.value_or(ui::FigureLibrary::default_folder()))),
      timers_(new ui::Timers(this)) {
    root_->setWindowTitle(QString::fromUtf8(window_title));
    QSize screen = options.screen_size.value_or(QSize());
    available_area_ = QRect(QPoint(0, 0), screen);
    if (!options.screen_size) {
        const QScreen* primary = QGuiApplication::primaryScreen();
        screen = primary != nullptr ? primary->size() : QSize(1920, 1080);
        available_area_ =
            primary != nullptr ? primary->availableGeometry() : QRect(QPoint(0, 0), screen);
    }
    place_window(screen);
    root_->installEventFilter(this);

    const bool signed_in = supabase_client && user_id && !user_id->empty();
    std::future<std::unique_ptr<ProgressData>> local;
    if (signed_in) {
        account_email_ = supabase_client->signed_in_email();
        // The remote store loads the user's progress as it is made; the environment is read
        // here, never on the worker thread.
        const std::string pending_folder = default_pending_folder();
        progress_data_ = ui::run_blocking([&] {
            return std::unique_ptr<ProgressStore>(
                std::make_unique<SupabaseProgressData>(supabase_client, *user_id, pending_folder));
        });
        exam_store_ = ui::run_blocking([&] {
            return std::unique_ptr<ExamStore>(
                std::make_unique<RemoteExamStore>(supabase_client, *user_id, pending_folder));
        });
    } else {
        // A long history takes a moment to read: on another thread, while the bank loads.
        auto open = options.local_store ? std::move(options.local_store)
                                        : std::function<std::unique_ptr<ProgressData>()>(
                                              [] { return std::make_unique<ProgressData>(); });
        local = std::async(std::launch::async, std::move(open));
    }
    scheduler_ = std::make_unique<ui::TimersScheduler>(*timers_);
    dark_mode_ = true;

    load_all_modules();
    if (local.valid())
        use_local_store(local.get());
    store_runner_ = std::make_unique<OffThreadStore>(*progress_data_);
    create_main_interface();
    setup_keyboard_shortcuts();
    bring_to_front();
    // Once the window is on screen, so that the boxes have something to stand in front of.
    if (unreadable_progress_) {
        timers_->after(0, [this] { report_unreadable_progress(); });
    }
    timers_->after(0, [this] { tabs_->exam.offer_resume(); });
}

void QCMAdvanced::report_unreadable_progress() {
    if (unreadable_progress_) {
        information("Progression illisible", *std::exchange(unreadable_progress_, std::nullopt));
    }
}

QCMAdvanced::~QCMAdvanced() = default;

// Centred on the screen, at least the minimum size; but never larger than the screen's
// available area, where the window's content then scrolls.
void QCMAdvanced::place_window(QSize screen) {
    const WindowPlacement placement = training_window_placement(screen);
    const QSize room = available_area_.size();
    root_->setMinimumSize(training_window_minimum.boundedTo(room));
    root_->resize(placement.size.expandedTo(training_window_minimum).boundedTo(room));
    root_->move(placement.position);
    keep_inside_available_area();
}

// Moves (and if need be shrinks) the window, decorations included, into the available area.
void QCMAdvanced::keep_inside_available_area() {
    const QRect frame = root_->frameGeometry();
    const QSize decorations = frame.size() - root_->size();
    fitted_decorations_ = decorations;
    const QSize room = available_area_.size() - decorations;
    if (root_->width() > room.width() || root_->height() > room.height()) {
        root_->setMinimumSize(root_->minimumSize().boundedTo(room));
        root_->resize(root_->size().boundedTo(room));
    }
    const QSize outer = root_->size() + decorations;
    const int left =
        std::clamp(frame.left(), available_area_.left(),
                   std::max(available_area_.left(), available_area_.right() + 1 - outer.width()));
    const int top =
        std::clamp(frame.top(), available_area_.top(),
                   std::max(available_area_.top(), available_area_.bottom() + 1 - outer.height()));
    if (left != frame.left() || top != frame.top()) {
        root_->move(left, top);
    }
}

// A window manager frames the window some time after it is shown, and its title bar would then
// push the bottom off a small screen: fit again each time the decorations change, once the
// platform has settled the new geometry. A move by the user leaves them as they are and is
// never undone.
bool QCMAdvanced::eventFilter(QObject* watched, QEvent* event) {
    const bool geometry = event->type() == QEvent::Move || event->type() == QEvent::Resize;
    if (watched == root_ && geometry && !refit_pending_ &&
        root_->frameGeometry().size() - root_->size() != fitted_decorations_) {
        refit_pending_ = true;
        timers_->after(0, [this] {
            refit_pending_ = false;
            if (!root_->isMaximized() && !root_->isFullScreen())
                keep_inside_available_area();
        });
    }
    return QObject::eventFilter(watched, event);
}

void QCMAdvanced::use_local_store(std::unique_ptr<ProgressData> local) {
    if (const auto kept = local->keep_unreadable_file_now()) {
        unreadable_progress_ = unreadable_progress_text(local->path(), *kept);
    } else if (local->blocked_reason()) {
        // Not a file, or one this user may not read: it stays, and saves will not replace it.
        unreadable_progress_ =
            "Le fichier de progression " +
            std::filesystem::path(local->path()).filename().string() + " ne peut pas être lu (" +
            *local->blocked_reason() +
            ").\nIl est laissé tel quel : une nouvelle progression commence, mais elle ne "
            "pourra pas être enregistrée à sa place.";
    }
    // The exams' files beside the progress file.
    exam_store_ = std::make_unique<LocalExamStore>(folder_of(local->path()));
    progress_data_ = std::move(local);
}

void QCMAdvanced::load_all_modules() {
    log_line("[INFO] Chargement des modules depuis Supabase...");
    // The loader reads .env into the environment: on this thread, before the worker starts.
    SupabaseQCMLoader loader;
    modules_ = ui::run_blocking([&] { return loader.load_all_modules(); });
    const std::string first_error = loader.first_error_message();
    log_line("[SUCCESS] " + std::to_string(modules_.size()) + " modules chargés depuis Supabase");
    std::set<std::string> figures;
    for (const auto& [name, questions] : modules_.modules()) {
        log_line("  - " + name + ": " + std::to_string(questions->size()) + " questions");
        for (const QuestionRecord& question : *questions) {
            if (question.figure)
                figures.insert(*question.figure);
        }
    }
    if (!figures.empty()) {
        // Where the figures were looked for, once: a missing folder shows here, not per question.
        const auto found =
            std::count_if(figures.begin(), figures.end(),
                          [this](const std::string& id) { return figures_->has_file(id); });
        log_line("[INFO] Figures : " + std::to_string(found) + " sur " +
                 std::to_string(figures.size()) + " trouvées dans " +
                 figures_->folder().toStdString());
    }
    if (modules_.empty()) {
        // The cause (a wrong key, a stopped server...) follows, so that the user can act on it;
        // its raw text is in the loader's log lines.
        throw std::runtime_error(
            "Aucun module n'a pu être chargé depuis Supabase. Vérifiez votre connexion et le "
            "fichier .env" +
            (first_error.empty() ? std::string() : "\n" + first_error));
    }
}

void QCMAdvanced::create_main_interface() {
    // On a screen smaller than the minimum the window is smaller too, and its content, laid
    // out for the minimum, scrolls.
    auto* root_layout = new QVBoxLayout(root_);
    root_layout->setContentsMargins(0, 0, 0, 0);
    ui::ScrollFrame* window_area = ui::make_scroll_frame(
        root_, ui::ScrollOptions().clear().fitting(ui::ScrollFrame::Fit::both_ways));
    window_area->setObjectName(QStringLiteral("window_area"));
    root_layout->addWidget(window_area);
    QWidget* content = window_area->content();
    content->setMinimumSize(training_window_minimum);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(5, 5, 5, 5);
    tabview = ui::make_tab_view(content);
    tabview->setObjectName(QStringLiteral("tabview"));
    layout->addWidget(tabview);
    const auto add_tab = [this](const char* name, const char* object_name) {
        QWidget* page = tabview->add(QString::fromUtf8(name));
        page->setObjectName(QString::fromUtf8(object_name));
        return page;
    };
    QWidget* tab_quiz = add_tab("🎯 Quiz", "tab_quiz");
    QWidget* tab_exam = add_tab("🎓 Examen blanc", "tab_exam");
    QWidget* tab_games = add_tab("🎮 Jeux", "tab_games");
    QWidget* tab_stats = add_tab("📊 Statistiques", "tab_stats");
    QWidget* tab_review = add_tab("📚 Révision", "tab_review");
    QWidget* tab_settings = add_tab("⚙️ Paramètres", "tab_settings");
    tabview->setCurrentWidget(tab_quiz);
    tabs_ =
        std::make_unique<Tabs>(*this, static_cast<QuizMessages&>(*this), *store_runner_, tab_quiz,
                               tab_exam, tab_games, tab_stats, tab_review, tab_settings);

    create_quiz_tab();
    create_exam_tab();
    create_games_tab();
    create_stats_tab();
    create_review_tab();
    create_settings_tab();
}

void QCMAdvanced::bring_to_front() {
    QCoreApplication::processEvents();
    if (root_->isHidden() || root_->isMinimized()) {
        root_->showNormal();
        keep_inside_available_area();  // now that the decorations are known
    }
    root_->raise();
    root_->activateWindow();
    root_->setFocus(Qt::ActiveWindowFocusReason);
    // On the native window, so that the widget is not hidden and shown again.
    if (QWindow* window = root_->windowHandle()) {
        window->setFlag(Qt::WindowStaysOnTopHint, true);
    }
    QCoreApplication::processEvents();
    timers_->after(stay_on_top_ms, [this] {
        if (QWindow* window = root_->windowHandle()) {
            window->setFlag(Qt::WindowStaysOnTopHint, false);
        }
    });
}

QuizEngine& QCMAdvanced::engine() {
    return tabs_->engine;
}

void QCMAdvanced::create_quiz_tab() {
    tabs_->quiz.create_quiz_tab();
}
void QCMAdvanced::create_exam_tab() {
    tabs_->exam.create_exam_tab();
    // Quizzes taken meanwhile change the estimates.
    connect(tabview, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == static_cast<int>(TrainingTab::exam))
            tabs_->exam.refresh_start_view();
    });
}
ExamTab& QCMAdvanced::exam_tab() {
    return tabs_->exam;
}
void QCMAdvanced::lock_other_tabs(bool locked) {
    for (int i = 0; i < tabview->count(); ++i) {
        if (i != static_cast<int>(TrainingTab::exam))
            tabview->setTabEnabled(i, !locked);
    }
}
void QCMAdvanced::create_games_tab() {
    tabs_->games.create_games_tab();
}
void QCMAdvanced::launch_drone_categories() {
    tabs_->games.launch_game(games::GameId::drone_categories);
}
void QCMAdvanced::launch_image_labeling() {
    tabs_->games.launch_game(games::GameId::image_labeling);
}
void QCMAdvanced::launch_qcm_interactive() {
    tabs_->games.launch_game(games::GameId::qcm_interactive);
}
void QCMAdvanced::launch_regulatory_zones() {
    tabs_->games.launch_game(games::GameId::regulatory_zones);
}
void QCMAdvanced::launch_flashcards() {
    tabs_->games.launch_game(games::GameId::flashcards);
}
void QCMAdvanced::launch_weather_conditions() {
    tabs_->games.launch_game(games::GameId::weather_conditions);
}
void QCMAdvanced::create_stats_tab() {
    tabs_->stats.create_stats_tab();
}
void QCMAdvanced::show_progress() {
    create_stats_tab();
    tabs_->quiz.show_progress();
    tabs_->settings.refresh();
}
void QCMAdvanced::create_review_tab() {
    tabs_->review.create_review_tab();
}
void QCMAdvanced::create_settings_tab() {
    tabs_->settings.create_settings_tab();
}
void QCMAdvanced::update_bookmarks_list() {
    tabs_->review.update_bookmarks_list();
}

void QCMAdvanced::select_tab(TrainingTab tab) {
    tabview->setCurrentIndex(static_cast<int>(tab));
}

// Bound on the whole window, active whatever widget or tab has the focus.
void QCMAdvanced::setup_keyboard_shortcuts() {
    shortcuts_ = new ui::WindowKeys(
        root_,
        [this](const QKeyEvent& key) {
            // A running exam takes every key: the quiz's must not act behind it.
            if (tabs_->exam.handle_key(key))
                return;
            QuizEngine& quiz = tabs_->engine;
            const QString text = key.text();
            if (text.size() == 1 && text[0] >= QLatin1Char('1') && text[0] <= QLatin1Char('4')) {
                quiz.quick_answer(static_cast<std::size_t>(text[0].unicode() - '1'));
            } else if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
                if (tabs_->quiz.can_validate()) {
                    quiz.validate_answer();
                }
            } else if (key.key() == Qt::Key_Left) {
                if (tabs_->quiz.can_go_back()) {
                    quiz.prev_question();
                }
            } else if (key.key() == Qt::Key_Right) {
                if (tabs_->quiz.can_go_next()) {
                    quiz.next_question();
                }
            } else if (text == QLatin1String("b")) {
                quiz.toggle_bookmark();
            } else if (text == QLatin1String("r")) {
                quiz.reset_quiz();
            }
        },
        this);
}

void QCMAdvanced::toggle_theme() {
    dark_mode_ = !dark_mode_;
    ui::Appearance::instance().set_appearance_mode(dark_mode_ ? QStringLiteral("dark")
                                                              : QStringLiteral("light"));
}

void QCMAdvanced::warning(const std::string& title, const std::string& text) {
    ui::dialogs().warning(root_, qs(title), qs(text));
}

void QCMAdvanced::information(const std::string& title, const std::string& text) {
    ui::dialogs().information(root_, qs(title), qs(text));
}

void QCMAdvanced::error(const std::string& title, const std::string& text) {
    ui::dialogs().error(root_, qs(title), qs(text));
}

bool QCMAdvanced::question(const std::string& title, const std::string& text) {
    return ui::dialogs().ask_yes_no(root_, qs(title), qs(text));
}

}  // namespace qcm
