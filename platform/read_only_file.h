#pragma once

#include <cstddef>
#include <string>
#include <system_error>

#include "platform/file_status.h"

namespace qcm::platform {

// A file opened for reading without ever waiting: a pipe or a device in a file's place opens
// at once (and status() tells what it is), so that a caller reading only regular files never
// blocks. Closed when the object goes.
class ReadOnlyFile {
  public:
    // Opens `path`, symbolic links followed; `error` says why it could not be.
    ReadOnlyFile(const std::string& path, std::error_code& error);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // What was opened, which may have replaced what the path named a moment before.
    FileStatus status(std::error_code& error) const;
    // Up to `size` bytes into `buffer`; 0 at the end of the file or on an error.
    std::size_t read(char* buffer, std::size_t size, std::error_code& error);

  private:
    int fd_ = -1;
};

}  // namespace qcm::platform
