#include "backend/keys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "backend/jwt.h"
#include "backend/util.h"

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
    const std::string tmp = path + ".tmp-" + random_hex(6);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error("cannot write " + tmp + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    ::fchmod(fd, mode);
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    }
}

Keys load_or_create_keys(const std::string& data_dir) {
    fs::create_directories(data_dir);
    fs::permissions(data_dir, fs::perms::owner_all, fs::perm_options::replace);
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
