// The exam tab on a real 1366 x 768 screen with a window manager, and an exam that survives its
// program being killed: `qcm-orvel --training` runs as a child on the display, is driven by
// real clicks and keys (xdotool), gets SIGKILL in the middle of the exam, and the next start
// offers the attempt with its answers and the time that was left.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "data/json.h"
#include "gui_fixture.h"
#include "training/exam_tab.h"
#include "training/training_window.h"
#include "ui/widgets.h"
#include "wm_display.h"

namespace qcm::testing {
namespace {

namespace fs = std::filesystem;

std::string real_bank() {
    return std::string(QCM_REPO_DIR) + "/bank";
}

// The first line a command prints, without its end of line.
std::string output_of(const std::string& command) {
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr)
        return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    ::pclose(out);
    std::string text = read ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

bool wait_for(const std::function<bool()>& condition, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

// The draft the child keeps, when it can be read.
std::optional<Json> draft_in(const fs::path& folder) {
    std::ifstream in(folder / "qcm_exam_in_progress.json");
    if (!in)
        return std::nullopt;
    const Json draft = Json::parse(in, nullptr, false);
    return draft.is_discarded() ? std::nullopt : std::optional<Json>(draft);
}

class ExamOnTheSmallScreen : public TrainingWindowTest {
  protected:
    // The training window as the entry opens it: sized for the real screen, framed.
    void open_on_screen() {
        point_at(backend_for(real_bank()));
        root = std::make_unique<QWidget>();
        window = new QCMAdvanced(root.get());
        ASSERT_TRUE(wait_until_framed(root.get()));
        settle();
    }
    QPoint centre_in_window(QWidget* widget) {
        return widget->mapTo(root.get(), widget->rect().center());
    }
};

TEST_F(ExamOnTheSmallScreen, TheTabFitsAndEveryControlIsReachable) {
    open_on_screen();
    expect_frame_fits(root.get());
    window->select_tab(TrainingTab::exam);
    click("start_cats");
    ASSERT_TRUE(window->exam_tab().exam_running());
    settle();
    expect_frame_fits(root.get());
    // The window is shorter than its minimum here: its content scrolls, and each control of the
    // exam comes into view whole.
    auto* area = child<ui::ScrollFrame>(u8("window_area"));
    for (const char* name : {"exam_question_label", "exam_option_3", "exam_next_btn",
                             "exam_clock_label", "exam_navigator", "exam_finish_btn"}) {
        QWidget* widget = child<QWidget>(u8(name));
        ASSERT_NE(widget, nullptr) << name;
        area->ensureWidgetVisible(widget, 0, 0);
        settle();
        const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown)) << name;
    }
    dialogs->queue_answer(true);
    click("exam_finish_btn");
    settle();
    expect_frame_fits(root.get());
}

TEST_F(ExamOnTheSmallScreen, KilledInTheMiddleOfAnExamTheNextStartResumesIt) {
    ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool manque";
    // Where the exam tab and the A2 exam's "Commencer" are in the window, from one laid out
    // the same way on the same screen.
    open_on_screen();
    auto* tabs = child<QTabWidget>(u8("tabview"));
    const QPoint exam_tab = tabs->tabBar()->mapTo(
        root.get(), tabs->tabBar()->tabRect(static_cast<int>(TrainingTab::exam)).center());
    window->select_tab(TrainingTab::exam);
    settle();
    const QPoint start = centre_in_window(child<QPushButton>(u8("start_open-a2")));
    root.reset();
    settle();

    const pid_t child_pid = ::fork();
    ASSERT_GE(child_pid, 0);
    if (child_pid == 0) {
        ::execl(QCM_ORVEL_BIN, QCM_ORVEL_BIN, "--training", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto stop_child = [&] {
        ::kill(child_pid, SIGKILL);
        int status = 0;
        ::waitpid(child_pid, &status, 0);
    };
    std::string id;
    ASSERT_TRUE(wait_for(
        [&] {
            id = output_of(
                "xdotool search --onlyvisible --name 'QCM ORVEL Pro - Formation' "
                "2>/dev/null");
            return !id.empty();
        },
        30000))
        << "the child's window never showed";
    const auto xdotool = [&](const std::string& args) {
        return std::system(("xdotool " + args + " > /dev/null 2>&1").c_str());
    };
    const auto click_at = [&](QPoint at) {
        xdotool("windowactivate --sync " + id);
        xdotool("mousemove --sync --window " + id + " " + std::to_string(at.x()) + " " +
                std::to_string(at.y()));
        xdotool("click 1");
    };
    // Its first frames come a moment after the window maps.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    click_at(exam_tab);
    click_at(start);
    const fs::path folder = work_path();
    ASSERT_TRUE(wait_for([&] { return draft_in(folder).has_value(); }, 10000))
        << "no exam started in the child";

    // The first question answered B, the second C, the third flagged; on the fourth.
    xdotool("windowactivate --sync " + id);
    xdotool("key --delay 80 2 Right c Right f Right");
    std::optional<Json> draft;
    ASSERT_TRUE(wait_for(
        [&] {
            draft = draft_in(folder);
            return draft && (*draft)["current"] == 3 && !(*draft)["items"][1]["chosen"].is_null() &&
                   (*draft)["items"][2]["flagged"] == true;
        },
        10000))
        << (draft ? draft->dump().substr(0, 300) : std::string("no draft"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop_child();
    draft = draft_in(folder);
    ASSERT_TRUE(draft);
    const double used = (*draft)["used_s"].get<double>();
    EXPECT_GT(used, 0.0);
    EXPECT_LT(used, 60.0);

    // Started again in the same folder: the attempt is offered, with its answers and its time.
    dialogs->queue_answer(true);
    open_on_screen();
    ASSERT_FALSE(boxes().empty());
    const auto& offer = boxes().front();
    EXPECT_EQ(offer.title, u8("Examen en cours"));
    EXPECT_TRUE(
        offer.text.startsWith(u8("Un examen blanc n'a pas été terminé : Catégorie "
                                 "Ouverte A2 (BAPD), 2/30 réponses, 59 min")))
        << offer.text.toStdString();
    ASSERT_TRUE(window->exam_tab().exam_running());
    const ExamAttempt& resumed = *window->exam_tab().attempt();
    EXPECT_EQ(resumed.client_id, (*draft)["client_id"].get<std::string>());
    EXPECT_EQ(resumed.current, 3u);
    EXPECT_EQ(chosen_position(resumed.items[0]), 1u);
    EXPECT_EQ(chosen_position(resumed.items[1]), 2u);
    EXPECT_TRUE(resumed.items[2].flagged);
    EXPECT_NEAR(window->exam_tab().used_seconds(), used, 5.0);
}

}  // namespace
}  // namespace qcm::testing
