// The games tab of the training window: its cards from the catalogue, and each card opening
// its game over the window, over a real qcm-backend.
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "games/catalogue.h"
#include "gui_support.h"
#include "qt_environment.h"
#include "support/backend_process.h"
#include "training/training_window.h"
#include "ui/appearance.h"
#include "ui/scripted_dialogs.h"
#include "ui/style.h"

namespace {

using qcm::games::GameEntry;
using qcm::games::GameId;
using BoxKind = qcm::ui::ScriptedDialogs::Kind;
using qcm::testing::settle;
using qcm::testing::u8;

qcm::testing::BackendProcess& backend() {
    static qcm::testing::BackendProcess process;
    return process;
}

QWidget* game_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("game_window") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

int game_windows() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += widget->objectName() == QLatin1String("game_window") && widget->isVisible();
    }
    return count;
}

class GamesTabTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qcm::testing::point_at(backend());
        qcm::ui::Appearance::instance().set_mode(qcm::ui::Mode::dark);
        root = std::make_unique<QWidget>();
        // A small screen: the window opens at its minimum size.
        window = new qcm::QCMAdvanced(root.get(), nullptr, std::nullopt,
                                      qcm::TrainingWindowOptions{QSize(1280, 900)});
        window->select_tab(qcm::TrainingTab::games);
        root->show();
        settle();
    }
    void TearDown() override {
        root.reset();
        settle();
    }

    template <class W = QWidget>
    W* child(const QString& name) {
        W* found = root->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QPushButton* play(std::size_t i) {
        return child<QPushButton>(QStringLiteral("game_play_btn_%1").arg(i));
    }

    qcm::testing::WorkingDir work_;
    std::unique_ptr<QWidget> root;
    qcm::QCMAdvanced* window = nullptr;
};

TEST_F(GamesTabTest, SixCardsInThreeRowsOfTwoWithTheirTextsAndColours) {
    EXPECT_EQ(root->size(), qcm::training_window_minimum);
    EXPECT_EQ(child<QLabel>(QStringLiteral("games_title"))->text(), u8("🎮 Jeux d'Apprentissage"));
    const auto& games = qcm::games::game_catalogue();
    ASSERT_EQ(games.size(), 6u);
    const char* const ids[] = {"drone-categories", "image-labeling", "qcm-interactive",
                               "regulatory-zones", "flashcards",     "weather-conditions"};
    QWidget* content = child(QStringLiteral("games_grid"));
    for (std::size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(i);
        const GameEntry& game = games[i];
        EXPECT_EQ(game.name, u8(ids[i]));
        EXPECT_EQ(&qcm::games::game_entry(game.id), &game);
        EXPECT_EQ(qcm::games::find_game(game.name), &game);
        QFrame* card = child<QFrame>(QStringLiteral("game_card_%1").arg(i));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(child<QLabel>(QStringLiteral("game_title_%1").arg(i))->text(), game.title);
        EXPECT_EQ(child<QLabel>(QStringLiteral("game_level_%1").arg(i))->text(), game.level);
        EXPECT_EQ(child<QLabel>(QStringLiteral("game_number_%1").arg(i))->text(),
                  QStringLiteral("🎮 Jeu %1/6").arg(i + 1));
        QLabel* description = child<QLabel>(QStringLiteral("game_description_%1").arg(i));
        EXPECT_EQ(description->text(), game.description);
        EXPECT_GE(description->height(), description->heightForWidth(description->width()))
            << "the description is cut";
        EXPECT_EQ(play(i)->text(), u8("▶ Jouer maintenant"));
        EXPECT_EQ(qcm::ui::look_of(card)->border->dark, game.color);
        EXPECT_EQ(qcm::ui::look_of(play(i))->fill->dark, game.color);
        EXPECT_EQ(qcm::ui::look_of(play(i))->hover.dark, game.hover_color);

        // Row i div 2, column i mod 2, inside the grid and clear of its neighbours.
        const QRect box(card->mapTo(content, QPoint(0, 0)), card->size());
        EXPECT_TRUE(content->rect().contains(box));
        if (i % 2 == 1) {
            QFrame* left = child<QFrame>(QStringLiteral("game_card_%1").arg(i - 1));
            EXPECT_EQ(left->y(), card->y());
            EXPECT_LT(left->geometry().right(), card->x());
            EXPECT_EQ(left->width(), card->width());
        }
        if (i >= 2) {
            QFrame* above = child<QFrame>(QStringLiteral("game_card_%1").arg(i - 2));
            EXPECT_LT(above->mapTo(content, QPoint(0, above->height())).y(), box.y());
        }
    }
    EXPECT_EQ(games[0].color, u8("#3498db"));
    EXPECT_EQ(games[5].color, games[0].color);
    EXPECT_EQ(games[5].hover_color, u8("#2980b9"));
    const char* const hovers[] = {"#2980b9", "#8e44ad", "#c0392b", "#e67e22", "#138d75", "#2980b9"};
    for (std::size_t i = 0; i < games.size(); ++i) {
        EXPECT_EQ(games[i].hover_color, u8(hovers[i]));
    }
    EXPECT_EQ(qcm::games::hover_color(u8("#123456")), u8("#123456"));
    qcm::testing::expect_no_break_before_high_punctuation(child(QStringLiteral("tab_games")));
}

