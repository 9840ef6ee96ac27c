// The training window: title, size, tabs, store, shortcuts and theme, over a real qcm-backend.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "data/curl_backend_client.h"
#include "data/log.h"
#include "data/progress_data.h"
#include "data/supabase_progress_data.h"
#include "gui_fixture.h"
#include "qt_environment.h"
#include "support/http.h"
#include "training/quiz_engine.h"
#include "training/training_window.h"
#include "ui/appearance.h"
#include "ui/dialogs.h"
#include "ui/style.h"

namespace {

using namespace qcm::testing;
using qcm::QCMAdvanced;
using qcm::ui::ColorPair;
using BoxKind = qcm::ui::ScriptedDialogs::Kind;
namespace fs = std::filesystem;

TEST_F(TrainingWindowTest, OpensOnTheQuizTabAfterLoadingTheBank) {
    qcm::LogCapture log;
    open();
    EXPECT_EQ(root->windowTitle(), u8("QCM ORVEL Pro - Formation Télépilote de Drone"));
    EXPECT_THAT(log.lines(),
                ::testing::Contains("[INFO] Chargement des modules depuis Supabase..."));
    EXPECT_THAT(log.lines(), ::testing::Contains("[SUCCESS] 8 modules chargés depuis Supabase"));
    EXPECT_THAT(log.lines(), ::testing::Contains("  - Module 06 - Météorologie: 12 questions"));

    const QStringList tabs = {u8("🎯 Quiz"),         u8("🎓 Examen blanc"), u8("🎮 Jeux"),
                              u8("📊 Statistiques"), u8("📚 Révision"),     u8("⚙️ Paramètres")};
    ASSERT_EQ(tabview()->count(), tabs.size());
    for (int i = 0; i < tabs.size(); ++i) {
        EXPECT_EQ(tabview()->tabText(i), tabs[i]);
    }
    EXPECT_EQ(tabview()->currentWidget(), child<QWidget>(u8("tab_quiz")));
    EXPECT_TRUE(root->isVisible());
}

// What the tabs ask of the window: showing a tab by its name.
TEST_F(TrainingWindowTest, SelectTabShowsThatTab) {
    open();
    const std::vector<std::pair<qcm::TrainingTab, const char*>> tabs = {
        {qcm::TrainingTab::stats, "tab_stats"},       {qcm::TrainingTab::review, "tab_review"},
        {qcm::TrainingTab::settings, "tab_settings"}, {qcm::TrainingTab::games, "tab_games"},
        {qcm::TrainingTab::exam, "tab_exam"},         {qcm::TrainingTab::quiz, "tab_quiz"},
    };
    for (const auto& [tab, page] : tabs) {
        window->select_tab(tab);
        EXPECT_EQ(tabview()->currentWidget(), child<QWidget>(u8(page))) << page;
    }
}

TEST_F(TrainingWindowTest, KeysDriveTheQuizWhateverHasTheFocus) {
    open(gui_bank());
    type('1');
    key(Qt::Key_Return);
    EXPECT_EQ(engine().selected_answer(), -1);
    type('b');  // before any quiz: position 0
    EXPECT_EQ(engine().bookmarked_indices(), std::set<int>{0});
    type('b');
    EXPECT_TRUE(engine().bookmarked_indices().empty());

    choose("Module 01");
    click("normal_btn");
    type('2');
    EXPECT_EQ(engine().selected_answer(), engine().cards()[1].index);
    EXPECT_EQ(look(card(1)).border, ColorPair("#3b8ed0", "#1f538d"));
    type('4');
    EXPECT_EQ(engine().selected_answer(), engine().cards()[3].index);
    key(Qt::Key_Right);  // next stays disabled until the question is validated
    EXPECT_EQ(engine().current_index(), 0u);
    key(Qt::Key_Return);
    EXPECT_TRUE(engine().answered_questions()[0]);
    key(Qt::Key_Return);  // validate is disabled now
    EXPECT_EQ(engine().answered_count(), 1);
    key(Qt::Key_Right);
    EXPECT_EQ(engine().current_index(), 1u);
    type('4');  // three options: no fourth card
    EXPECT_EQ(engine().selected_answer(), -1);
    key(Qt::Key_Left);
    EXPECT_EQ(engine().current_index(), 0u);
    key(Qt::Key_Left);
    EXPECT_EQ(engine().current_index(), 0u);

    // In the question box the key toggles the bookmark and still lands in the box.
    text_box("question_textbox")->setFocus();
    text_box("question_textbox")->moveCursor(QTextCursor::End);
    type('b', text_box("question_textbox"));
    EXPECT_EQ(engine().bookmarked_indices(), std::set<int>{0});
    EXPECT_TRUE(text_box("question_textbox")->toPlainText().endsWith(QLatin1Char('b')));
    // Upper case is not bound (a real Shift+B gives the text "B").
    QTest::sendKeyEvent(QTest::Click, root.get(), Qt::Key_B, QStringLiteral("B"),
                        Qt::ShiftModifier);
    EXPECT_EQ(engine().bookmarked_indices(), std::set<int>{0});

    tabview()->setCurrentWidget(child<QWidget>(u8("tab_stats")));
    dialogs->queue_answer(false);
    type('r');
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().kind, BoxKind::question);
    EXPECT_EQ(boxes().back().title, u8("Recommencer"));
    EXPECT_EQ(boxes().back().text, u8("Recommencer ce quiz?"));
    EXPECT_EQ(engine().answered_count(), 1);
    dialogs->queue_answer(true);
    type('r');
    EXPECT_EQ(engine().answered_count(), 0);
    EXPECT_EQ(engine().current_index(), 0u);
    EXPECT_EQ(boxes().size(), 2u);
}

