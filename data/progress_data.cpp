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
#include "data/log.h"
#include "data/progress_rules.h"
#include "platform/file_status.h"

namespace qcm {

namespace {

constexpr const char* kDefaultFile = "qcm_progress.json";

// Anything at `path` that the system can tell of, a symbolic link itself included.
bool something_at(const std::string& path) {
    std::error_code error;
    return platform::file_status(path, platform::Links::keep, error).kind !=
           platform::FileKind::missing;
}

// Length of the valid UTF-8 sequence that starts at text[i] (a byte of 0x80 or more), 0 when
// the bytes there are not valid UTF-8.
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    auto in = [&](std::size_t k, unsigned lo, unsigned hi) {
        if (k >= text.size())
            return false;
        const auto byte = static_cast<unsigned char>(text[k]);
        return byte >= lo && byte <= hi;
    };
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xC2 && c <= 0xDF)
        return in(i + 1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const bool ok =
            in(i + 1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF) && in(i + 2, 0x80, 0xBF);
        return ok ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const bool ok = in(i + 1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF) &&
                        in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF);
        return ok ? 4 : 0;
    }
    return 0;
}

// True when none of the 8 bytes at p needs a look: all ASCII, none below 0x20, no '"' or '\\'.
bool plain_word(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if (w & highs)
        return false;
    auto has_zero_byte = [&](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
    const bool has_control = ((w - 0x20 * ones) & ~w & highs) != 0;
    return !has_control && !has_zero_byte(w ^ (0x22 * ones)) && !has_zero_byte(w ^ (0x5C * ones));
}

// One pass over the text, copying plain runs whole; invalid UTF-8 is left to the library's
// replacing writer so that the result stays that of dump().
void append_string(std::string& out, const std::string& text) {
    const std::size_t rollback = out.size();
    out += '"';
    std::size_t run = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (i + 8 <= text.size() && plain_word(text.data() + i)) {
            i += 8;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8_sequence_length(text, i);
            if (length == 0) {
                out.resize(rollback);
                out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
                return;
            }
            i += length;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        out.append(text, run, i - run);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            }
        }
        run = ++i;
    }
    out.append(text, run, std::string::npos);
    out += '"';
}

void append_indent(std::string& out, std::size_t depth) {
    static const std::string spaces(256, ' ');
    for (std::size_t n = 2 * depth; n > 0;) {
        const std::size_t chunk = std::min(n, spaces.size());
        out.append(spaces, 0, chunk);
        n -= chunk;
    }
}

// The same text as record.dump(2, ' ', false, replace), written without nlohmann's
// per-character output: the file is rewritten whole at every session.
void append_json(std::string& out, const Json& value, std::size_t depth) {
    // Files deeper than this are refused on reading; a record this deep can only come from a
    // bug, and must neither exhaust the stack nor write gigabytes of indentation.
    if (depth + 1 > kMaxRecordDepth && (value.is_object() || value.is_array()))
        throw ProgressSaveError("progression imbriquée sur plus de " +
                                std::to_string(kMaxRecordDepth) + " niveaux, non enregistrée");
    switch (value.type()) {
        case Json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (!first)
                    out += ",\n";
                first = false;
                append_indent(out, depth + 1);
                append_string(out, it.key());
                out += ": ";
                append_json(out, it.value(), depth + 1);
            }
            out += '\n';
            append_indent(out, depth);
            out += '}';
            return;
        }
        case Json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (const auto& item : value) {
                if (!first)
                    out += ",\n";
                first = false;
                append_indent(out, depth + 1);
                append_json(out, item, depth + 1);
            }
            out += '\n';
            append_indent(out, depth);
            out += ']';
            return;
        }
        case Json::value_t::string:
            append_string(out, value.get_ref<const std::string&>());
            return;
        case Json::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case Json::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Json::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Json::value_t::null:
            out += "null";
            return;
        default:
            out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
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
    if (json_nesting_exceeds(text, kMaxRecordDepth)) {
        why = json_too_deep_text(kMaxRecordDepth);
        return std::nullopt;
    }
    try {
        return complete_progress_record(Json::parse(text));
    } catch (const Json::parse_error& error) {
        why = "JSON invalide à l'octet " + std::to_string(error.byte);
    } catch (const std::exception& error) {
        why = error.what();
    }
    return std::nullopt;
}

std::string progress_file_text(const ProgressRecord& record, std::size_t expected_size) {
    std::string out;
    out.reserve(expected_size);
    append_json(out, record, 0);
    return out;
}

ProgressData::ProgressData() : ProgressData(kDefaultFile) {}

std::string review_log_path(const std::string& progress_path) {
    return folder_of(progress_path) + "/qcm_reviews.jsonl";
}

ProgressData::ProgressData(std::string path)
    : path_(std::move(path)), review_log_(review_log_path(path_)) {
    {
        // Only tried: leftovers can wait for a start that finds no other window saving.
        const FolderLock lock = lock_file(std::chrono::milliseconds(0));
        if (lock.held())
            remove_stale_temporaries(path_);
    }
    data = load();
    read_review_log();
}

// Under the lock when it is free, so that a line another window is adding is not taken for a
// torn one; opening never waits for it, and then reads the log as it is.
void ProgressData::read_review_log() {
    const FolderLock lock(folder_of(resolved_target(review_log_.path())),
                          std::chrono::milliseconds(0));
    const ReviewLogFile::Contents contents = review_log_.read();
    if (const auto report = review_log_report(review_log_.path(), contents))
        log_line(*report);
    review_memory_.add_all(contents.entries);
}

FolderLock ProgressData::lock_review_log(const std::string& when_busy) const {
    FolderLock lock(folder_of(resolved_target(review_log_.path())), lock_patience);
    if (lock.busy()) {
        throw ProgressSaveError("Le journal des révisions " + review_log_.path() +
                                " est utilisé par une autre fenêtre de QCM ORVEL Pro depuis " +
                                patience_text(lock_patience) + ". " + when_busy);
    }
    return lock;
}

void ProgressData::keep_reviews(const std::vector<ReviewEntry>& reviews) {
    const FolderLock lock =
        lock_review_log("Les réponses n'ont pas été retenues pour la révision.");
    review_log_.append(reviews);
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
    const std::string text = progress_file_text(data, last_size_ + last_size_ / 8);
    last_size_ = text.size();
    AtomicWriteOptions options;
    options.fail_at = fail_at;
    options.before_rename = [&] {
        if (unreadable_)
            keep_unreadable_file(resolved_target(path_));
    };
    read_identity_ = write_file_atomically(path_, text, options);
    unsaved_.clear();
}

void ProgressData::reset_progress() {
    unsaved_.clear();
    data = cleared_progress(std::move(data));
    save();
    // The memory of the questions goes with the figures: the log is removed, never rewritten.
    const FolderLock lock = lock_review_log("Il n'a pas été effacé.");
    review_log_.remove();
    review_memory_ = ReviewMemory();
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
