// The training window on a small screen with a real window manager: the whole frame, title bar
// included, inside the screen's available area, and every control of the quiz tab reachable.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "gui_fixture.h"
#include "training/quiz_engine.h"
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

// The pixels where the screen differs from what the window draws afresh, the clock left out
// (it may tick between the two).
int stale_pixels(QWidget* root, QLabel* clock_label) {
    const QImage screen =
        root->screen()->grabWindow(root->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage drawn = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != drawn.size())
        return -1;
    const QRect clock(clock_label->mapTo(root, QPoint()), clock_label->size());
    int differing = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x)
            differing += !clock.contains(x, y) && screen.pixel(x, y) != drawn.pixel(x, y);
    }
    return differing;
}

// What the screen shows as questions with a figure, without one and with a missing one follow
// each other, and as the tabs are chosen, is what the window draws afresh: nothing left
// unpainted.
TEST_F(TrainingWindowTest, TheScreenFollowsTheFigureAsTheQuestionsAndTabsChange) {
    open(figure_bank(), QSize());
    ASSERT_TRUE(wait_until_framed(root.get()));
    choose("Module 03");
    click("normal_btn");
    for (const std::size_t index : {0u, 4u, 1u, 2u, 0u}) {
        engine().jump_to_question(index);
        QTest::qWait(200);
        EXPECT_EQ(stale_pixels(root.get(), label("timer_label")), 0) << "question " << index;
    }
    for (const int tab : {1, 2, 3, 4, 0}) {
        tabview()->setCurrentIndex(tab);
        QTest::qWait(200);
        EXPECT_EQ(stale_pixels(root.get(), label("timer_label")), 0) << "tab " << tab;
    }
}

}  // namespace
