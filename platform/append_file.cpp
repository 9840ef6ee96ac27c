#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_status.h"

namespace qcm::platform {

AppendFile::AppendFile(const std::string& path, unsigned mode, std::error_code& error) {
    error.clear();
    fd_ = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 static_cast<mode_t>(mode));
    if (fd_ < 0)
        error.assign(errno, std::system_category());
}

AppendFile::~AppendFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

FileStatus AppendFile::status(std::error_code& error) const {
    return status_of(fd_, error);
}

bool AppendFile::read_byte(std::uint64_t offset, char& byte) const {
    return ::pread(fd_, &byte, 1, static_cast<off_t>(offset)) == 1;
}

void AppendFile::write_all(const char* data, std::size_t size, std::error_code& error) {
    platform::write_all(fd_, data, size, error);
}

void AppendFile::sync(std::error_code& error) {
    error.clear();
    if (::fdatasync(fd_) != 0)
        error.assign(errno, std::system_category());
}

void AppendFile::truncate(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) == 0)
        ::fsync(fd_);
}

void AppendFile::close(std::error_code& error) {
    error.clear();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        error.assign(errno, std::system_category());
}

}  // namespace qcm::platform
