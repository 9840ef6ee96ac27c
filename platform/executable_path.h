#pragma once

#include <filesystem>

namespace qcm::platform {

// The running program's own file, absolute and with links resolved; empty when the system
// cannot tell.
std::filesystem::path executable_path();

}  // namespace qcm::platform
