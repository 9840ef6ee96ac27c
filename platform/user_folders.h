#pragma once

#include <filesystem>

namespace qcm::platform {

// The user's own folders for this application, following the XDG base directories: a variable
// that is unset, empty or relative falls back to its default under $HOME.
std::filesystem::path user_config_dir();  // ${XDG_CONFIG_HOME:-~/.config}/qcm-orvel
std::filesystem::path user_data_dir();    // ${XDG_DATA_HOME:-~/.local/share}/qcm-orvel
std::filesystem::path user_state_dir();   // ${XDG_STATE_HOME:-~/.local/state}/qcm-orvel

}  // namespace qcm::platform
