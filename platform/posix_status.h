#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <system_error>

#include "platform/file_status.h"

// Inside platform/ only: the POSIX files share how a `struct stat` reads.
namespace qcm::platform {

FileStatus status_from(const struct stat& info);
// The status of an open file.
FileStatus status_of(int fd, std::error_code& error);
// Writes the whole buffer, again after an interrupted call.
void write_all(int fd, const char* data, std::size_t size, std::error_code& error);

}  // namespace qcm::platform
