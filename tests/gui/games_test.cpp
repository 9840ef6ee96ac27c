// The games opened from the catalogue, and the timed quiz and the flashcards played through
// clicks, over a question bank loaded from a real qcm-backend.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "data/supabase_qcm_loader.h"
#include "game_controls.h"
#include "games/catalogue.h"
#include "games/flashcards/flashcards_game.h"
#include "games/game_window.h"
#include "games/qcm_interactive/qcm_interactive_game.h"
#include "gui_support.h"
#include "qt_environment.h"
#include "support/backend_process.h"
#include "support/manual_time.h"
#include "ui/dialogs.h"
#include "ui/scripted_dialogs.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace {

using qcm::games::GameEntry;
using BoxKind = qcm::ui::ScriptedDialogs::Kind;
using namespace std::chrono_literals;
using qcm::testing::ManualTime;
using qcm::testing::settle;
using qcm::testing::u8;

// The fixture bank, loaded once through the loader from a real backend.
const qcm::ModuleBank& bank() {
    static qcm::testing::BackendProcess backend;
    static const qcm::ModuleBank modules = [] {
        qcm::testing::point_at(backend);
        qcm::SupabaseQCMLoader loader;
        return loader.load_all_modules();
    }();
    return modules;
}

template <class W = QWidget>
W* find(QWidget* root, const char* name) {
    W* found = root->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QString text_of(QWidget* root, const char* name) {
    auto* label = find<QLabel>(root, name);
    return label != nullptr ? label->text() : QString();
}

QString text_color(QWidget* widget) {
    const qcm::ui::Look* look = qcm::ui::look_of(widget);
    return look != nullptr ? look->text.dark : QString();
}

// Every named widget lies wholly inside the window and is shown.
void expect_inside(QWidget* window, const std::vector<const char*>& names) {
    const QRect bounds = window->rect();
    for (const char* name : names) {
        QWidget* widget = find(window, name);
        if (widget == nullptr) {
            continue;
        }
        const QRect box(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(widget->isVisible()) << name;
        EXPECT_TRUE(bounds.contains(box)) << name << " at " << box.x() << "," << box.y() << " "
                                          << box.width() << "x" << box.height();
    }
}

class GameWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        bank();
        owner = std::make_unique<QWidget>();
        owner->setWindowTitle(QStringLiteral("owner"));
        owner->resize(1400, 900);
        owner->show();
        settle();
    }
    void TearDown() override {
        owner.reset();
        settle();
    }

    // The top-level game windows now open.
    static int open_windows() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("game_window") && widget->isVisible()) {
                ++count;
            }
        }
        return count;
    }

    std::unique_ptr<QWidget> owner;
};

TEST_F(GameWindows, EveryBuiltGameOpensTitledSizedModalAndClosesBothWays) {
    int built = 0;
    for (const GameEntry& game : qcm::games::game_catalogue()) {
        if (!game.factory) {
            continue;  // not built yet: its launch is the failure case below
        }
        ++built;
        SCOPED_TRACE(game.name.toStdString());
        for (const bool by_back : {true, false}) {
            qcm::ui::ScopedScriptedDialogs dialogs;
            QPointer<QWidget> window = qcm::games::launch_game(game, owner.get(), &bank());
            settle();
            ASSERT_FALSE(window.isNull());
            EXPECT_EQ(window->windowTitle(), game.window_title);
            // Its size, within the screen (800 x 800 here), frame included; what the window
            // cannot hold scrolls into sight.
            const QRect available = window->screen()->availableGeometry();
            const QSize decorations = window->frameGeometry().size() - window->size();
            EXPECT_EQ(window->size(), game.window_size.boundedTo(available.size() - decorations));
            EXPECT_TRUE(available.contains(window->frameGeometry()));
            qcm::testing::expect_reachable(window, qcm::testing::game_controls(game.id, true));
            EXPECT_TRUE(window->isWindow());
            EXPECT_EQ(window->parentWidget(), owner.get());
            EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
            ASSERT_NE(window->windowHandle(), nullptr);
            EXPECT_EQ(window->windowHandle()->transientParent(), owner->windowHandle());
            EXPECT_EQ(QApplication::activeModalWidget(), window.data());
            EXPECT_TRUE(dialogs->boxes().empty());
            if (game.id == qcm::games::GameId::qcm_interactive) {
                // The training bank's modules are offered after "Tous les modules".
                auto* combo = find<QComboBox>(window, "module_combo");
                ASSERT_NE(combo, nullptr);
                EXPECT_EQ(combo->count(), static_cast<int>(bank().size()) + 1);
            }
            if (by_back) {
                QTest::mouseClick(find<QPushButton>(window, "back_btn"), Qt::LeftButton);
            } else {
                window->close();
            }
            settle();
            EXPECT_TRUE(window.isNull()) << "the window is destroyed on close";
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "input is back";
        }
        // A second launch starts afresh.
        QPointer<QWidget> again = qcm::games::launch_game(game, owner.get(), &bank());
        ASSERT_FALSE(again.isNull());
        again->close();
        settle();
    }
    EXPECT_GE(built, 2);
}

