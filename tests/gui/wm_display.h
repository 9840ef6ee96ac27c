#pragma once

// A real X display with a window manager, for tests that check how a window's frame (title bar
// included) fits a small screen: Xvfb on a free display number, openbox on it.
#include <sys/types.h>

#include <string>

#include <QRect>

class QWidget;

namespace qcm::testing {

class WindowManagerDisplay {
  public:
    // Starts Xvfb with one screen of width × height and openbox; ok() tells whether both run.
    WindowManagerDisplay(int width, int height);
    ~WindowManagerDisplay();
    WindowManagerDisplay(const WindowManagerDisplay&) = delete;
    WindowManagerDisplay& operator=(const WindowManagerDisplay&) = delete;

    bool ok() const { return ok_; }
    const std::string& name() const { return name_; }  // ":93"
    const std::string& why() const { return why_; }    // what failed, when not ok()

  private:
    void stop();

    std::string name_;
    std::string why_;
    pid_t server_ = -1;
    pid_t manager_ = -1;
    bool ok_ = false;
};

// Waits until the window manager has framed a shown top-level window (its frame is larger than
// its client area and it is mapped), at most `ms` milliseconds; false when it never happens.
bool wait_until_framed(QWidget* window, int ms = 5000);

// The frame, title bar and borders included, in screen coordinates.
QRect frame_of(const QWidget* window);

// Waits until the window's frame lies inside its screen's available area and the window has
// stopped moving and resizing for a moment, at most `ms` milliseconds; false when it never does.
bool wait_until_fits(QWidget* window, int ms = 5000);

// A test failure unless the window's frame lies inside its screen's available area.
void expect_frame_fits(const QWidget* window);

}  // namespace qcm::testing

// The main of a test program run on a WindowManagerDisplay: `--screen=WIDTHxHEIGHT` (1366x768 by
// default) sets the screen, the display is started before the QApplication, on the xcb platform.
int run_on_window_manager_display(int argc, char** argv);
