#include "data/progress_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "data/json_limits.h"
#include "data/json_number.h"
#include "data/json_reader.h"
#include "data/json_writer.h"
#include "data/log.h"
#include "data/progress_rules.h"
#include "platform/file_status.h"
#include "platform/processors.h"

namespace qcm {

namespace {

constexpr const char* kDefaultFile = "qcm_progress.json";

// Anything at `path` that the system can tell of, a symbolic link itself included.
bool something_at(const std::string& path) {
    std::error_code error;
    return platform::file_status(path, platform::Links::keep, error).kind !=
           platform::FileKind::missing;
}

// Threads that write a large record together: a few, since more only wait on memory.
unsigned working_threads() {
    static const unsigned threads = std::min(4u, platform::usable_processors());
    return threads;
}

const Json& field(const Json& object, const std::string& key) {
    static const Json absent;
    const auto found = object.find(key);
    return found != object.end() ? *found : absent;
}

bool readable_number(const Json& value) {
    return value.is_null() || json_real(value).has_value();
}

// Why adding a session to `record` would replace a value it holds that no reader can use.
std::optional<std::string> value_a_session_replaces(const ProgressRecord& record,
                                                    const std::string& module) {
    const auto key_text = [](const std::string& key) { return "la clé \"" + key + "\""; };
    const Json& sessions = field(record, "sessions");
    if (!sessions.is_array() && !sessions.is_null())
        return key_text("sessions") + " n'est pas une liste";
    for (const char* key : {"total_questions", "total_correct"}) {
        if (!readable_number(field(record, key)))
            return key_text(key) + " n'est pas un nombre";
    }
    const Json& by_module = field(record, "stats_by_module");
    if (by_module.is_null())
        return std::nullopt;
    if (!by_module.is_object())
        return key_text("stats_by_module") + " n'est pas un objet";
    const auto entry = by_module.find(module);
    if (entry == by_module.end() || entry->is_null())
        return std::nullopt;
    if (!entry->is_object())
        return key_text(module) + " n'est pas un objet";
    for (const char* key :
         {"attempts", "total_questions", "total_correct", "best_score", "avg_time"}) {
        const auto figure = entry->find(key);
        if (figure != entry->end() && !readable_number(*figure))
            return key_text(module + "." + key) + " n'est pas un nombre";
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProgressRecord> progress_record_from_text(std::string_view text, std::string& why) {
    JsonReadError error;
    std::optional<Json> json = read_json(text, kMaxRecordDepth, &error);
    if (!json) {
        why = json_read_error_text(error, kMaxRecordDepth);
        return std::nullopt;
    }
    try {
        return complete_progress_record(std::move(*json));
    } catch (const std::exception& failure) {
        why = failure.what();
    }
    return std::nullopt;
}

namespace {

// Files deeper than kMaxRecordDepth are refused on reading; a record this deep can only come
// from a bug, and must neither exhaust the stack nor write gigabytes of indentation.
void write_record(const ProgressRecord& record, JsonOutput& out) {
    try {
        write_indented_json(record, out, kMaxRecordDepth, working_threads());
    } catch (const JsonTooDeep&) {
        throw ProgressSaveError("progression imbriquée sur plus de " +
                                std::to_string(kMaxRecordDepth) + " niveaux, non enregistrée");
    }
    out.finish();
}

// The file is written through a buffer of this size: a record of a hundred megabytes never
// stands twice in memory, and the disk starts on it while the rest is written.
constexpr std::size_t kWriteChunk = std::size_t{1} << 20;

}  // namespace

std::string progress_file_text(const ProgressRecord& record, std::size_t expected_size) {
    std::string text;
    JsonOutput out(text, expected_size);
    write_record(record, out);
    return text;
}

ProgressData::ProgressData() : ProgressData(kDefaultFile) {}

ProgressData::ProgressData(std::string path) : path_(std::move(path)) {
    {
        // Only tried: leftovers can wait for a start that finds no other window saving.
        const FolderLock lock = lock_file(std::chrono::milliseconds(0));
        if (lock.held())
            remove_stale_temporaries(path_);
    }
    data = load();
}

ProgressRecord ProgressData::load() {
    unreadable_.reset();
    blocked_.reset();
    const LocalFileText file = read_local_file(path_);
    switch (file.state) {
        case LocalFileText::State::missing:
            return default_data();  // no file yet (a dangling link is written through)
        case LocalFileText::State::refused:
        case LocalFileText::State::too_large:
            // A folder, a pipe, a device or a file it may not read: never replaced.
            blocked_ = file.reason;
            return default_data();
        case LocalFileText::State::failed:
            unreadable_ = file.reason;
            return default_data();
        case LocalFileText::State::read:
            break;
    }
    read_identity_ = file.identity;
    std::string why;
    auto record = progress_record_from_text(file.text, why);
    if (!record) {
        unreadable_ = why;
        return default_data();
    }
    return std::move(*record);
}

std::optional<ProgressData::KeptFile> ProgressData::keep_unreadable_file_now() {
    if (!unreadable_)
        return std::nullopt;
    const FolderLock lock = lock_file(lock_patience);
    const std::string target = resolved_target(path_);
    if (!something_at(target))
        return std::nullopt;
    KeptFile kept{*unreadable_, {}, {}};
    if (lock.busy()) {
        kept.failure = busy_text();
        return kept;
    }
    try {
        keep_unreadable_file(target);
        std::error_code error;
        const auto full = std::filesystem::absolute(*kept_as_, error).lexically_normal();
        kept.kept_path = error ? *kept_as_ : full.string();
    } catch (const ProgressSaveError& error) {
        kept.failure = error.what();
    }
    return kept;
}

// Moves the unreadable file aside, under a name no other file has, before it is replaced.
void ProgressData::keep_unreadable_file(const std::string& target) {
    if (!something_at(target)) {
        unreadable_.reset();
        return;
    }
    if (fail_at && fail_at(WriteStep::keep_unreadable)) {
        throw ProgressSaveError("Le fichier illisible " + target +
                                " n'a pas pu être mis de côté (" + io_error_reason(EIO) + ")");
    }
    const std::string kept = keep_aside(target, now());
    log_line("Fichier de progression illisible (" + *unreadable_ + ") conservé sous " + kept);
    kept_as_ = kept;
    unreadable_.reset();
}

// Saves of every process on this file take turns. The lock is on the file's folder, which
// stays put while the file itself is replaced at each save.
FolderLock ProgressData::lock_file(std::chrono::milliseconds patience) const {
    return FolderLock(folder_of(resolved_target(path_)), patience);
}

std::string ProgressData::busy_text() const {
    return "Le fichier de progression " + path_ +
           " est utilisé par une autre fenêtre de QCM ORVEL Pro depuis " +
           patience_text(lock_patience) + ".";
}

// Another window may have recorded sessions since this one last read or wrote the file:
// start again from the file, so that neither window's sessions are lost.
void ProgressData::refresh_from_disk() {
    std::error_code error;
    const platform::FileStatus status =
        platform::file_status(path_, platform::Links::follow, error);
    if (status.kind != platform::FileKind::regular)
        return;
    if (read_identity_ && *read_identity_ == status.identity)
        return;
    ProgressRecord fresh = load();
    if (unreadable_ || blocked_)
        return;
    data = std::move(fresh);
    // What this window recorded without writing it goes on top of the other window's file.
    for (const Unsaved& session : unsaved_) apply(session);
}

void ProgressData::save() {
    const FolderLock lock = lock_file(lock_patience);
    if (lock.busy())
        throw ProgressSaveError(busy_text() + " La progression n'a pas été enregistrée.");
    write_file();
}

void ProgressData::write_file() {
    if (blocked_) {
        throw ProgressSaveError("Le fichier " + path_ + " ne peut pas être remplacé (" + *blocked_ +
                                ")");
    }
    AtomicWriteOptions options;
    options.fail_at = fail_at;
    options.before_rename = [&] {
        if (unreadable_)
            keep_unreadable_file(resolved_target(path_));
    };
    read_identity_ = write_file_atomically(
        path_,
        [&](const FileBytes& write) {
            JsonOutput out(kWriteChunk, write);
            write_record(data, out);
        },
        options);
    unsaved_.clear();
}

void ProgressData::reset_progress() {
    unsaved_.clear();
    data = cleared_progress(std::move(data));
    save();
}

void export_progress(const ProgressRecord& record, const std::string& path) {
    write_file_atomically(path, progress_file_text(record));
}

void ProgressData::apply(const Unsaved& session) {
    if (!unreadable_) {
        // The file as it is goes aside before the write that replaces what it holds.
        unreadable_ = value_a_session_replaces(data, session.module);
    }
    if (!data["sessions"].is_array())
        data["sessions"] = Json::array();
    data["sessions"].push_back(session.row);
    data["total_questions"] = add_counts(stored_count(data["total_questions"]), session.total);
    data["total_correct"] = add_counts(stored_count(data["total_correct"]), session.score);

    // In place, so that the entry keeps any other key and its key order.
    if (!data["stats_by_module"].is_object())
        data["stats_by_module"] = Json::object();
    Json& stats = data["stats_by_module"][session.module];
    if (!stats.is_object())
        stats = Json::object();
    const ModuleStats after = after_session(module_stats_from(stats, UnreadableFigure::zero),
                                            session.score, session.total, session.time_spent);
    Json figures = to_json(after);
    for (auto& [key, value] : figures.items()) stats[key] = std::move(value);
}

void ProgressData::add_session(const std::string& module, int score, int total, double time_spent,
                               const std::vector<MistakeEntry>& mistakes) {
    Json mistake_list = Json::array();
    for (const auto& mistake : mistakes) mistake_list.push_back(to_json(mistake));
    Unsaved session{module, score, total, time_spent,
                    session_row("date", iso_local_time(now()), module, score, total, time_spent,
                                std::move(mistake_list))};

    const FolderLock lock = lock_file(lock_patience);
    if (!lock.busy())
        refresh_from_disk();
    apply(session);
    unsaved_.push_back(std::move(session));
    if (lock.busy()) {
        throw ProgressSaveError(busy_text() +
                                " La session est gardée en mémoire et sera enregistrée avec la "
                                "prochaine.");
    }
    write_file();
}

}  // namespace qcm
