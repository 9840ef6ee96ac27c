#pragma once

#include <optional>
#include <string>
#include <system_error>

// Permissions, as POSIX modes: 0600 a file for its owner alone, 0700 such a folder.
namespace qcm::platform {

// The permission bits of the file at `path` (a symbolic link followed), nullopt when there is
// none.
std::optional<unsigned> file_mode(const std::string& path);

// Creates `folder` and its parents when missing; the folder made is for its owner alone.
// Returns whether it was made.
bool make_private_folder(const std::string& folder, std::error_code& error);

// Makes an existing folder its owner's alone, whatever it allowed before.
void restrict_folder_to_owner(const std::string& folder, std::error_code& error);

}  // namespace qcm::platform
