// The main of a test program that runs on its own X display with a window manager.
#include "wm_display.h"

int main(int argc, char** argv) {
    return run_on_window_manager_display(argc, argv);
}
