// Renders the training window's quiz tab to PNG files, in both appearances, against a real
// qcm-backend serving the fixture bank: before a quiz, on a question, after a wrong
// validation, after the joker, with bookmarks on the map.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <QLineEdit>

#include "data/curl_backend_client.h"
#include "data/supabase_qcm_loader.h"
#include "games/catalogue.h"
#include "games/drone_categories/drone_categories_game.h"
#include "games/flashcards/flashcards_game.h"
#include "games/game_window.h"
#include "games/image_labeling/image_labeling_game.h"
#include "games/qcm_interactive/qcm_interactive_game.h"
#include "games/regulatory_zones/regulatory_zones_game.h"
#include "games/weather_conditions/weather_conditions_game.h"
#include "screenshot_exam.h"
#include "screenshot_progress_tabs.h"
#include "screenshot_review.h"
#include "screenshot_support.h"
#include "signin/loading_popup.h"
#include "signin/login_screen.h"
#include "signin/register_window.h"
#include "signin/splash_screen.h"
#include "signin_support.h"
#include "support/backend_process.h"
#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/appearance.h"
#include "ui/cell_grid.h"
#include "ui/figure_dialog.h"
#include "ui/figure_library.h"
#include "ui/scripted_dialogs.h"
#include "ui/widgets.h"

namespace {

std::size_t card_with_index(qcm::QuizEngine& engine, int index, bool same) {
    for (std::size_t i = 0; i < engine.cards().size(); ++i) {
        if ((engine.cards()[i].index == index) == same) {
            return i;
        }
    }
    return 0;
}

bool render(const QString& folder, const QString& suffix) {
    QWidget root;
    auto* window = new qcm::QCMAdvanced(&root, nullptr, std::nullopt,
                                        qcm::TrainingWindowOptions{QSize(1920, 1080)});
    qcm::QuizEngine& engine = window->engine();
    bool ok = save_png(&root, folder, QStringLiteral("quiz_before_") + suffix);

    const auto button = [&root](const char* name) {
        return root.findChild<QPushButton*>(QString::fromUtf8(name));
    };
    root.findChild<QComboBox*>(QStringLiteral("module_combo"))->setCurrentIndex(0);
    QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("normal_btn")), Qt::LeftButton);
    QTest::mouseClick(root.findChild<QLabel*>(QStringLiteral("answer_label_0")), Qt::LeftButton);
    ok = save_png(&root, folder, QStringLiteral("quiz_question_") + suffix) && ok;

    const int correct = engine.displayed_question()->correct_answer_index;
    engine.quick_answer(card_with_index(engine, correct, false));
    button("validate_btn")->click();
    ok = save_png(&root, folder, QStringLiteral("quiz_wrong_") + suffix) && ok;

    button("next_btn")->click();
    button("fiftyfifty_btn")->click();
    ok = save_png(&root, folder, QStringLiteral("quiz_joker_") + suffix) && ok;

    // The keyboard's focus outline, on an answer card and on a cell of the map: shown once a
    // Tab has moved the focus.
    root.show();
    QApplication::setActiveWindow(&root);
    auto* card = root.findChild<QFrame*>(QStringLiteral("answer_card_0"));
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ok = save_png(&root, folder, QStringLiteral("quiz_focus_card_") + suffix) && ok;
    auto* map = root.findChild<qcm::ui::CellGrid*>(QStringLiteral("minimap_cells"));
    map->setFocus(Qt::TabFocusReason);
    QTest::keyClick(map, Qt::Key_Right);
    ok = save_png(&root, folder, QStringLiteral("quiz_focus_map_") + suffix) && ok;
    root.hide();

    for (std::size_t position : {std::size_t{1}, std::size_t{2}}) {
        if (position < engine.current_questions().size()) {
            engine.jump_to_question(position);
            engine.toggle_bookmark();
        }
    }
    engine.jump_to_question(0);
    ok = save_png(&root, folder, QStringLiteral("quiz_bookmarks_") + suffix) && ok;

    // Ended, then looked back at: the first question answered wrong, bookmarked on its red.
    engine.toggle_bookmark();
    engine.jump_to_question(engine.current_questions().size() - 1);
    engine.quick_answer(
        card_with_index(engine, engine.displayed_question()->correct_answer_index, true));
    button("validate_btn")->click();
    button("next_btn")->click();
    engine.jump_to_question(0);
    ok = save_png(&root, folder, QStringLiteral("quiz_ended_") + suffix) && ok;

    window->select_tab(qcm::TrainingTab::games);
    ok = save_png(&root, folder, QStringLiteral("games_tab_") + suffix) && ok;

    // The outline on the selected tab, moved there with the arrows.
    root.show();
    QApplication::setActiveWindow(&root);
    auto* tabs = root.findChild<QTabBar*>();
    tabs->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tabs, Qt::Key_Left);
    ok = save_png(&root, folder, QStringLiteral("tabs_focus_") + suffix) && ok;
    root.hide();
    return ok;
}

