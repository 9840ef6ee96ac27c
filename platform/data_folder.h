#pragma once

#include <filesystem>

namespace qcm::platform {

// Where the files shipped with the program live (the logo, the bank, figures): for a program
// installed as <prefix>/bin/NAME, <prefix>/share/qcm-orvel when that folder exists; otherwise
// the program's own folder, as in a build tree.
std::filesystem::path data_folder_for(const std::filesystem::path& program);

// data_folder_for(executable_path()); the working folder when the program's path is unknown.
std::filesystem::path data_folder();

// data_folder() / relative.
std::filesystem::path data_file(const std::filesystem::path& relative);

}  // namespace qcm::platform
