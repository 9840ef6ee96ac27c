#pragma once

class QApplication;

namespace qcm {

// For tests of an installed copy, which cannot look inside the process: when the environment
// variable QCM_ORVEL_WINDOW_LOG names a file, every top-level window shown appends a line
// "<class>\t<title>" to it. Does nothing otherwise.
void install_window_log(QApplication& app);

}  // namespace qcm
