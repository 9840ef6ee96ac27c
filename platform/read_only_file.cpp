#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_status.h"

namespace qcm::platform {

ReadOnlyFile::ReadOnlyFile(const std::string& path, std::error_code& error) {
    error.clear();
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0)
        error.assign(errno, std::system_category());
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileStatus ReadOnlyFile::status(std::error_code& error) const {
    return status_of(fd_, error);
}

std::size_t ReadOnlyFile::read(char* buffer, std::size_t size, std::error_code& error) {
    error.clear();
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            error.assign(errno, std::system_category());
            return 0;
        }
    }
}

}  // namespace qcm::platform
