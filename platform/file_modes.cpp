#include "platform/file_modes.h"

#include <sys/stat.h>

#include <filesystem>

namespace qcm::platform {

namespace fs = std::filesystem;

std::optional<unsigned> file_mode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<unsigned>(info.st_mode & 07777);
}

bool make_private_folder(const std::string& folder, std::error_code& error) {
    const bool made = fs::create_directories(folder, error);
    if (made) {
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
    }
    return made;
}

void restrict_folder_to_owner(const std::string& folder, std::error_code& error) {
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
}

}  // namespace qcm::platform
