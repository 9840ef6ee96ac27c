// The training window on a small screen with a real window manager: the whole frame, title bar
// included, inside the screen's available area, and every control of the quiz tab reachable.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "gui_fixture.h"
#include "wm_display.h"

namespace {

using namespace qcm::testing;

TEST_F(TrainingWindowTest, TheWholeFrameFitsTheScreenAndTheContentScrolls) {
    open(sample_bank(), QSize());
    ASSERT_TRUE(wait_until_framed(root.get()));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    SCOPED_TRACE(std::to_string(available.width()) + "x" + std::to_string(available.height()));
    EXPECT_GT(frame_of(root.get()).height() - root->height(), 10);  // a title bar
    expect_frame_fits(root.get());
    EXPECT_LE(root->minimumHeight() + frame_of(root.get()).height() - root->height(),
              available.height());

    // Later work of the window manager (its placement, the end of the stay-on-top) keeps it so.
    QTest::qWait(400);
    expect_frame_fits(root.get());

    // What does not fit scrolls into view.
    choose("Module 01");
    click("normal_btn");
    auto* area = child<QScrollArea>(QStringLiteral("window_area"));
    for (const char* name : {"theme_btn", "module_combo", "restart_btn", "explanation_textbox",
                             "minimap_cells", "validate_btn"}) {
        QWidget* widget = child<QWidget>(u8(name));
        area->ensureWidgetVisible(widget, 0, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(widget->visibleRegion(), QRegion(widget->rect())) << name;
    }
}

}  // namespace
