#include "app/config.h"

#include <filesystem>
#include <stdexcept>

#include "data/env_file.h"
#include "platform/executable_path.h"

namespace qcm {

std::string program_dir() {
    const auto exe = platform::executable_path();
    if (exe.empty()) {
        std::error_code ec;
        return std::filesystem::current_path(ec).string();
    }
    return exe.parent_path().string();
}

Config load_config_from(const std::string& dir) {
    load_env_file((std::filesystem::path(dir) / ".env").string());
    // An installed copy has no .env beside it: qcm-orvel-local writes the user's own.
    load_env_file(user_env_file());
    auto url = env_value("SUPABASE_URL");
    auto key = env_value("SUPABASE_ANON_KEY");
    if (!url || !key) {
        throw std::runtime_error(
            "Les variables d'environnement Supabase ne sont pas configurées dans .env");
    }
    return {*url, *key};
}

Config load_config() {
    return load_config_from(program_dir());
}

}  // namespace qcm
