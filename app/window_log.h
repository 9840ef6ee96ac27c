#pragma once

class QApplication;

namespace qcm {

// For tests of an installed copy, which cannot look inside the process: when the environment
// variable QCM_ORVEL_WINDOW_LOG names a file, every top-level window shown appends a line
// "<class>\t<title>" to it. For measuring the start from outside: when QCM_ORVEL_PAINT_LOG names
// a file, the same line is appended once a top-level window has been painted for the first time.
// Does nothing otherwise.
void install_window_log(QApplication& app);

}  // namespace qcm
