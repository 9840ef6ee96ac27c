#include "data/pending_sessions.h"

#include <random>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "data/json_limits.h"
#include "data/log.h"
#include "data/progress_store.h"
#include "platform/user_folders.h"

namespace qcm {

namespace {

constexpr const char* kStages[] = {"unsent", "sending", "sent", "applying"};

std::string stage_name(PendingSession::Stage stage) {
    return kStages[static_cast<int>(stage)];
}

PendingSession::Stage stage_of(const std::string& name) {
    for (int i = 0; i < 4; ++i) {
        if (name == kStages[i])
            return static_cast<PendingSession::Stage>(i);
    }
    throw std::runtime_error("étape inconnue \"" + name + "\"");
}

}  // namespace

std::vector<PendingSession> parse_pending_sessions(std::string_view text) {
    if (json_nesting_exceeds(text, kMaxRecordDepth))
        throw std::runtime_error(json_too_deep_text(kMaxRecordDepth));
    const Json file = Json::parse(text);
    std::vector<PendingSession> sessions;
    for (const Json& item : file.at("sessions")) {
        PendingSession session;
        session.stage = stage_of(item.at("stage").get<std::string>());
        session.recorded_at = item.at("recorded_at").get<std::string>();
        session.row = item.at("row");
        if (!session.row.is_object() || !session.row.at("client_id").is_string())
            throw std::runtime_error("session sans identifiant");
        sessions.push_back(std::move(session));
    }
    return sessions;
}

std::string default_pending_folder() {
    return (platform::user_data_dir() / "pending").string();
}

std::string pending_file_name(const std::string& user_id) {
    static const char* hex = "0123456789ABCDEF";
    std::string name;
    for (const unsigned char c : user_id) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_') {
            name += static_cast<char>(c);
        } else {
            name += '%';
            name += hex[c >> 4];
            name += hex[c & 0x0F];
        }
    }
    return name;
}

std::string new_client_id() {
    std::random_device source;
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 4) {
        const unsigned int word = source();
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0F];
    }
    return text;
}

PendingSessions::PendingSessions(std::string folder, const std::string& user_id)
    : folder_(std::move(folder)), path_(folder_ + "/" + pending_file_name(user_id) + ".json") {}

std::vector<PendingSession> PendingSessions::read() const {
    static const std::string failed = "Erreur lors de la lecture des sessions en attente: ";
    const LocalFileText file = read_local_file(path_, kMaxPendingFileBytes);
    std::string why;
    switch (file.state) {
        case LocalFileText::State::missing:
            return {};
        case LocalFileText::State::refused:
            log_line(failed + path_ + " (" + file.reason + ")");
            return {};
        case LocalFileText::State::too_large:
        case LocalFileText::State::failed:
            why = file.reason;
            break;
        case LocalFileText::State::read:
            try {
                return parse_pending_sessions(file.text);
            } catch (const std::exception& error) {
                why = error.what();
            }
    }
    try {
        const std::string kept = keep_aside(path_, std::chrono::system_clock::now());
        log_line(failed + why + " (fichier conservé sous " + kept + ")");
    } catch (const ProgressSaveError&) {
        log_line(failed + why + " (" + path_ + ")");
    }
    return {};
}

void PendingSessions::write(const std::vector<PendingSession>& sessions) const {
    if (sessions.empty()) {
        remove_local_file(path_);
        return;
    }
    Json list = Json::array();
    for (const auto& session : sessions) {
        Json item = Json::object();
        item["stage"] = stage_name(session.stage);
        item["recorded_at"] = session.recorded_at;
        item["row"] = session.row;
        list.push_back(std::move(item));
    }
    Json file = Json::object();
    file["sessions"] = std::move(list);
    const std::string text = file.dump(2, ' ', false, Json::error_handler_t::replace);

    make_private_folder(folder_);
    write_file_atomically(path_, text);
}

void PendingSessions::remove_leftovers() const {
    remove_stale_temporaries(path_);
}

namespace {

FolderLock lock_made_folder(const std::string& folder, std::chrono::milliseconds patience) {
    try {
        make_private_folder(folder);
    } catch (const ProgressSaveError&) {
        // No folder, no file to share: the lock below guards nothing and is not held.
    }
    return FolderLock(folder, patience);
}

}  // namespace

PendingSessions::Lock::Lock(const PendingSessions& pending, std::chrono::milliseconds patience)
    : lock_(lock_made_folder(pending.folder_, patience)) {}

}  // namespace qcm
