#include "signin/remembered_email.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "data/json_limits.h"
#include "data/local_file.h"
#include "data/log.h"
#include "platform/file_status.h"
#include "platform/user_folders.h"

namespace qcm {

namespace fs = std::filesystem;

namespace {

const char* const file_name = "login.json";

// An address and its JSON: anything larger was not written here.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The file may be replaced or removed: only a regular file of a sane size, never what a user
// or another program put in its place.
void check_replaceable(const std::string& path) {
    std::error_code error;
    const platform::FileStatus status =
        platform::file_status(resolved_target(path), platform::Links::keep, error);
    if (status.kind == platform::FileKind::regular && status.size > kMaxFileBytes) {
        throw ProgressSaveError("Le fichier " + path +
                                " est laissé tel quel (fichier trop grand pour une adresse)");
    }
}

FolderLock lock_folder(const std::string& dir) {
    FolderLock lock(dir, kLockPatience);
    if (lock.busy()) {
        throw ProgressSaveError("Le dossier " + dir +
                                " est utilisé par un autre programme depuis " +
                                patience_text(kLockPatience));
    }
    return lock;
}

}  // namespace

std::string default_state_dir() {
    return platform::user_state_dir().string();
}

RememberedEmail::RememberedEmail(std::string dir) : dir_(std::move(dir)) {}

std::string RememberedEmail::path() const {
    return (fs::path(dir_) / file_name).string();
}

std::optional<std::string> RememberedEmail::load() const {
    {
        // Only tried: the window must not wait for another one's save to open.
        const FolderLock lock(dir_, std::chrono::milliseconds(0));
        if (lock.held())
            remove_stale_temporaries(path());
    }
    const LocalFileText file = read_local_file(path(), kMaxFileBytes);
    if (file.state == LocalFileText::State::missing)
        return std::nullopt;
    if (file.state != LocalFileText::State::read) {
        log_line("Erreur lors de la lecture de l'adresse email mémorisée: " + path() + " (" +
                 file.reason + ")");
        return std::nullopt;
    }
    const nlohmann::json content = parse_json_bounded(file.text, kMaxRecordDepth);
    if (!content.is_object() || !content.contains("email") || !content["email"].is_string()) {
        return std::nullopt;
    }
    std::string email = content["email"].get<std::string>();
    if (email.empty()) {
        return std::nullopt;
    }
    return email;
}

void RememberedEmail::save(const std::string& email) const {
    make_private_folder(dir_);
    nlohmann::ordered_json content;
    content["email"] = email;
    const std::string text = content.dump(2) + "\n";
    const FolderLock lock = lock_folder(dir_);
    check_replaceable(path());
    AtomicWriteOptions owner_only;
    owner_only.new_file_mode = 0600;
    owner_only.keep_mode = false;
    write_file_atomically(path(), text, owner_only);
}

void RememberedEmail::forget() const {
    const FolderLock lock = lock_folder(dir_);
    check_replaceable(path());
    remove_local_file(path());
}

}  // namespace qcm
