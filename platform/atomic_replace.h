#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <system_error>

#include "platform/file_status.h"

namespace qcm::platform {

// How many letters follow "<target>.tmp-" in a temporary file's name.
inline constexpr std::size_t temp_name_letters = 6;

// A new file beside `target` that is filled, made durable, then put in the target's place in
// one step: a reader sees the old file or the new one, never a part. Removed when the object
// goes unless it has replaced the target.
class TempFile {
  public:
    // Creates "<target>.tmp-" and letters no other file has, with `mode` less the umask;
    // `error` says why it could not be.
    TempFile(const std::string& target, unsigned mode, std::error_code& error);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

    void write_all(const char* data, std::size_t size, std::error_code& error);
    // The permission bits as given, the umask not applied.
    void set_mode(unsigned mode, std::error_code& error);
    // Starts writing `size` bytes from `offset` to the disk without waiting for them; best
    // effort, a later sync() still waits for every byte.
    void start_writeback(std::size_t offset, std::size_t size);
    // Its bytes on the disk.
    void sync(std::error_code& error);
    // Closes the complete file and tells what it is, when the system can.
    std::optional<FileIdentity> close(std::error_code& error);
    // Renames it over `target` (which may exist), then makes the rename durable.
    void replace_target(std::error_code& error);

  private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

// Makes the renames and removals done in `folder` durable; best effort.
void sync_folder(const std::string& folder);

}  // namespace qcm::platform