// The sign-in windows: the splash half-way, the login window empty and with an error line,
// the waiting popup, the registration window with a status line.
bool render_signin(const QString& folder, const QString& suffix, qcm::ui::Mode mode,
                   const qcm::testing::BackendProcess& backend) {
    qcm::testing::ManualTime scheduler;
    QWidget root;
    qcm::SplashOptions splash_options;
    splash_options.scheduler = &scheduler;
    splash_options.logo_path = qcm::testing::logo_png;
    auto* splash = new qcm::SplashScreen(&root, 3000, splash_options);
    scheduler.advance(std::chrono::milliseconds(100 + 24 * 60));  // step 25: 50 %
    bool ok = save_png(splash, folder, QStringLiteral("splash_") + suffix);
    delete splash;

    qcm::testing::TempDir state;
    qcm::LoginScreenOptions options;
    const std::string url = backend.url();
    const std::string key = backend.anon_key();
    options.make_client = [url, key] { return std::make_shared<qcm::CurlBackendClient>(url, key); };
    options.scheduler = &scheduler;
    options.logo_path = qcm::testing::logo_png;
    options.state_dir = state.path();
    auto* login = new qcm::LoginScreen(options);
    qcm::ui::Appearance::instance().set_mode(mode);  // the window starts in the dark one
    login->showNormal();
    login->resize(1200, 700);
    ok = save_png(login, folder, QStringLiteral("login_") + suffix) && ok;
    QApplication::setActiveWindow(login);
    login->findChild<QLineEdit*>(QStringLiteral("email_entry"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // to the password
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // to "Se souvenir de moi"
    ok = save_png(login, folder, QStringLiteral("login_focus_") + suffix) && ok;
    login->findChild<QLineEdit*>(QStringLiteral("email_entry"))
        ->setText(QStringLiteral("camille.martin@exemple.fr"));
    login->findChild<QLineEdit*>(QStringLiteral("password_entry"))
        ->setText(QStringLiteral("mauvais"));
    login->findChild<QPushButton*>(QStringLiteral("login_button"))->click();
    ok = save_png(login, folder, QStringLiteral("login_error_") + suffix) && ok;
    // A ticked "Se souvenir de moi" and a message of two lines.
    login->findChild<QCheckBox*>(QStringLiteral("remember_var"))->setChecked(true);
    login->findChild<QLabel*>(QStringLiteral("status_label"))
        ->setText(QString::fromUtf8("✗ Erreur: Clé d'accès au serveur refusée. Vérifiez "
                                    "SUPABASE_ANON_KEY dans le fichier .env"));
    ok = save_png(login, folder, QStringLiteral("login_long_error_") + suffix) && ok;

    auto* popup = new qcm::LoadingPopup(login, QString::fromUtf8("🔄 Authentification en cours..."));
    ok = save_png(popup, folder, QStringLiteral("popup_") + suffix) && ok;
    popup->close();

    auto* registration = new qcm::RegisterWindow(login->supabase());
    for (const auto& [entry, text] : {std::pair{"name_entry", "Camille Martin"},
                                      {"email_entry", "camille.martin@exemple.fr"},
                                      {"password_entry", "secret123"},
                                      {"confirm_entry", "secret124"}}) {
        registration->findChild<QLineEdit*>(QString::fromUtf8(entry))
            ->setText(QString::fromUtf8(text));
    }
    registration->findChild<QPushButton*>(QStringLiteral("register_button"))->click();
    ok = save_png(registration, folder, QStringLiteral("register_status_") + suffix) && ok;
    // The two lines of the success text, scrolled into view.
    registration->findChild<QLineEdit*>(QStringLiteral("email_entry"))
        ->setText(QStringLiteral("camille.%1@exemple.fr").arg(suffix));
    registration->findChild<QLineEdit*>(QStringLiteral("confirm_entry"))
        ->setText(QStringLiteral("secret123"));
    registration->findChild<QPushButton*>(QStringLiteral("register_button"))->click();
    ok = save_png(registration, folder, QStringLiteral("register_created_") + suffix) && ok;
    delete registration;
    delete login;
    qcm::testing::settle();
    return ok;
}

void click(QWidget* root, const char* name) {
    if (auto* button = root->findChild<QPushButton*>(QString::fromUtf8(name))) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
}

// Game states past the start, by catalogue id: name suffix -> how to get there from the last.
using GameSteps = std::vector<std::pair<QString, std::function<void(QWidget*)>>>;
std::map<QString, GameSteps> game_steps() {
    std::map<QString, GameSteps> steps;
    steps[QStringLiteral("qcm-interactive")] = {
        {QStringLiteral("question"), [](QWidget* w) { click(w, "start_btn"); }},
        {QStringLiteral("end"),
         [](QWidget* w) {
             auto* game = w->findChild<qcm::games::QCMInteractiveGame*>();
             int answered = 0;
             while (game->state().current() != nullptr) {
                 const auto* question = game->state().current();
                 // Two of three right, so that the verdict is not the best one.
                 game->check_answer(answered++ % 3 == 2 ? -1 : *question->correct_answer_index);
                 QTest::qWait(260);
             }
         }},
    };
    steps[QStringLiteral("flashcards")] = {
        {QStringLiteral("answer"), [](QWidget* w) { click(w, "flip_btn"); }},
        {QStringLiteral("summary"),
         [](QWidget* w) {
             for (int i = 0; i < 20; ++i) {
                 click(w, i % 4 == 3 ? "unknown_btn" : "known_btn");
             }
         }},
    };
    steps[QStringLiteral("drone-categories")] = {
        {QStringLiteral("during"),
         [](QWidget* w) {
             auto* game = w->findChild<qcm::games::DroneCategoriesGame*>();
             // Five placed, the third one wrongly, and one selected.
             for (int i = 0; i < 5; ++i) {
                 const auto item = game->rules().available_items().front();
                 game->select_item(item.id);
                 game->place_in_category(i == 2 ? std::string("STS") : item.category);
             }
             game->select_item(game->rules().available_items()[1].id);
         }},
        {QStringLiteral("after"),
         [](QWidget* w) {
             auto* game = w->findChild<qcm::games::DroneCategoriesGame*>();
             int placed = 0;
             while (!game->rules().available_items().empty()) {
                 const auto item = game->rules().available_items().front();
                 game->select_item(item.id);
                 game->place_in_category(++placed % 5 == 0 ? std::string("A3") : item.category);
             }
             game->validate_answers();
         }},
    };
    const auto label_all = [](qcm::games::ImageLabelingGame* game, bool all_right) {
        while (!game->rules().available_labels().empty()) {
            const auto label = game->rules().available_labels().front();
            game->select_label(label.id);
            game->place_label(all_right || label.zone > 2 ? label.zone : 3 - label.zone);
        }
        game->validate_answers();
    };
    steps[QStringLiteral("image-labeling")] = {
        {QStringLiteral("during"),
         [](QWidget* w) {
             auto* game = w->findChild<qcm::games::ImageLabelingGame*>();
             for (int zone : {1, 4, 5}) {
                 game->select_label(game->rules().available_labels().front().id);
                 game->place_label(zone);
             }
             game->select_label(game->rules().available_labels().back().id);
         }},
        {QStringLiteral("after"),
         [label_all](QWidget* w) {
             auto* game = w->findChild<qcm::games::ImageLabelingGame*>();
             game->reset_game();
             label_all(game, true);
             game->toggle_hint();
         }},
        {QStringLiteral("second_start"),
         [](QWidget* w) {
             auto* game = w->findChild<qcm::games::ImageLabelingGame*>();
             game->toggle_hint();
             game->change_game(1);
         }},
        {QStringLiteral("second"),
         [label_all](QWidget* w) {
             label_all(w->findChild<qcm::games::ImageLabelingGame*>(), false);
         }},
    };
    const auto answer_board = [](auto* game, bool validate) {
        for (std::size_t i = 0; i < (validate ? 10u : 3u); ++i) {
            // Two wrong answers, the rest right.
            const bool expected = game->rules().expected(i);
            game->set_answer(i, i == 1 || i == 2 ? !expected : expected);
        }
        if (validate) {
            game->validate_answers();
        }
    };
    for (const char* id : {"regulatory-zones", "weather-conditions"}) {
        const bool zones = QLatin1String(id) == QLatin1String("regulatory-zones");
        steps[QString::fromLatin1(id)] = {
            {QStringLiteral("during"),
             [=](QWidget* w) {
                 if (zones) {
                     answer_board(w->findChild<qcm::games::RegulatoryZonesGame*>(), false);
                 } else {
                     answer_board(w->findChild<qcm::games::WeatherConditionsGame*>(), false);
                 }
             }},
            {QStringLiteral("after"),
             [=](QWidget* w) {
                 if (zones) {
                     answer_board(w->findChild<qcm::games::RegulatoryZonesGame*>(), true);
                 } else {
                     answer_board(w->findChild<qcm::games::WeatherConditionsGame*>(), true);
                 }
             }},
        };
    }
    return steps;
}

// Every built game of the catalogue in its games-tab window: the start, then its later states.
bool render_games(const QString& folder, const QString& suffix, const qcm::ModuleBank& bank) {
    bool ok = true;
    QWidget owner;
    const auto steps = game_steps();
    for (const qcm::games::GameEntry& game : qcm::games::game_catalogue()) {
        if (!game.factory) {
            continue;
        }
        QWidget* window = qcm::games::launch_game(game, &owner, &bank);
        if (window == nullptr) {
            ok = false;
            continue;
        }
        const QString name = QStringLiteral("game_") + game.name + QLatin1Char('_');
        ok = save_png(window, folder, name + QStringLiteral("start_") + suffix) && ok;
        // The smallest the window can be made: still every control, whole.
        const QSize opened = window->size();
        window->resize(window->minimumSize());
        ok = save_png(window, folder, name + QStringLiteral("minimum_") + suffix) && ok;
        window->resize(opened);
        const auto found = steps.find(game.name);
        if (found != steps.end()) {
            for (const auto& [state, step] : found->second) {
                step(window);
                ok = save_png(window, folder, name + state + QLatin1Char('_') + suffix) && ok;
                // A window the game opened of its own (the labelling game's answers).
                for (QWidget* other : QApplication::topLevelWidgets()) {
                    bool owned = false;
                    for (QWidget* up = other->parentWidget(); up != nullptr && !owned;
                         up = up->parentWidget()) {
                        owned = up == window;
                    }
                    if (other != window && other->isVisible() && owned) {
                        ok = save_png(other, folder,
                                      name + state + QLatin1Char('_') + other->objectName() +
                                          QLatin1Char('_') + suffix) &&
                             ok;
                    }
                }
            }
        }
        delete window;
    }
    return ok;
}

// The window at its minimum size, 1200 x 800, on a question with the joker used and a bookmark.
bool render_minimum(const QString& folder, const QString& suffix) {
    QWidget root;
    auto* window = new qcm::QCMAdvanced(&root, nullptr, std::nullopt,
                                        qcm::TrainingWindowOptions{QSize(1366, 768)});
    root.resize(qcm::training_window_minimum);
    qcm::QuizEngine& engine = window->engine();
    root.findChild<QComboBox*>(QStringLiteral("module_combo"))->setCurrentIndex(0);
    QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("normal_btn")), Qt::LeftButton);
    engine.toggle_bookmark();
    engine.use_fiftyfifty();
    engine.jump_to_question(0);
    return save_png(&root, folder, QStringLiteral("quiz_1200x800_") + suffix);
}

