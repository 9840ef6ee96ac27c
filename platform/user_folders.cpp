#include "platform/user_folders.h"

#include <cstdlib>

namespace qcm::platform {

namespace {

namespace fs = std::filesystem;

fs::path xdg_folder(const char* variable, const fs::path& under_home) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') {
        return fs::path(value) / "qcm-orvel";
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr && home[0] != '\0' ? home : ".") / under_home / "qcm-orvel";
}

}  // namespace

fs::path user_config_dir() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

fs::path user_data_dir() {
    return xdg_folder("XDG_DATA_HOME", fs::path(".local") / "share");
}

fs::path user_state_dir() {
    return xdg_folder("XDG_STATE_HOME", fs::path(".local") / "state");
}

}  // namespace qcm::platform
