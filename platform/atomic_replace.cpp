#include "platform/atomic_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/posix_status.h"

namespace qcm::platform {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

TempFile::TempFile(const std::string& target, unsigned mode, std::error_code& error)
    : target_(target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    error.clear();
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = target + ".tmp-";
        for (std::size_t i = 0; i < temp_name_letters; ++i)
            path_ += letters[random() % (sizeof letters - 1)];
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     static_cast<mode_t>(mode));
        if (fd_ >= 0)
            return;
        if (errno != EEXIST)
            break;
    }
    error = last_error();
    path_.clear();
}

TempFile::~TempFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!placed_ && !path_.empty())
        ::unlink(path_.c_str());
}

void TempFile::write_all(const char* data, std::size_t size, std::error_code& error) {
    platform::write_all(fd_, data, size, error);
}

void TempFile::set_mode(unsigned mode, std::error_code& error) {
    error.clear();
    if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0)
        error = last_error();
}

void TempFile::start_writeback(std::size_t offset, std::size_t size) {
#if defined(__linux__)
    ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(size),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)offset;
    (void)size;
#endif
}

void TempFile::sync(std::error_code& error) {
    error.clear();
    if (::fsync(fd_) != 0)
        error = last_error();
}

std::optional<FileIdentity> TempFile::close(std::error_code& error) {
    error.clear();
    std::optional<FileIdentity> identity;
    struct stat info {};
    if (::fstat(fd_, &info) == 0)
        identity = status_from(info).identity;
    const int closing = fd_;
    fd_ = -1;
    if (::close(closing) != 0)
        error = last_error();
    return identity;
}

void TempFile::replace_target(std::error_code& error) {
    error.clear();
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        error = last_error();
        return;
    }
    placed_ = true;
    // The new file is in place already if this fails.
    sync_folder(folder_of(target_));
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace qcm::platform