// Real modal boxes, as a candidate meets them: the key goes down, its box opens and runs its
// own loop, the key comes up while the box is open, then the box is closed (OK for the
// verdict, "Non" for the restart question). Each press acts once.
TEST_F(TrainingWindowTest, AKeyHeldWhileItsRealBoxIsOpenActsOnce) {
    open();
    choose("Module 01");
    click("normal_btn");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));

    auto scripted = qcm::ui::set_dialogs(std::make_unique<qcm::ui::QtDialogs>());
    Qt::Key held = Qt::Key_unknown;
    ModalBoxCloser closer([&held](QDialog* box) {
        QTest::keyRelease(box->windowHandle(), held);
        QTimer::singleShot(100, box, [box] {
            auto* message = qobject_cast<QMessageBox*>(box);
            QAbstractButton* no = message->button(QMessageBox::No);
            (no != nullptr ? no : message->button(QMessageBox::Ok))->click();
        });
    });
    const auto hold_and_release = [&](Qt::Key key, const QString& text) {
        held = key;
        const std::size_t before = closer.seen().size();
        QTest::sendKeyEvent(QTest::Press, root->windowHandle(), key, text, Qt::NoModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return closer.seen().size() > before && QApplication::activeModalWidget() == nullptr;
        })) << "no box came and went";
        QTest::sendKeyEvent(QTest::Release, root->windowHandle(), key, text, Qt::NoModifier);
    };
    const auto texts = [&closer] {
        QStringList seen;
        for (const ModalBoxCloser::Seen& box : closer.seen()) seen << box.text;
        return seen;
    };

    answer(true);
    hold_and_release(Qt::Key_R, QStringLiteral("r"));
    EXPECT_EQ(texts().join(u'|').toStdString(), "Recommencer ce quiz?");
    EXPECT_EQ(engine().answered_count(), 1);  // "Non" keeps the quiz

    key(Qt::Key_Right);
    type(static_cast<char>('1' + right_card()));
    QTest::keyClick(root->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);  // keypad Enter
    EXPECT_EQ(engine().answered_count(), 2);
    key(Qt::Key_Right);
    answer(true);
    hold_and_release(Qt::Key_Right, QString());
    qcm::ui::set_dialogs(std::move(scripted));

    const QStringList seen = texts();
    ASSERT_EQ(seen.size(), 2) << seen.join(u'|').toStdString();
    EXPECT_TRUE(seen[1].startsWith(u8("🎯 Quiz terminé!\n\nScore: 3/3"))) << seen[1].toStdString();
    const qcm::Json saved = read_json(fs::path(work_.path()) / "qcm_progress.json");
    EXPECT_EQ(saved["sessions"].size(), 1u);
    EXPECT_EQ(saved["total_questions"], 3);
    EXPECT_EQ(saved["stats_by_module"]["Module 01 - Réglementation aérienne"]["attempts"], 1);
}

