#include "backend/settings.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/data_folder.h"
#include "platform/executable_path.h"

namespace qcm::backend {

namespace {

int to_int(const std::string& name, const std::string& text, int min, int max) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max) {
        throw UsageError(name + ": expected a whole number from " + std::to_string(min) + " to " +
                         std::to_string(max) + ", got \"" + text + "\"");
    }
    return static_cast<int>(v);
}

void from_env(const char* var, int& field, int min, int max) {
    if (const char* v = std::getenv(var); v && *v)
        field = to_int(var, v, min, max);
}

}  // namespace

std::string usage() {
    return "usage: qcm-backend --data-dir DIR [--port N] [--bank DIR] [--require-confirmation]\n"
           "                   [--latency-ms N] [--rate-limit N] [--token-ttl S]\n"
           "                   [--mail-interval S] [--threads N] [--print-env] [--write-env FILE]\n"
           "                   [--test-clock-file FILE]\n"
           "environment: QCM_BACKEND_JWT_SECRET, QCM_BACKEND_ANON_KEY, QCM_BACKEND_RATE_LIMIT,\n"
           "             QCM_BACKEND_TOKEN_TTL, QCM_BACKEND_MAIL_INTERVAL, "
           "QCM_BACKEND_LATENCY_MS\n";
}

Settings parse_settings(int argc, char** argv) {
    Settings s;
    from_env("QCM_BACKEND_RATE_LIMIT", s.rate_limit, 1, 1000000);
    from_env("QCM_BACKEND_TOKEN_TTL", s.token_ttl, 1, 31536000);
    from_env("QCM_BACKEND_MAIL_INTERVAL", s.mail_interval, 0, 86400);
    from_env("QCM_BACKEND_LATENCY_MS", s.latency_ms, 0, 60000);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--data-dir") {
            s.data_dir = value();
        } else if (arg == "--port") {
            s.port = to_int(arg, value(), 0, 65535);
        } else if (arg == "--bank") {
            s.bank_dir = value();
        } else if (arg == "--require-confirmation") {
            s.require_confirmation = true;
        } else if (arg == "--latency-ms") {
            s.latency_ms = to_int(arg, value(), 0, 60000);
        } else if (arg == "--rate-limit") {
            s.rate_limit = to_int(arg, value(), 1, 1000000);
        } else if (arg == "--token-ttl") {
            s.token_ttl = to_int(arg, value(), 1, 31536000);
        } else if (arg == "--mail-interval") {
            s.mail_interval = to_int(arg, value(), 0, 86400);
        } else if (arg == "--threads") {
            s.threads = to_int(arg, value(), 4, 4096);
        } else if (arg == "--print-env") {
            s.print_env = true;
        } else if (arg == "--write-env") {
            s.write_env = value();
        } else if (arg == "--test-clock-file") {
            // Command line only, never from the environment: a test asks for it by name.
            s.test_clock_file = value();
        } else {
            throw UsageError("unknown argument: " + arg);
        }
    }
    if (s.data_dir.empty())
        throw UsageError("--data-dir is required");
    if (s.bank_dir.empty())
        s.bank_dir = default_bank_dir(argc > 0 ? argv[0] : "");
    return s;
}

std::string default_bank_dir(const char* argv0) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path exe = platform::executable_path();
    if (exe.empty())
        exe = fs::absolute(argv0, ec);
    // An installed copy: the bank shipped with it, whatever the machine it was built on holds.
    if (const fs::path shipped = platform::data_folder_for(exe) / "bank";
        shipped.parent_path() != exe.parent_path() && fs::is_directory(shipped, ec))
        return shipped.string();
    if (fs::is_directory(QCM_BACKEND_DEFAULT_BANK, ec))
        return QCM_BACKEND_DEFAULT_BANK;
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (fs::is_directory(dir / "bank", ec))
            return (dir / "bank").string();
        if (dir == dir.parent_path())
            break;
    }
    return QCM_BACKEND_DEFAULT_BANK;
}

}  // namespace qcm::backend
