#include "backend/keys.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "backend/jwt.h"
#include "backend/util.h"
#include "platform/atomic_replace.h"
#include "platform/file_modes.h"

namespace qcm::backend {

namespace fs = std::filesystem;

namespace {

std::string read_trimmed(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return trim(ss.str());
}

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? trim(v) : std::string{};
}

std::string make_anon_key(const std::string& secret) {
    const std::int64_t iat = now_micros() / 1000000;
    nlohmann::json payload = {{"iss", "supabase"},
                              {"ref", "qcm-backend"},
                              {"role", "anon"},
                              {"iat", iat},
                              {"exp", iat + 10LL * 365 * 24 * 3600}};
    return jwt::sign(payload, secret);
}

bool anon_key_fits(const std::string& key, const std::string& secret) {
    auto v = jwt::verify(key, secret, now_micros() / 1000000);
    return v.status == jwt::Status::ok && v.claims.value("role", "") == "anon";
}

}  // namespace

void write_file_atomic(const std::string& path, const std::string& content, unsigned mode) {
    std::error_code error;
    platform::TempFile temp(path, mode, error);
    if (error)
        throw std::runtime_error("cannot write " + path + ".tmp-*: " + error.message());
    temp.write_all(content.data(), content.size(), error);
    if (error)
        throw std::runtime_error("cannot write " + temp.path() + ": " + error.message());
    std::error_code ignored;
    temp.set_mode(mode, ignored);  // the umask may have narrowed the mode asked for
    temp.sync(error);
    if (!error)
        temp.close(error);
    if (!error)
        temp.replace_target(error);
    if (error)
        throw std::runtime_error("cannot write " + path + ": " + error.message());
}

Keys load_or_create_keys(const std::string& data_dir) {
    fs::create_directories(data_dir);
    std::error_code error;
    platform::restrict_folder_to_owner(data_dir, error);
    if (error)
        throw fs::filesystem_error("cannot set permissions", data_dir, error);
    const fs::path secret_file = fs::path(data_dir) / "jwt_secret";
    const fs::path anon_file = fs::path(data_dir) / "anon_key";

    Keys keys;
    keys.jwt_secret = env_or_empty("QCM_BACKEND_JWT_SECRET");
    if (!keys.jwt_secret.empty()) {
        if (keys.jwt_secret.size() < 32) {
            throw std::runtime_error("QCM_BACKEND_JWT_SECRET must be at least 32 characters long");
        }
    } else if (fs::exists(secret_file)) {
        keys.jwt_secret = read_trimmed(secret_file);
        if (keys.jwt_secret.size() < 32) {
            throw std::runtime_error(secret_file.string() + " holds no usable secret");
        }
    } else {
        keys.jwt_secret = random_hex(32);
        write_file_atomic(secret_file.string(), keys.jwt_secret + "\n", 0600);
    }

    keys.anon_key = env_or_empty("QCM_BACKEND_ANON_KEY");
    if (keys.anon_key.empty()) {
        if (fs::exists(anon_file))
            keys.anon_key = read_trimmed(anon_file);
        if (!anon_key_fits(keys.anon_key, keys.jwt_secret)) {
            keys.anon_key = make_anon_key(keys.jwt_secret);
            write_file_atomic(anon_file.string(), keys.anon_key + "\n", 0600);
        }
    }
    return keys;
}

}  // namespace qcm::backend