// A quiz finished with the keys, its real verdict box closed by a timer; then every key and
// button that used to end it again: one box, one session.
TEST_F(TrainingWindowTest, AFinishedQuizIsRecordedOnceWhateverIsPressedAfterIt) {
    open();
    choose("Module 01");
    click("normal_btn");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    auto scripted = qcm::ui::set_dialogs(std::make_unique<qcm::ui::QtDialogs>());
    std::vector<ModalBoxCloser::Seen> seen;
    {
        ModalBoxCloser closer;
        answer_every_question_right();
        ASSERT_EQ(closer.seen().size(), 1u);
        for (int press = 0; press < 3; ++press) key(Qt::Key_Right);
        key(Qt::Key_Return);
        type(static_cast<char>('1' + right_card()));
        key(Qt::Key_Return);
        click("next_btn");
        click("validate_btn");
        click_cell(0);  // looking back, then on to the end again
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        QTest::qWait(200);
        seen = closer.seen();
    }
    qcm::ui::set_dialogs(std::move(scripted));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, u8("Quiz terminé"));
    EXPECT_TRUE(seen[0].text.startsWith(u8("🎯 Quiz terminé!\n\nScore: 3/3")))
        << seen[0].text.toStdString();
    const qcm::Json saved = read_json(fs::path(work_.path()) / "qcm_progress.json");
    EXPECT_EQ(saved["sessions"].size(), 1u);
    EXPECT_EQ(saved["total_questions"], 3);
    EXPECT_EQ(saved["stats_by_module"]["Module 01 - Réglementation aérienne"]["attempts"], 1);
    EXPECT_EQ(engine().current_index(), 2u);
    EXPECT_EQ(label("stats_label")->text(), u8("Total: 3/3 (100.0%)"));

    // A new quiz starts from the start buttons, and is recorded in its turn.
    click("normal_btn");
    answer_every_question_right();
    EXPECT_EQ(read_json(fs::path(work_.path()) / "qcm_progress.json")["sessions"].size(), 2u);
    EXPECT_EQ(label("stats_label")->text(), u8("Total: 6/6 (100.0%)"));
}

