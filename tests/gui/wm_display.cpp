#include "wm_display.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "ui/appearance.h"

namespace qcm::testing {
namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::string& display) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!display.empty())
            ::setenv("DISPLAY", display.c_str(), 1);
        // Their chatter is not the test's.
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

bool still_running(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

// The window manager announces itself on the root window; xprop reads it.
bool manager_ready(const std::string& display) {
    const std::string command =
        "DISPLAY=" + display + " xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr)
        return false;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    ::pclose(out);
    return read && std::strstr(line, "window id") != nullptr;
}

bool wait_for(const std::function<bool()>& condition, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

}  // namespace

WindowManagerDisplay::WindowManagerDisplay(int width, int height) {
    // Xvfb chooses a free display number itself and writes it to a pipe, so that test programs
    // started at the same moment never share one.
    int fds[2];
    if (::pipe(fds) != 0) {
        why_ = "pipe impossible";
        return;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"},
        {});
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty() || !still_running(server_)) {
        why_ = "Xvfb ne démarre pas";
        stop();
        return;
    }
    name_ = ":" + number;
    manager_ = spawn({"openbox", "--sm-disable"}, name_);
    if (!wait_for([&] { return manager_ready(name_) || !still_running(manager_); }, 10000) ||
        !still_running(manager_)) {
        why_ = "openbox ne démarre pas sur " + name_;
        stop();
        return;
    }
    ok_ = true;
}

WindowManagerDisplay::~WindowManagerDisplay() {
    stop();
}

void WindowManagerDisplay::stop() {
    for (pid_t* pid : {&manager_, &server_}) {
        if (*pid > 0) {
            ::kill(*pid, SIGTERM);
            int status = 0;
            ::waitpid(*pid, &status, 0);
            *pid = -1;
        }
    }
}

bool wait_until_framed(QWidget* window, int ms) {
    if (!QTest::qWaitForWindowExposed(window, ms)) {
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // The extents arrive after the map; give the window manager time to place the window too.
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QRect frame = window->frameGeometry();
        if (frame.height() > window->geometry().height()) {
            QTest::qWait(100);
            return true;
        }
        QTest::qWait(20);
    }
    return false;
}

QRect frame_of(const QWidget* window) {
    return window->frameGeometry();
}

bool wait_until_fits(QWidget* window, int ms) {
    QElapsedTimer clock;
    clock.start();
    QRect last;
    int steady = 0;
    while (clock.elapsed() < ms) {
        QTest::qWait(50);
        const QRect frame = frame_of(window);
        const bool inside = window->screen()->availableGeometry().contains(frame);
        steady = inside && frame == last ? steady + 1 : 0;
        last = frame;
        if (steady >= 4) {
            return true;
        }
    }
    return false;
}

void expect_frame_fits(const QWidget* window) {
    const QRect frame = frame_of(window);
    const QRect available = window->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(frame))
        << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
        << frame.height() << " outside the available area " << available.x() << "," << available.y()
        << " " << available.width() << "x" << available.height();
}

}  // namespace qcm::testing

int run_on_window_manager_display(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    int width = 1366;
    int height = 768;
    for (int i = 1; i < argc; ++i) {
        if (std::sscanf(argv[i], "--screen=%dx%d", &width, &height) == 2)
            continue;
    }
    qcm::testing::WindowManagerDisplay display(width, height);
    if (!display.ok()) {
        std::fprintf(stderr, "%s\n", display.why().c_str());
        return 1;
    }
    ::setenv("DISPLAY", display.name().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QApplication app(argc, argv);
    qcm::ui::setup_toolkit(app);
    // The window manager announces itself a moment before it manages windows: a probe window,
    // mapped again until it is framed, tells when it does.
    bool managed = false;
    for (int attempt = 0; attempt < 10 && !managed; ++attempt) {
        QWidget probe;
        probe.resize(100, 100);
        probe.show();
        managed = qcm::testing::wait_until_framed(&probe, 2000);
    }
    if (!managed) {
        std::fprintf(stderr, "openbox ne gère pas les fenêtres sur %s\n", display.name().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
