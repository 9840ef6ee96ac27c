#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace qcm::platform {

FolderLock::FolderLock(const std::string& folder, std::chrono::milliseconds patience) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::chrono::steady_clock::duration pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            break;  // a folder that cannot be locked guards nothing
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            busy_ = true;
            break;
        }
        std::this_thread::sleep_for(std::min(pause, deadline - now));
        pause =
            std::min<std::chrono::steady_clock::duration>(pause * 2, std::chrono::milliseconds(50));
    }
    ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);  // releases the lock
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(other.fd_), busy_(other.busy_) {
    other.fd_ = -1;
}

}  // namespace qcm::platform
