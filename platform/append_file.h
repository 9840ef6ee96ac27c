#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/file_status.h"

namespace qcm::platform {

// A file opened to be added to at its end, created with `mode` (less the umask) when missing.
// The open never waits (a pipe in the file's place opens at once, and status() tells what it
// is). Closed when the object goes.
class AppendFile {
  public:
    AppendFile(const std::string& path, unsigned mode, std::error_code& error);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    FileStatus status(std::error_code& error) const;
    // The byte at `offset`; false when it cannot be read.
    bool read_byte(std::uint64_t offset, char& byte) const;
    void write_all(const char* data, std::size_t size, std::error_code& error);
    // Its bytes on the disk.
    void sync(std::error_code& error);
    // Cut back to `size` bytes and synced; best effort.
    void truncate(std::uint64_t size);
    void close(std::error_code& error);

  private:
    int fd_ = -1;
};

}  // namespace qcm::platform
