#pragma once

#include <sys/stat.h>

#include "platform/file_status.h"

// Inside platform/ only: the POSIX files share how a `struct stat` reads.
namespace qcm::platform {

FileStatus status_from(const struct stat& info);

}  // namespace qcm::platform
