#include "platform/file_status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_status.h"

namespace qcm::platform {

FileStatus status_from(const struct stat& info) {
    FileStatus status;
    if (S_ISREG(info.st_mode))
        status.kind = FileKind::regular;
    else if (S_ISDIR(info.st_mode))
        status.kind = FileKind::folder;
    else if (S_ISLNK(info.st_mode))
        status.kind = FileKind::symbolic_link;
    else
        status.kind = FileKind::other;
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.identity = FileIdentity{static_cast<std::uint64_t>(info.st_ino), status.size,
                                   static_cast<std::int64_t>(info.st_mtim.tv_sec),
                                   static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    return status;
}

FileStatus status_of(int fd, std::error_code& error) {
    error.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error.assign(errno, std::system_category());
        return {};
    }
    return status_from(info);
}

void write_all(int fd, const char* data, std::size_t size, std::error_code& error) {
    error.clear();
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error.assign(n < 0 ? errno : EIO, std::system_category());
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

FileStatus file_status(const std::string& path, Links links, std::error_code& error) {
    error.clear();
    struct stat info {};
    const int result =
        links == Links::follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (result != 0) {
        if (errno != ENOENT)
            error.assign(errno, std::system_category());
        return {};
    }
    return status_from(info);
}

std::optional<std::string> link_target(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return std::nullopt;
    std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0)
        return std::nullopt;
    link.resize(static_cast<std::size_t>(n));
    return link;
}

}  // namespace qcm::platform
