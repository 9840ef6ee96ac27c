#include "data/env_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "platform/user_folders.h"

namespace qcm {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBlanks = " \t\r";

std::string_view trim(std::string_view text) {
    auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool valid_key(std::string_view key) {
    if (key.empty() || (key[0] >= '0' && key[0] <= '9'))
        return false;
    for (char c : key) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::string unescape_double_quoted(std::string_view body) {
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\\' && i + 1 < body.size()) {
            char next = body[++i];
            switch (next) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                default:
                    out += '\\';
                    out += next;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The value part of a line, quotes removed; nullopt when a quote is never closed.
std::optional<std::string> parse_value(std::string_view raw) {
    raw = trim(raw);
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
        const char quote = raw[0];
        std::size_t end = 1;
        while (end < raw.size() && raw[end] != quote)
            end += (quote == '"' && raw[end] == '\\') ? 2 : 1;
        if (end >= raw.size())
            return std::nullopt;
        std::string_view body = raw.substr(1, end - 1);
        return quote == '"' ? unescape_double_quoted(body) : std::string(body);
    }
    // Unquoted: a `#` after a blank starts a comment.
    for (std::size_t i = 1; i < raw.size(); ++i) {
        if (raw[i] == '#' && (raw[i - 1] == ' ' || raw[i - 1] == '\t')) {
            raw = trim(raw.substr(0, i));
            break;
        }
    }
    if (!raw.empty() && raw[0] == '#')
        return std::string();
    return std::string(raw);
}

}  // namespace

bool load_env_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    bool first_line = true;
    while (std::getline(in, line)) {
        std::string_view view = line;
        if (first_line && view.substr(0, 3) == "\xEF\xBB\xBF")
            view.remove_prefix(3);
        first_line = false;
        view = trim(view);
        if (view.empty() || view[0] == '#')
            continue;
        if (view.substr(0, 7) == "export ")
            view = trim(view.substr(7));
        auto eq = view.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string key(trim(view.substr(0, eq)));
        if (!valid_key(key))
            continue;
        auto value = parse_value(view.substr(eq + 1));
        if (!value)
            continue;
        setenv(key.c_str(), value->c_str(), 0);
    }
    return true;
}

std::optional<std::string> find_env_file(const std::string& name) {
    std::error_code ec;
    fs::path dir = fs::current_path(ec);
    if (ec)
        return std::nullopt;
    while (true) {
        fs::path candidate = dir / name;
        if (fs::is_regular_file(candidate, ec))
            return candidate.string();
        if (!dir.has_parent_path() || dir.parent_path() == dir)
            return std::nullopt;
        dir = dir.parent_path();
    }
}

std::string user_env_file() {
    return (platform::user_config_dir() / ".env").string();
}

bool load_default_env_file() {
    const auto path = find_env_file();
    const bool found = path && load_env_file(*path);
    return load_env_file(user_env_file()) || found;
}

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

}  // namespace qcm
