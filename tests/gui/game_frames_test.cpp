// The game windows on a laptop's screen with a real window manager: each window, its title bar
// and borders included (the frame's extents as openbox sets them), lies inside the screen's
// available area, at its opening size and at its minimum, and every control can be reached.
// Run once per screen size (--screen=WxH).
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "game_controls.h"
#include "games/catalogue.h"
#include "games/game_window.h"
#include "gui_support.h"
#include "support/backend_process.h"
#include "support/temp_dir.h"
#include "training/training_window.h"
#include "ui/scripted_dialogs.h"
#include "wm_display.h"

namespace {

using qcm::games::GameEntry;
using qcm::testing::expect_frame_fits;
using qcm::testing::expect_reachable;
using qcm::testing::frame_of;
using qcm::testing::game_controls;
using qcm::testing::wait_until_fits;
using qcm::testing::wait_until_framed;

QWidget* open_game_window() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("game_window") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Framed, inside the screen, every control within reach; then the same at its minimum, which
// the screen can hold.
void expect_fits_the_screen(QWidget* window, const QStringList& controls) {
    ASSERT_TRUE(wait_until_framed(window));
    const QRect frame = frame_of(window);
    EXPECT_GT(frame.height() - window->height(), 10) << "a title bar";
    ASSERT_TRUE(wait_until_fits(window)) << "the frame never came inside the screen";
    expect_frame_fits(window);
    expect_reachable(window, controls);

    const QSize decorations = frame_of(window).size() - window->size();
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(QRect(QPoint(0, 0), available.size())
                    .contains(QRect(QPoint(0, 0), window->minimumSize() + decorations)))
        << "a minimum of " << window->minimumWidth() << "x" << window->minimumHeight();
    window->resize(window->minimumSize());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == window->minimumSize(); }, 3000));
    ASSERT_TRUE(wait_until_fits(window));
    expect_frame_fits(window);
    expect_reachable(window, controls);
}

TEST(GameFrames, EachGamesOwnEntryFitsTheScreenCentred) {
    for (const GameEntry& game : qcm::games::game_catalogue()) {
        SCOPED_TRACE(game.name.toStdString());
        std::unique_ptr<QWidget> window = qcm::games::open_game_entry(game);
        window->show();
        ASSERT_TRUE(wait_until_framed(window.get()));
        ASSERT_TRUE(wait_until_fits(window.get()));
        // Centred on the available area, frame included.
        const QRect frame = frame_of(window.get());
        const QRect available = window->screen()->availableGeometry();
        EXPECT_LE(std::abs((frame.left() - available.left()) - (available.right() - frame.right())),
                  1);
        EXPECT_LE(std::abs((frame.top() - available.top()) - (available.bottom() - frame.bottom())),
                  1);
        expect_fits_the_screen(window.get(), game_controls(game.id, false));
    }
}

TEST(GameFrames, EachLauncherOfTheGamesTabOpensAWindowThatFitsTheScreen) {
    qcm::testing::BackendProcess backend;
    qcm::testing::point_at(backend);
    qcm::testing::WorkingDir work;
    qcm::ui::ScopedScriptedDialogs dialogs;
    auto root = std::make_unique<QWidget>();
    auto* training = new qcm::QCMAdvanced(root.get(), nullptr, std::nullopt);
    training->select_tab(qcm::TrainingTab::games);
    ASSERT_TRUE(wait_until_framed(root.get()));
    const auto& games = qcm::games::game_catalogue();
    for (std::size_t i = 0; i < games.size(); ++i) {
        SCOPED_TRACE(games[i].name.toStdString());
        auto* play = root->findChild<QPushButton*>(QStringLiteral("game_play_btn_%1").arg(i));
        ASSERT_NE(play, nullptr);
        QTest::mouseClick(play, Qt::LeftButton);
        QPointer<QWidget> window = open_game_window();
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(window->windowTitle(), games[i].window_title);
        expect_fits_the_screen(window, game_controls(games[i].id, true));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("back_btn")),
                          Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 3000));
    }
    EXPECT_TRUE(dialogs->boxes().empty());
}

}  // namespace