TEST_F(GameWindows, AFailingGameShowsTheBoxAndLeavesNoWindow) {
    GameEntry throwing = qcm::games::game_entry(qcm::games::GameId::flashcards);
    throwing.factory = [](QWidget* parent, std::function<void()>,
                          const qcm::ModuleBank*) -> QWidget* {
        new QLabel(QStringLiteral("à moitié construit"), parent);
        throw std::runtime_error("plus de mémoire");
    };
    std::vector<std::pair<GameEntry, QString>> cases{
        {throwing, u8("Impossible de lancer le jeu:\nplus de mémoire")}};
    for (const GameEntry& game : qcm::games::game_catalogue()) {
        if (!game.factory) {
            cases.emplace_back(game, u8("Impossible de lancer le jeu:\njeu pas encore disponible"));
        }
    }
    for (const auto& [game, text] : cases) {
        SCOPED_TRACE(game.name.toStdString());
        qcm::ui::ScopedScriptedDialogs dialogs;
        EXPECT_EQ(qcm::games::launch_game(game, owner.get(), &bank()), nullptr);
        settle();
        ASSERT_EQ(dialogs->boxes().size(), 1u);
        EXPECT_EQ(dialogs->last()->kind, BoxKind::error);
        EXPECT_EQ(dialogs->last()->title, u8("Erreur"));
        EXPECT_EQ(dialogs->last()->text, text);
        EXPECT_EQ(open_windows(), 0);
        EXPECT_EQ(owner->findChild<QWidget*>(QStringLiteral("game_window")), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(GameWindows, TheFailureBoxIsARealModalBox) {
    GameEntry missing = qcm::games::game_entry(qcm::games::GameId::flashcards);
    missing.factory = {};
    qcm::testing::ModalBoxCloser closer;
    EXPECT_EQ(qcm::games::launch_game(missing, owner.get(), &bank()), nullptr);
    ASSERT_EQ(closer.seen().size(), 1u);
    EXPECT_EQ(closer.seen()[0].text, u8("Impossible de lancer le jeu:\njeu pas encore disponible"));
    settle();
    EXPECT_EQ(open_windows(), 0);
}

TEST_F(GameWindows, OwnEntryHasItsTitleSizeAndNoBackAction) {
    for (const GameEntry& game : qcm::games::game_catalogue()) {
        SCOPED_TRACE(game.name.toStdString());
        EXPECT_TRUE(game.entry_title.startsWith(QStringLiteral("Jeu - ")));
        if (!game.factory) {
            EXPECT_THROW(qcm::games::open_game_entry(game), std::runtime_error);
            continue;
        }
        std::unique_ptr<QWidget> window = qcm::games::open_game_entry(game);
        window->show();
        settle();
        EXPECT_EQ(window->windowTitle(), game.entry_title);
        const QRect available = window->screen()->availableGeometry();
        const QRect frame = window->frameGeometry();
        EXPECT_EQ(window->size(),
                  game.entry_size.boundedTo(available.size() - (frame.size() - window->size())));
        EXPECT_TRUE(available.contains(frame));
        qcm::testing::expect_reachable(window.get(), qcm::testing::game_controls(game.id, false));
        EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("back_btn")), nullptr);
    }
}

#ifdef QCM_ORVEL_BIN
// The program's `--game NAME`: an unknown name ends with a French message and an exit code,
// before any window.
TEST(GameEntryProgram, RefusesWhatItCannotOpen) {
    struct Case {
        std::string name;
        int code;
        std::string message;
    };
    for (const Case& c : {Case{"inconnu", 2, "Jeu inconnu : inconnu"}}) {
        const std::string command = std::string("QT_QPA_PLATFORM=offscreen ") + QCM_ORVEL_BIN +
                                    " --game " + c.name + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
            output += buffer;
        }
        const int status = pclose(pipe);
        EXPECT_EQ(WEXITSTATUS(status), c.code) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}
#endif

class InteractiveQuizGame : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);  // the smaller of its two windows
        game = new qcm::games::QCMInteractiveGame(window.get(), [this] { ++backs; }, &bank(),
                                                  {&time, &time, &random});
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(game);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        settle();
    }

    void start(int module_index, const QString& count) {
        find<QComboBox>(game, "module_combo")->setCurrentIndex(module_index);
        find<QComboBox>(game, "count_combo")->setCurrentText(count);
        QTest::mouseClick(find<QPushButton>(game, "start_btn"), Qt::LeftButton);
        settle();
    }
    // The button of the right (or of a wrong) option of the question on show.
    QPushButton* option(bool right) {
        const qcm::games::GameQuestion* question = game->state().current();
        EXPECT_NE(question, nullptr);
        const int correct = *question->correct_answer_index;
        for (std::size_t i = 0; i < question->options.size(); ++i) {
            if ((question->options[i].id == correct) == right) {
                return find<QPushButton>(game, ("option_btn_" + std::to_string(i)).c_str());
            }
        }
        return nullptr;
    }

    ManualTime time;
    qcm::games::StdRandomSource random{11};
    std::unique_ptr<QWidget> window;
    qcm::games::QCMInteractiveGame* game = nullptr;
    int backs = 0;
};

