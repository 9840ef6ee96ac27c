#pragma once

#include <string>

namespace qcm {

struct Config {
    std::string supabase_url;
    std::string supabase_anon_key;
};

// The folder that holds the running program, where its .env is looked for first.
std::string program_dir();

// Loads "<dir>/.env", then the user's own (user_env_file()), without replacing variables
// already set, then reads both keys; throws std::runtime_error when one is absent or empty.
Config load_config_from(const std::string& dir);

// load_config_from(program_dir()).
Config load_config();

}  // namespace qcm
