#include "app/config.h"

#include <filesystem>
#include <stdexcept>

#include "data/env_file.h"

namespace qcm {

std::string program_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return std::filesystem::current_path(ec).string();
    return exe.parent_path().string();
}

Config load_config_from(const std::string& dir) {
    load_env_file((std::filesystem::path(dir) / ".env").string());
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