// A progress file that cannot be read is kept aside at opening and the user is told, once the
// window is on screen, under which name; the record starts afresh.
TEST_F(TrainingWindowTest, UnreadableProgressFileIsReportedOnceWithTheNameItIsKeptUnder) {
    const fs::path file = fs::path(work_.path()) / "qcm_progress.json";
    std::ofstream(file) << "{ pas du JSON";
    open();
    EXPECT_TRUE(boxes().empty());  // not before the window is shown
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes().empty(); }));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].kind, BoxKind::information);
    EXPECT_EQ(boxes()[0].title, u8("Progression illisible"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_.path()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("qcm_progress.json.corrupt-", 0), 0u) << names[0];
    const std::string text = boxes()[0].text.toStdString();
    EXPECT_EQ(text.rfind("Le fichier de progression qcm_progress.json était illisible (JSON "
                         "invalide à l'octet ",
                         0),
              0u)
        << text;
    EXPECT_THAT(text,
                ::testing::HasSubstr("\nIl a été conservé sous le nom " + names[0] +
                                     ", dans le dossier " + fs::current_path().string() + "."));
    EXPECT_THAT(text, ::testing::EndsWith("\nUne nouvelle progression commence."));
    EXPECT_EQ(label("stats_label")->text(), u8("Total: 0/0 (0.0%)"));

    // Said once: the next window finds no file to complain about.
    root.reset();
    open();
    settle();  // the window's own zero-delay timer included
    EXPECT_EQ(boxes().size(), 1u);

    // A folder in the file's place is left alone, and said so.
    root.reset();
    fs::remove(file);
    fs::create_directory(file);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return boxes().size() == 2u; }));
    EXPECT_EQ(boxes()[1].text.toStdString(),
              "Le fichier de progression qcm_progress.json ne peut pas être lu (ce n'est pas un "
              "fichier ordinaire).\nIl est laissé tel quel : une nouvelle progression commence, "
              "mais elle ne pourra pas être enregistrée à sa place.");
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(TrainingWindowTest, ThemeButtonRestylesTheWidgetsAlreadyOnScreen) {
    open();
    choose("Module 01");
    click("normal_btn");
    const std::size_t wrong = wrong_card();
    click_card(wrong);
    click("validate_btn");
    auto* main_area = child<QWidget>(QStringLiteral("main_area"));
    const auto background = [main_area] {
        QCoreApplication::processEvents();
        return main_area->grab().toImage().pixelColor(3, 300).name();
    };
    const QList<QWidget*> styled = {card(wrong),         button("validate_btn"),  module_combo(),
                                    button("theme_btn"), label("feedback_label"), main_area};
    QStringList dark_sheets;
    for (QWidget* widget : styled) dark_sheets << widget->styleSheet();
    EXPECT_EQ(background(), QStringLiteral("#212121"));  // gray13

    click("theme_btn");
    EXPECT_FALSE(window->dark_mode());
    EXPECT_FALSE(qcm::ui::Appearance::instance().dark());
    EXPECT_TRUE(card(wrong)->styleSheet().contains(QStringLiteral("#f8d7da")));
    EXPECT_FALSE(card(wrong)->styleSheet().contains(QStringLiteral("#4a1a1a")));
    EXPECT_EQ(background(), QStringLiteral("#e5e5e5"));  // gray90
    EXPECT_EQ(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#ebebeb"));
    for (int i = 0; i < styled.size(); ++i) {
        EXPECT_NE(styled[i]->styleSheet(), dark_sheets[i]) << i;
    }

    click("theme_btn");
    EXPECT_TRUE(window->dark_mode());
    for (int i = 0; i < styled.size(); ++i) {
        EXPECT_EQ(styled[i]->styleSheet(), dark_sheets[i]) << i;
    }
    EXPECT_EQ(background(), QStringLiteral("#212121"));
}

TEST_F(TrainingWindowTest, SizeFollowsTheScreenWithAMinimumAndStaysOnTopBriefly) {
    struct Case {
        QSize screen;
        QSize computed;
        QPoint centred;
        QSize size;  // the minimum wins, but the window never outgrows the screen
        QPoint position;
        QSize minimum;
    };
    for (const Case& c :
         {Case{{1366, 768}, {1229, 652}, {69, 58}, {1229, 768}, {69, 0}, {1200, 768}},
          Case{{1920, 1080}, {1400, 900}, {260, 90}, {1400, 900}, {260, 90}, {1200, 800}},
          Case{{1024, 768}, {921, 652}, {52, 58}, {1024, 768}, {0, 0}, {1024, 768}}}) {
        const qcm::WindowPlacement placement = qcm::training_window_placement(c.screen);
        EXPECT_EQ(placement.size, c.computed);
        EXPECT_EQ(placement.position, c.centred);
        open(sample_bank(), c.screen);
        // The window's decorations, the platform's own, stay on screen too.
        const QSize decorations = root->frameGeometry().size() - root->size();
        EXPECT_EQ(root->size(), c.size.boundedTo(c.screen - decorations)) << c.screen.width();
        EXPECT_EQ(root->pos(), c.position) << c.screen.width();
        EXPECT_EQ(root->minimumSize(), c.minimum.boundedTo(c.screen - decorations))
            << c.screen.width();
        EXPECT_TRUE(QRect(QPoint(0, 0), c.screen).contains(root->frameGeometry()));
        ASSERT_NE(root->windowHandle(), nullptr);
        EXPECT_TRUE(root->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !root->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); },
            5000));
    }
}