TEST_F(InteractiveQuizGame, PlayedToTheEnd) {
    auto* combo = find<QComboBox>(game, "module_combo");
    EXPECT_EQ(combo->currentText(), u8("Tous les modules"));
    EXPECT_EQ(combo->itemText(1), QString::fromStdString(bank().modules()[0].first));
    EXPECT_EQ(find<QComboBox>(game, "count_combo")->currentText(), u8("10"));
    expect_inside(window.get(), {"score_label", "timer_label", "back_btn", "module_combo",
                                 "count_combo", "start_btn"});

    start(1, QStringLiteral("5"));
    const std::size_t drawn = game->state().questions.size();
    ASSERT_EQ(drawn, std::min<std::size_t>(5, bank().modules()[0].second->size()));
    EXPECT_EQ(text_of(game, "progress_label"), QStringLiteral("Question 1/%1").arg(drawn));
    EXPECT_EQ(text_of(game, "timer_label"), u8("2:30"));
    expect_inside(window.get(),
                  {"progress_label", "progress_bar", "question_label", "option_btn_0"});
    EXPECT_TRUE(find<QPushButton>(game, "option_btn_0")->accessibleName().startsWith(u8("A) ")));
    EXPECT_EQ(text_of(game, "option_text_0"),
              find<QPushButton>(game, "option_btn_0")->accessibleName());

    for (std::size_t i = 0; i < drawn; ++i) {
        QPushButton* right = option(true);
        QPushButton* wrong = option(false);
        ASSERT_NE(right, nullptr);
        QTest::mouseClick(right, Qt::LeftButton);
        // The old buttons stay for the pause; a second click there counts for nothing.
        if (wrong != nullptr) {
            QTest::mouseClick(wrong, Qt::LeftButton);
        }
        QTest::mouseClick(right, Qt::LeftButton);
        EXPECT_EQ(text_of(game, "score_label"), QString::number(100 * (i + 1)));
        time.advance(200ms);
        settle();
    }
    EXPECT_TRUE(find(game, "end_screen")->isVisible());
    EXPECT_EQ(text_of(game, "verdict_label"), u8("🏆 PARFAIT\u00a0!"));
    EXPECT_EQ(text_color(find(game, "verdict_label")), u8("#27ae60"));
    EXPECT_EQ(text_of(game, "final_score_label"),
              QStringLiteral("Score\u00a0: %1").arg(100 * drawn));
    EXPECT_EQ(text_of(game, "correct_label"),
              QStringLiteral("%1/%1 réponses correctes").arg(drawn));
    EXPECT_EQ(text_of(game, "time_label"),
              QStringLiteral("Temps\u00a0: 0:%1").arg(drawn * 200 / 1000, 2, 10, QLatin1Char('0')));
    EXPECT_EQ(time.pending(), 0u) << "the countdown stopped";
    expect_inside(window.get(), {"verdict_label", "final_score_label", "correct_label",
                                 "time_label", "replay_btn", "end_back_btn"});
    EXPECT_EQ(text_of(game, "score_label"), QString::number(100 * drawn));

    QTest::mouseClick(find<QPushButton>(game, "replay_btn"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(find(game, "start_screen")->isVisible());
    EXPECT_EQ(text_of(game, "score_label"), u8("0"));
    EXPECT_EQ(text_of(game, "timer_label"), u8("5:00"));
    EXPECT_EQ(text_color(find(game, "timer_label")), u8("#2c3e50"));
    EXPECT_EQ(find<QComboBox>(game, "module_combo")->currentText(), u8("Tous les modules"));
    EXPECT_EQ(find<QComboBox>(game, "count_combo")->currentText(), u8("10"));
}

TEST_F(InteractiveQuizGame, PlayedToTheCountdownsEnd) {
    start(0, QStringLiteral("5"));
    ASSERT_EQ(game->state().questions.size(), 5u);
    QTest::mouseClick(option(true), Qt::LeftButton);
    time.advance(200ms);
    QTest::mouseClick(option(false), Qt::LeftButton);
    time.advance(200ms);
    settle();
    EXPECT_EQ(text_of(game, "progress_label"), u8("Question 3/5"));

    time.advance(119s);  // 119.4 s since the start
    EXPECT_EQ(text_of(game, "timer_label"), u8("0:31"));
    time.advance(600ms);
    EXPECT_EQ(text_of(game, "timer_label"), u8("0:30"));
    EXPECT_EQ(text_color(find(game, "timer_label")), u8("#2c3e50"));
    time.advance(1s);
    EXPECT_EQ(text_of(game, "timer_label"), u8("0:29"));
    EXPECT_EQ(text_color(find(game, "timer_label")), u8("#e74c3c"));
    time.advance(30s);
    settle();
    EXPECT_EQ(text_of(game, "timer_label"), u8("0:00"));
    EXPECT_TRUE(find(game, "end_screen")->isVisible()) << "ended mid-question";
    EXPECT_EQ(text_of(game, "correct_label"), u8("1/5 réponses correctes"));
    EXPECT_EQ(text_of(game, "final_score_label"), u8("Score\u00a0: 100"));
    EXPECT_EQ(text_of(game, "verdict_label"), u8("💪 CONTINUEZ\u00a0!"));
    EXPECT_EQ(text_of(game, "time_label"), u8("Temps\u00a0: 2:30"));
    EXPECT_EQ(time.pending(), 0u);

    QTest::mouseClick(find<QPushButton>(game, "end_back_btn"), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
}

TEST_F(InteractiveQuizGame, ClosingMidGameStopsItsTimers) {
    start(0, QStringLiteral("5"));
    QTest::mouseClick(option(true), Qt::LeftButton);
    EXPECT_EQ(time.pending(), 2u) << "the next tick and the pause";
    window.reset();  // as the back action does, during the pause
    settle();
    EXPECT_EQ(time.pending(), 0u);
    time.advance(5s);  // nothing left to call into the closed view
}

TEST_F(InteractiveQuizGame, WithoutBankTheDefaultQuestionsAreAsked) {
    qcm::games::QCMInteractiveGame lone(nullptr, {}, nullptr, {&time, &time, &random});
    lone.resize(1200, 800);
    lone.show();
    settle();
    EXPECT_EQ(find<QComboBox>(&lone, "module_combo")->count(), 1);
    EXPECT_EQ(lone.findChild<QPushButton*>(QStringLiteral("back_btn")), nullptr);
    find<QComboBox>(&lone, "count_combo")->setCurrentText(QStringLiteral("20"));
    QTest::mouseClick(find<QPushButton>(&lone, "start_btn"), Qt::LeftButton);
    settle();
    EXPECT_EQ(text_of(&lone, "progress_label"), u8("Question 1/3"));
    EXPECT_EQ(text_of(&lone, "timer_label"), u8("10:00"));
}

class FlashcardsGameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(1200, 800);
        game = new qcm::games::FlashcardsGame(window.get(), [this] { ++backs; }, &bank(),
                                              {nullptr, nullptr, &random});
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(game);
        window->show();
        settle();
    }
    void TearDown() override {
        window.reset();
        settle();
    }
    void click(const char* name) {
        QTest::mouseClick(find<QPushButton>(game, name), Qt::LeftButton);
        settle();
    }

    qcm::games::StdRandomSource random{5};
    std::unique_ptr<QWidget> window;
    qcm::games::FlashcardsGame* game = nullptr;
    int backs = 0;
};

TEST_F(FlashcardsGameTest, APassEndsWithTheSummaryAndAReviewPass) {
    EXPECT_EQ(text_of(game, "progress_label"), u8("Carte 1/20"));
    EXPECT_EQ(text_of(game, "side_label"), u8("QUESTION"));
    EXPECT_EQ(text_of(game, "known_label"), u8("0"));
    EXPECT_EQ(text_of(game, "unknown_label"), u8("0"));
    EXPECT_EQ(text_of(game, "card_text"),
              QString::fromStdString(game->state().shuffled_cards[0].question));
    expect_inside(window.get(),
                  {"known_label", "unknown_label", "back_btn", "progress_label", "progress_bar",
                   "card_frame", "unknown_btn", "flip_btn", "known_btn", "reset_btn", "side_label",
                   "card_text", "hint_label"});
    const QRect area = find(game, "card_area")->geometry();
    const QRect card = find(game, "card_frame")->geometry();
    EXPECT_NEAR(card.width(), area.width() * 0.7, 1.0);
    EXPECT_NEAR(card.height(), area.height() * 0.6, 1.0);

    // A click on the card turns it over, the button too.
    QTest::mouseClick(find(game, "card_frame"), Qt::LeftButton);
    settle();
    EXPECT_EQ(text_of(game, "side_label"), u8("RÉPONSE"));
    EXPECT_EQ(text_of(game, "card_text"),
              QString::fromStdString(game->state().shuffled_cards[0].answer));
    EXPECT_TRUE(text_of(game, "category_label").startsWith(u8("Catégorie\u00a0: ")));
    click("flip_btn");
    EXPECT_EQ(text_of(game, "side_label"), u8("QUESTION"));

    for (int i = 0; i < 20; ++i) {
        click(i < 15 ? "known_btn" : "unknown_btn");
    }
    EXPECT_EQ(text_of(game, "summary_verdict"), u8("🌟 TRÈS BIEN\u00a0!"));
    EXPECT_EQ(text_of(game, "summary_count"), u8("15/20 cartes maîtrisées"));
    EXPECT_EQ(text_of(game, "summary_percent"), u8("75% de réussite"));
    EXPECT_EQ(text_of(game, "review_label"), u8("💡 5 carte(s) à réviser"));
    EXPECT_EQ(text_of(game, "progress_label"), u8("Carte 20/20"));
    EXPECT_EQ(text_of(game, "known_label"), u8("15"));
    EXPECT_EQ(text_of(game, "unknown_label"), u8("5"));
    expect_inside(window.get(),
                  {"summary_verdict", "summary_percent", "review_band", "review_btn"});

    // On the summary the card buttons mark nothing and the summary stays.
    click("known_btn");
    click("unknown_btn");
    click("flip_btn");
    EXPECT_EQ(text_of(game, "known_label"), u8("15"));
    EXPECT_EQ(text_of(game, "unknown_label"), u8("5"));
    EXPECT_NE(game->findChild<QLabel*>(QStringLiteral("summary_verdict")), nullptr);

    click("review_btn");
    EXPECT_EQ(text_of(game, "progress_label"), u8("Carte 1/5"));
    EXPECT_EQ(text_of(game, "known_label"), u8("0"));
    EXPECT_EQ(text_of(game, "unknown_label"), u8("0"));
    for (int i = 0; i < 5; ++i) {
        click(i < 1 ? "known_btn" : "unknown_btn");
    }
    EXPECT_EQ(text_of(game, "summary_count"), u8("1/5 cartes maîtrisées"));
    EXPECT_EQ(text_of(game, "summary_percent"), u8("20% de réussite"));
    EXPECT_EQ(text_of(game, "summary_verdict"), u8("💪 CONTINUEZ\u00a0!"));

    click("review_btn");
    for (int i = 0; i < 4; ++i) {
        click("known_btn");
    }
    EXPECT_EQ(text_of(game, "summary_verdict"), u8("🏆 PARFAIT\u00a0!"));
    EXPECT_EQ(game->findChild<QWidget*>(QStringLiteral("review_band")), nullptr);

    click("reset_btn");
    EXPECT_EQ(text_of(game, "progress_label"), u8("Carte 1/20"));
    EXPECT_EQ(text_of(game, "known_label"), u8("0"));
    click("back_btn");
    EXPECT_EQ(backs, 1);
}

}  // namespace
