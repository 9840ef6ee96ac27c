#pragma once

#include <string>

namespace qcm::backend {

// One line on stdout, flushed at once (stdout is usually a file or a pipe).
void log_line(const std::string& line);

}  // namespace qcm::backend