TEST_F(TrainingWindowTest, SignedInUserRecordsSessionsInTheBackend) {
    BackendProcess& backend = backend_for(sample_bank());
    const qcm::testing::TestUser user =
        backend.create_user("gui-" + std::to_string(::getpid()) + "@example.com");
    auto client = std::make_shared<qcm::CurlBackendClient>(backend.url(), backend.anon_key());
    client->sign_in_with_password(user.email, user.password);
    open(sample_bank(), {1920, 1080}, client, user.id);
    EXPECT_NE(dynamic_cast<qcm::SupabaseProgressData*>(&window->progress_data()), nullptr);

    choose("Module 01");
    click("normal_btn");
    answer(true);
    click_cell(2);
    answer(true);
    key(Qt::Key_Right);
    EXPECT_EQ(boxes().back().title, u8("Quiz terminé"));

    const auto answer = qcm::testing::http_request(
        "GET", backend.url() + "/rest/v1/qcm_sessions?select=*&user_id=eq." + user.id,
        backend.user_headers(user));
    ASSERT_EQ(answer.status, 200) << answer.body;
    const qcm::Json rows = qcm::Json::parse(answer.body);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["module"], "Module 01 - Réglementation aérienne");
    EXPECT_EQ(rows[0]["score"], 2);
    EXPECT_FALSE(fs::exists(fs::path(work_.path()) / "qcm_progress.json"));
}

TEST_F(TrainingWindowTest, TheRemoteStoreNeedsBothAClientAndAUser) {
    BackendProcess& backend = backend_for(sample_bank());
    auto client = std::make_shared<qcm::CurlBackendClient>(backend.url(), backend.anon_key());
    for (const std::optional<std::string>& user_id :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        open(sample_bank(), {1920, 1080}, client, user_id);
        EXPECT_NE(dynamic_cast<qcm::ProgressData*>(&window->progress_data()), nullptr);
    }
    open(sample_bank(), {1920, 1080}, nullptr, std::string("0f6f5f0e-1111-4222-8333-944445555666"));
    EXPECT_NE(dynamic_cast<qcm::ProgressData*>(&window->progress_data()), nullptr);
}

