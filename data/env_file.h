#pragma once

#include <optional>
#include <string>

namespace qcm {

// Environment files hold KEY=value lines: `#` comments, blank lines, an optional `export `
// prefix, values optionally in single quotes (literal) or double quotes (with backslash
// escapes). A variable the process already has is never replaced.

// Loads the file into the process environment; false when it cannot be read.
bool load_env_file(const std::string& path);

// The first file of that name in the working directory or one of its parents.
std::optional<std::string> find_env_file(const std::string& name = ".env");

// ${XDG_CONFIG_HOME:-~/.config}/qcm-orvel/.env: looked at after the other places.
std::string user_env_file();

// Loads find_env_file(), then user_env_file(); false when neither could be read.
bool load_default_env_file();

// The value of a variable, or nullopt when it is unset or empty.
std::optional<std::string> env_value(const char* name);

}  // namespace qcm