TEST_F(GamesTabTest, EveryCardOpensItsGameOverTheWindowOrSaysWhyNot) {
    const auto& games = qcm::games::game_catalogue();
    for (std::size_t i = 0; i < games.size(); ++i) {
        const GameEntry& game = games[i];
        SCOPED_TRACE(game.name.toStdString());
        qcm::ui::ScopedScriptedDialogs dialogs;
        QTest::mouseClick(play(i), Qt::LeftButton);
        settle();
        QPointer<QWidget> opened = game_window();
        if (!game.factory) {
            EXPECT_TRUE(opened.isNull()) << "no window is left behind";
            ASSERT_EQ(dialogs->boxes().size(), 1u);
            EXPECT_EQ(dialogs->last()->kind, BoxKind::error);
            EXPECT_EQ(dialogs->last()->title, u8("Erreur"));
            EXPECT_EQ(dialogs->last()->text,
                      u8("Impossible de lancer le jeu:\njeu pas encore disponible"));
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            continue;
        }
        ASSERT_FALSE(opened.isNull());
        EXPECT_TRUE(dialogs->boxes().empty());
        EXPECT_EQ(opened->windowTitle(), game.window_title);
        // Never larger than the screen, frame included.
        const QRect available = opened->screen()->availableGeometry();
        const QSize decorations = opened->frameGeometry().size() - opened->size();
        EXPECT_EQ(opened->size(), game.window_size.boundedTo(available.size() - decorations));
        EXPECT_TRUE(available.contains(opened->frameGeometry()));
        EXPECT_EQ(opened->parentWidget(), root.get());
        EXPECT_EQ(opened->windowHandle()->transientParent(), root->windowHandle());
        EXPECT_EQ(QApplication::activeModalWidget(), opened.data());
        if (game.id == GameId::qcm_interactive) {
            auto* combo = opened->findChild<QComboBox*>(QStringLiteral("module_combo"));
            ASSERT_NE(combo, nullptr);
            ASSERT_EQ(combo->count(), static_cast<int>(window->modules().size()) + 1);
            EXPECT_EQ(combo->itemText(1),
                      QString::fromStdString(window->modules().modules()[0].first));
        }
        // The grab: a click on the training window, through the window system as a user's
        // would come, reaches none of its cards meanwhile.
        QPushButton* other = play((i + 1) % games.size());
        QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {},
                          other->mapTo(root.get(), other->rect().center()));
        settle();
        EXPECT_EQ(game_windows(), 1);
        EXPECT_TRUE(dialogs->boxes().empty()) << "the click reached the training window";

        QTest::mouseClick(opened->findChild<QPushButton*>(QStringLiteral("back_btn")),
                          Qt::LeftButton);
        settle();
        EXPECT_TRUE(opened.isNull());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

        // Again, closed by the window's own control this time.
        QTest::mouseClick(play(i), Qt::LeftButton);
        settle();
        opened = game_window();
        ASSERT_FALSE(opened.isNull());
        opened->close();
        settle();
        EXPECT_TRUE(opened.isNull());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST_F(GamesTabTest, TheNextLaunchStartsAfresh) {
    window->launch_flashcards();
    settle();
    QPointer<QWidget> first = game_window();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->windowTitle(), u8("Flashcards"));
    QTest::mouseClick(first->findChild<QPushButton*>(QStringLiteral("known_btn")), Qt::LeftButton);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("known_label"))->text(), u8("1"));
    first->close();
    settle();
    window->launch_flashcards();
    settle();
    QWidget* second = game_window();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("known_label"))->text(), u8("0"));
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("progress_label"))->text(),
              u8("Carte 1/20"));
    second->close();
    settle();
}

// The training window's six launchers, each opening its own game over it.
TEST_F(GamesTabTest, EachLauncherOpensItsOwnGame) {
    using Launcher = void (qcm::QCMAdvanced::*)();
    const std::pair<Launcher, GameId> launchers[] = {
        {&qcm::QCMAdvanced::launch_drone_categories, GameId::drone_categories},
        {&qcm::QCMAdvanced::launch_image_labeling, GameId::image_labeling},
        {&qcm::QCMAdvanced::launch_qcm_interactive, GameId::qcm_interactive},
        {&qcm::QCMAdvanced::launch_regulatory_zones, GameId::regulatory_zones},
        {&qcm::QCMAdvanced::launch_flashcards, GameId::flashcards},
        {&qcm::QCMAdvanced::launch_weather_conditions, GameId::weather_conditions},
    };
    ASSERT_EQ(std::size(launchers), qcm::games::game_catalogue().size());
    for (const auto& [launch, id] : launchers) {
        const GameEntry& game = qcm::games::game_entry(id);
        SCOPED_TRACE(game.name.toStdString());
        EXPECT_EQ(game.id, id);
        (window->*launch)();
        settle();
        QPointer<QWidget> opened = game_window();
        ASSERT_FALSE(opened.isNull());
        EXPECT_EQ(game_windows(), 1);
        EXPECT_EQ(opened->windowTitle(), game.window_title);
        EXPECT_EQ(opened->parentWidget(), root.get());
        opened->close();
        settle();
        EXPECT_TRUE(opened.isNull());
    }
}

}  // namespace