TEST_F(TrainingWindowTest, SignedInQuizWithTheBackendDownShowsTheBoxAndWaitsForTheNextSignIn) {
    BackendProcess progress_backend;  // the bank stays on the shared one
    const qcm::testing::TestUser user = progress_backend.create_user("hors-ligne@example.com");
    auto client = std::make_shared<qcm::CurlBackendClient>(
        progress_backend.url(), progress_backend.anon_key(), qcm::CurlClientOptions{2, 5});
    client->sign_in_with_password(user.email, user.password);
    open(sample_bank(), {1920, 1080}, client, user.id);
    progress_backend.stop();

    choose("Module 01");
    click("normal_btn");
    // Real boxes this time, each closed by a timer once it is on screen.
    std::unique_ptr<qcm::ui::Dialogs> scripted = qcm::ui::set_dialogs(nullptr);
    std::vector<std::pair<QString, QString>> shown;  // title, text
    {
        ModalBoxCloser closer;
        answer_every_question_right();
        for (const ModalBoxCloser::Seen& box : closer.seen())
            shown.emplace_back(box.title, box.text);
    }
    qcm::ui::set_dialogs(std::move(scripted));
    // What becomes of the session, in French; curl's words go to the log only.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, u8("Session en attente d'envoi"));
    EXPECT_EQ(shown[0].second,
              u8("La session n'a pas pu être envoyée au serveur.\nElle est gardée sur cet "
                 "ordinateur et sera envoyée automatiquement à la prochaine connexion ou à la "
                 "prochaine session."));
    EXPECT_EQ(shown[1].first, u8("Quiz terminé"));

    // Until it is sent, the figures count it, marked as waiting.
    EXPECT_EQ(label("stats_label")->text(), u8("Total: 3/3 (100.0%)\ndont 1 en attente d'envoi"));
    QWidget* stats = child<QWidget>(u8("tab_stats"));
    const QList<QLabel*> values = stats->findChildren<QLabel*>(u8("stat_value"));
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[0]->text(), u8("3"));
    EXPECT_EQ(values[3]->text(), u8("1"));
    const QList<QLabel*> notes = stats->findChildren<QLabel*>(u8("stat_note"));
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->text(), u8("dont 1 en attente d'envoi"));

    const fs::path pending = fs::path(work_.path()) / "qcm-orvel" / "pending" / (user.id + ".json");
    const qcm::Json waiting = read_json(pending);
    ASSERT_EQ(waiting["sessions"].size(), 1u);
    EXPECT_EQ(waiting["sessions"][0]["row"]["module"], "Module 01 - Réglementation aérienne");
    EXPECT_EQ(waiting["sessions"][0]["row"]["score"], 3);
    EXPECT_FALSE(fs::exists(fs::path(work_.path()) / "qcm_progress.json"));
}

TEST_F(TrainingWindowTest, NoModuleOrNoSettingsEndsTheConstruction) {
    TempDir empty_bank;
    point_at(backend_for(empty_bank.path()));
    root = std::make_unique<QWidget>();
    try {
        new QCMAdvanced(root.get());
        FAIL() << "the window was built without any module";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "Aucun module n'a pu être chargé depuis Supabase. Vérifiez votre connexion "
                     "et le fichier .env");
    }
    EXPECT_EQ(root->findChild<QTabWidget*>(), nullptr);

    // A wrong key: the first failure's French sentence follows the message, its raw text goes
    // to the log.
    point_at(backend_for(sample_bank()));
    setenv("SUPABASE_ANON_KEY", "cle-fausse", 1);
    qcm::LogCapture log;
    try {
        new QCMAdvanced(root.get());
        FAIL() << "the window was built with a wrong key";
    } catch (const std::runtime_error& failure) {
        EXPECT_THAT(log.lines(),
                    ::testing::Contains("[Error] Erreur lors du chargement du module Module 01 - "
                                        "Réglementation aérienne: Invalid API key"));
        EXPECT_EQ(std::string(failure.what()),
                  "Aucun module n'a pu être chargé depuis Supabase. Vérifiez votre connexion "
                  "et le fichier .env\nClé d'accès au serveur refusée. Vérifiez "
                  "SUPABASE_ANON_KEY dans le fichier .env");
    }

    unsetenv("SUPABASE_URL");
    try {
        new QCMAdvanced(root.get());
        FAIL() << "the window was built without settings";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(),
                     "SUPABASE_URL et SUPABASE_ANON_KEY doivent être définis dans .env");
    }
}

// The training entry as a program: without settings it prints the loader's message and fails.
// A copy of the program runs in a folder of its own, so that the .env that scripts/run writes
// beside the built program is not found.
TEST(TrainingEntry, EndsWithTheLoaderMessageWithoutSettings) {
    TempDir dir;
    const std::string program = dir.path() + "/qcm-orvel";
    std::filesystem::copy_file(QCM_ORVEL_BIN, program);
    const std::string command = "cd '" + dir.path() +
                                "' && env -u SUPABASE_URL -u SUPABASE_ANON_KEY "
                                "QT_QPA_PLATFORM=offscreen '" +
                                program + "' --training 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
    EXPECT_THAT(output, ::testing::HasSubstr(
                            "SUPABASE_URL et SUPABASE_ANON_KEY doivent être définis dans .env"));
}

}  // namespace
