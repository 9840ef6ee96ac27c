#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace qcm::platform {

// What a file was when it was looked at; another process's save changes it.
struct FileIdentity {
    std::uint64_t file_id = 0;  // the inode
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileIdentity& o) const {
        return file_id == o.file_id && size == o.size && modified_s == o.modified_s &&
               modified_ns == o.modified_ns;
    }
};

enum class FileKind { missing, regular, folder, symbolic_link, other };

struct FileStatus {
    FileKind kind = FileKind::missing;
    std::uint64_t size = 0;
    FileIdentity identity;
};

enum class Links { follow, keep };

// What is at `path` (a symbolic link followed, or looked at itself). Nothing there, a dangling
// link followed included, is `missing` without an error; `error` says why the system could not
// tell otherwise.
FileStatus file_status(const std::string& path, Links links, std::error_code& error);

// The text of the symbolic link at `path`, or nullopt when it is not one.
std::optional<std::string> link_target(const std::string& path);

}  // namespace qcm::platform