// The question of `questions` that names `figure` with the longest options; none when none does.
std::optional<std::string> longest_question_of(const qcm::QuestionList& questions,
                                               const std::string& figure) {
    std::optional<std::string> found;
    std::size_t longest = 0;
    for (const qcm::QuestionRecord& question : questions) {
        std::size_t length = 0;
        for (const auto& entry : question.answers) length += entry.answer.size();
        if (question.figure == figure && question.id && length >= longest) {
            longest = length;
            found = question.id;
        }
    }
    return found;
}

// The shipped bank at the minimum size, 1200 x 800: a chart question, and the question of the
// tallest figure with the longest options; then both figures at 100 %, and a question whose
// figure is missing (the fixture bank). Every figure of bank/figures at its real size, once.
bool render_figure(const QString& folder, const QString& suffix,
                   const qcm::testing::BackendProcess& bank_backend,
                   const qcm::testing::BackendProcess& fixture_backend,
                   const qcm::testing::BackendProcess& main_backend) {
    const QString figures = QStringLiteral(QCM_REPO_DIR "/bank/figures");
    qcm::testing::point_at(bank_backend);
    bool ok = true;
    {
        QWidget root;
        auto* window = new qcm::QCMAdvanced(&root, nullptr, std::nullopt,
                                            qcm::TrainingWindowOptions{QSize(1366, 768), figures});
        root.resize(qcm::training_window_minimum);
        const qcm::ui::FigureLibrary& library = window->figures();
        QStringList ids = QDir(figures).entryList({QStringLiteral("*.svg")}, QDir::Files);
        std::string tallest;
        double ratio = 0;
        for (QString& id : ids) {
            id.chop(4);
            const QSize real = library.real_size(id.toStdString());
            if (real.isEmpty())
                continue;
            if (static_cast<double>(real.height()) / real.width() > ratio) {
                ratio = static_cast<double>(real.height()) / real.width();
                tallest = id.toStdString();
            }
            if (suffix == QLatin1String("light")) {
                QDir().mkpath(folder + QStringLiteral("/figures"));
                ok =
                    library.pixmap(id.toStdString(), real, 1.0)
                        .save(folder + QStringLiteral("/figures/") + id + QStringLiteral(".png")) &&
                    ok;
            }
        }
        const auto show = [&](const std::string& figure, const QString& name) {
            for (const auto& [module, questions] : window->modules().modules()) {
                const auto id = longest_question_of(*questions, figure);
                if (!id)
                    continue;
                auto* selector = root.findChild<QComboBox*>(QStringLiteral("module_combo"));
                selector->setCurrentIndex(
                    selector->findText(QString::fromStdString(module), Qt::MatchStartsWith));
                QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("normal_btn")),
                                  Qt::LeftButton);
                const auto& shown = window->engine().current_questions();
                for (std::size_t i = 0; i < shown.size(); ++i) {
                    if (shown[i].id == id)
                        window->engine().jump_to_question(i);
                }
                ok = save_png(&root, folder, name + suffix) && ok;
                qcm::ui::FigureDialog dialog(&root, library, figure);
                dialog.show();
                ok = save_png(&dialog, folder,
                              QStringLiteral("figure_full_") + name.mid(12) + suffix) &&
                     ok;
                return;
            }
            ok = false;
        };
        show("carte-oaci-01", QStringLiteral("quiz_figure_"));
        show(tallest, QStringLiteral("quiz_figure_tall_"));
    }
    qcm::testing::point_at(fixture_backend);
    {
        QWidget root;
        auto* window = new qcm::QCMAdvanced(
            &root, nullptr, std::nullopt,
            qcm::TrainingWindowOptions{QSize(1366, 768),
                                       QStringLiteral(QCM_FIXTURES_DIR "/figures")});
        root.resize(qcm::training_window_minimum);
        root.findChild<QComboBox*>(QStringLiteral("module_combo"))->setCurrentIndex(0);
        QTest::mouseClick(root.findChild<QPushButton*>(QStringLiteral("normal_btn")),
                          Qt::LeftButton);
        window->engine().jump_to_question(2);
        ok = save_png(&root, folder, QStringLiteral("quiz_figure_missing_") + suffix) && ok;
    }
    qcm::testing::point_at(main_backend);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // A screen larger than every window, so that each opens at its own size.
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" QCM_FIXTURES_DIR "/offscreen/screen_1920x1080.json");
    QApplication app(argc, argv);
    qcm::ui::setup_toolkit(app);
    const QString folder =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    qcm::testing::BackendOptions options;
    if (argc > 2) {
        options.bank_dir = argv[2];
    }
    qcm::testing::BackendProcess backend(options);
    qcm::testing::BackendOptions figure_options;
    figure_options.bank_dir = QCM_FIXTURES_DIR "/figure_bank";
    qcm::testing::BackendProcess figures_backend(figure_options);
    qcm::testing::BackendOptions shipped_options;
    shipped_options.bank_dir = QCM_REPO_DIR "/bank";
    qcm::testing::BackendProcess shipped_backend(shipped_options);
    qputenv("SUPABASE_URL", backend.url().c_str());
    qputenv("SUPABASE_ANON_KEY", backend.anon_key().c_str());
    qcm::testing::TempDir work_dir;
    std::filesystem::current_path(work_dir.path());
    qcm::ui::ScopedScriptedDialogs dialogs;

    const qcm::ModuleBank bank = qcm::SupabaseQCMLoader().load_all_modules();
    bool ok = true;
    for (const auto mode : {qcm::ui::Mode::dark, qcm::ui::Mode::light}) {
        qcm::ui::Appearance::instance().set_mode(mode);
        const QString suffix =
            mode == qcm::ui::Mode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        ok = render(folder, suffix) && ok;
        ok = render_signin(folder, suffix, mode, backend) && ok;
        ok = render_games(folder, suffix, bank) && ok;
        ok = render_progress_tabs(folder, suffix) && ok;
        ok = render_review(folder, suffix) && ok;
        ok = render_minimum(folder, suffix) && ok;
        ok = render_exam_tab(folder, suffix, *dialogs) && ok;
        ok = render_figure(folder, suffix, shipped_backend, figures_backend, backend) && ok;
    }
    return ok ? 0 : 1;
}
