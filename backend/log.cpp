#include "backend/log.h"

#include <cstdio>
#include <mutex>

namespace qcm::backend {

void log_line(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace qcm::backend
