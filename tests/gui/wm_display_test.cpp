// The window-manager display itself: a window gets a real frame with a title bar, and the frame
// is what the fit checks read.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "wm_display.h"

namespace qcm::testing {
namespace {

TEST(WindowManagerDisplay, AWindowIsFramedWithATitleBarOnTheSmallScreen) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(screen.size(), QSize(1366, 768));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Cadre"));
    window.resize(600, 400);
    window.show();
    ASSERT_TRUE(wait_until_framed(&window));
    const QRect frame = frame_of(&window);
    EXPECT_GT(frame.height() - window.height(), 10);  // a title bar
    expect_frame_fits(&window);

    // A window taller than the screen: the frame reading shows it does not fit.
    QWidget tall;
    tall.setWindowTitle(QStringLiteral("Trop haute"));
    tall.setMinimumSize(800, 900);
    tall.show();
    ASSERT_TRUE(wait_until_framed(&tall));
    EXPECT_FALSE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame_of(&tall)));
}

}  // namespace
}  // namespace qcm::testing
