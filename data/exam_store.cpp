#include "data/exam_store.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>

#include "data/error_messages.h"
#include "data/json.h"
#include "data/json_limits.h"
#include "data/log.h"
#include "data/pending_sessions.h"
#include "data/progress_data.h"

namespace qcm {

namespace {

constexpr const char* kAttemptsTable = "qcm_exam_attempts";
constexpr const char* kAttemptsFile = "qcm_exam_attempts.json";
constexpr const char* kDraftFile = "qcm_exam_in_progress.json";
// A draft holds at most kMaxAttemptQuestions questions with their texts.
constexpr std::size_t kMaxDraftBytes = std::size_t{16} << 20;

Json parse_own_file(std::string_view text) {
    if (json_nesting_exceeds(text, kMaxRecordDepth))
        throw std::runtime_error(json_too_deep_text(kMaxRecordDepth));
    const Json parsed = parse_json_bounded(text, kMaxRecordDepth);
    if (parsed.is_discarded())
        throw std::runtime_error("JSON invalide");
    return parsed;
}

// Reads an own file for the stores: its text, or nothing with `why` set when it must be set
// aside (unreadable), or `left` set when it must be left alone (not a regular file...).
std::optional<std::string> read_own(const std::string& path, std::size_t max_bytes,
                                    std::string& why, std::string& left) {
    LocalFileText file = read_local_file(path, max_bytes);
    switch (file.state) {
        case LocalFileText::State::missing:
            return std::nullopt;
        case LocalFileText::State::refused:
            left = file.reason;
            return std::nullopt;
        case LocalFileText::State::too_large:
        case LocalFileText::State::failed:
            why = file.reason;
            return std::nullopt;
        case LocalFileText::State::read:
            break;
    }
    return std::move(file.text);
}

// Moves an unreadable file aside; the French line that tells the user where it went.
std::string set_aside(const std::string& path, const std::string& what, const std::string& why) {
    try {
        const std::string kept = keep_aside(path, std::chrono::system_clock::now());
        const std::string line = what + " " + path + " était illisible (" + why +
                                 ") ; il a été conservé sous " + kept + ".";
        log_line(line);
        return line;
    } catch (const ProgressSaveError& error) {
        const std::string line =
            what + " " + path + " est illisible (" + why + ") : " + error.what() + ".";
        log_line(line);
        return line;
    }
}

FolderLock locked(const std::string& folder, std::chrono::milliseconds patience) {
    FolderLock lock(folder, patience);
    if (!lock.held() && lock.busy()) {
        throw ProgressSaveError("Un autre programme écrit dans " + folder + " depuis " +
                                patience_text(patience) + " : examen non enregistré");
    }
    return lock;
}

std::string file_text(const Json& entries) {
    Json file = Json::object();
    file["attempts"] = entries;
    return progress_file_text(file);
}

// The readable entries as attempts; those that are not are logged and left as they are.
std::vector<FinishedAttempt> readable(const Json& entries, const std::string& where) {
    std::vector<FinishedAttempt> attempts;
    attempts.reserve(entries.size());
    for (const Json& entry : entries) {
        try {
            attempts.push_back(finished_attempt_from_json(entry));
        } catch (const std::exception& error) {
            log_line("Examen ignoré dans " + where + " : " + error.what());
        }
    }
    return attempts;
}

void cap(Json& entries) {
    if (entries.size() > kMaxKeptAttempts)
        entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(
                                                             entries.size() - kMaxKeptAttempts));
}

}  // namespace

Json exam_attempt_row(const std::string& user_id, const FinishedAttempt& attempt) {
    Json row = Json::object();
    row["user_id"] = user_id;
    Json columns = to_json(attempt);
    for (auto& [key, value] : columns.items()) row[key] = std::move(value);
    return row;
}

Json exam_file_entries(std::string_view text) {
    const Json file = parse_own_file(text);
    if (!file.is_object() || !file.contains("attempts") || !file["attempts"].is_array())
        throw std::runtime_error("ce n'est pas une liste d'examens");
    return file["attempts"];
}

ExamDraft::ExamDraft(std::string path) : path_(std::move(path)) {}

std::optional<ExamAttempt> ExamDraft::read(std::optional<std::string>& notice) const {
    std::string why, left;
    const std::optional<std::string> text = read_own(path_, kMaxDraftBytes, why, left);
    if (!left.empty()) {
        notice = "L'examen en cours " + path_ + " ne peut pas être relu (" + left +
                 ") : il est laissé tel quel.";
        log_line(*notice);
        return std::nullopt;
    }
    if (text) {
        try {
            return exam_attempt_from_json(parse_own_file(*text));
        } catch (const std::exception& error) {
            why = error.what();
        }
    }
    if (!why.empty())
        notice = set_aside(path_, "L'examen en cours", why);
    return std::nullopt;
}

void ExamDraft::write(const ExamAttempt& attempt) const {
    const std::string folder = folder_of(resolved_target(path_));
    make_private_folder(folder);
    const FolderLock lock = locked(folder, kLockPatience);
    write_file_atomically(path_,
                          to_json(attempt).dump(-1, ' ', false, Json::error_handler_t::replace));
}

void ExamDraft::remove() const {
    remove_local_file(path_);
}

// The thread that writes the draft: one state waiting at most, the newest.
struct ExamStore::DraftWriter {
    explicit DraftWriter(const ExamDraft& file) : draft(file), thread([this] { run(); }) {}
    ~DraftWriter() {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        changed.notify_all();
        thread.join();
    }

    void hand_over(const ExamAttempt& attempt) {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            waiting = attempt;
        }
        changed.notify_all();
    }
    void flush() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !waiting && !writing; });
    }
    std::optional<std::string> take_failure() {
        const std::lock_guard<std::mutex> guard(mutex);
        return std::exchange(failure, std::nullopt);
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return waiting || stopping; });
            if (!waiting)
                return;  // stopping, everything written
            const ExamAttempt attempt = std::move(*waiting);
            waiting.reset();
            writing = true;
            lock.unlock();
            std::optional<std::string> failed;
            try {
                draft.write(attempt);
            } catch (const ProgressSaveError& error) {
                failed = error.what();
            }
            lock.lock();
            writing = false;
            if (failed)
                failure = std::move(failed);
            changed.notify_all();
        }
    }

    const ExamDraft& draft;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<ExamAttempt> waiting;
    bool writing = false;
    bool stopping = false;
    std::optional<std::string> failure;
    std::thread thread;  // last: it starts once the rest is in place
};

ExamStore::ExamStore(std::string draft_path) : draft_(std::move(draft_path)) {}

ExamStore::~ExamStore() = default;

void ExamStore::save_draft(const ExamAttempt& attempt) {
    if (!writer_)
        writer_ = std::make_unique<DraftWriter>(draft_);
    writer_->hand_over(attempt);
}

void ExamStore::flush_draft() {
    if (writer_)
        writer_->flush();
}

std::optional<std::string> ExamStore::take_draft_failure() {
    return writer_ ? writer_->take_failure() : std::nullopt;
}

void ExamStore::discard_draft() {
    flush_draft();
    draft_.remove();
}

std::optional<ExamAttempt> ExamStore::unfinished() {
    std::optional<std::string> why;
    std::optional<ExamAttempt> attempt = draft_.read(why);
    if (why)
        notice(*why);
    if (!attempt || !attempt->handed_in)
        return attempt;
    // Handed in but not stored when the program stopped: stored now, never taken again.
    try {
        add_attempt(mark_attempt(*attempt, attempt->used_seconds));
    } catch (const ProgressSaveError& error) {
        notice(std::string("Un examen terminé n'a pas pu être enregistré : ") + error.what());
    }
    return std::nullopt;
}

std::vector<std::string> ExamStore::take_notices() {
    return std::exchange(notices_, {});
}

LocalExamStore::LocalExamStore(const std::string& folder)
    : ExamStore(folder + "/" + kDraftFile), path_(folder + "/" + kAttemptsFile) {
    {
        const FolderLock lock(folder_of(resolved_target(path_)), lock_patience);
        if (lock.held()) {
            remove_stale_temporaries(path_);
            remove_stale_temporaries(draft().path());
        }
    }
    read_file();
}

void LocalExamStore::read_file() {
    std::string why, left;
    const std::optional<std::string> text = read_own(path_, kMaxExamFileBytes, why, left);
    unreadable_ = false;
    if (!left.empty()) {
        // Not ours to replace: saves will say so.
        notice("Le fichier des examens " + path_ + " ne peut pas être lu (" + left + ").");
        unreadable_ = true;
        return;
    }
    entries_ = Json::array();
    if (text) {
        try {
            entries_ = exam_file_entries(*text);
        } catch (const std::exception& error) {
            why = error.what();
        }
    }
    if (!why.empty()) {
        notice(set_aside(path_, "Le fichier des examens", why));
        entries_ = Json::array();
    }
    attempts_ = readable(entries_, path_);
}

void LocalExamStore::add_attempt(const FinishedAttempt& attempt) {
    const auto keep_in_memory = [&] {
        const bool known = std::any_of(attempts_.begin(), attempts_.end(), [&](const auto& a) {
            return a.client_id == attempt.client_id;
        });
        if (!known)
            attempts_.push_back(attempt);
    };
    try {
        const FolderLock lock = locked(folder_of(resolved_target(path_)), lock_patience);
        // Another window may have kept attempts since this one read the file.
        read_file();
        if (unreadable_)
            throw ProgressSaveError("Le fichier des examens " + path_ +
                                    " ne peut pas être remplacé");
        const bool known = std::any_of(entries_.begin(), entries_.end(), [&](const Json& e) {
            const auto id = e.is_object() ? e.find("client_id") : e.end();
            return id != e.end() && id->is_string() && *id == attempt.client_id;
        });
        if (!known)
            entries_.push_back(to_json(attempt));
        cap(entries_);
        write_file_atomically(path_, file_text(entries_));
        attempts_ = readable(entries_, path_);
    } catch (const ProgressSaveError&) {
        keep_in_memory();
        throw;
    }
    discard_draft();
}

RemoteExamStore::RemoteExamStore(std::shared_ptr<BackendClient> client, std::string user_id,
                                 const std::string& pending_folder)
    : ExamStore(pending_folder + "/" + pending_file_name(user_id) + ".exam-in-progress.json"),
      client_(std::move(client)),
      user_id_(std::move(user_id)),
      folder_(pending_folder),
      pending_path_(pending_folder + "/" + pending_file_name(user_id_) + ".exams.json") {
    if (!client_)
        throw std::invalid_argument("le magasin d'examens distant demande un client");
    if (user_id_.empty())
        throw std::invalid_argument("le magasin d'examens distant demande un utilisateur");
    load();
    std::vector<FinishedAttempt> pending = read_pending();
    if (pending.empty())
        return;
    const FolderLock lock(folder_, kLockPatience);
    if (!lock.held())
        return;  // another program is sending them
    remove_stale_temporaries(pending_path_);
    pending = read_pending();
    if (const auto error = send_pending(pending))
        log_line(std::string("Erreur lors de l'envoi des examens en attente: ") + error->what());
    write_pending(pending);
}

void RemoteExamStore::load() {
    std::vector<FinishedAttempt> loaded;
    try {
        const Json rows =
            client_->select(kAttemptsTable, {{"user_id", user_id_}}, OrderBy{"started_at", false});
        if (!rows.is_array())
            throw std::runtime_error("réponse inattendue du serveur");
        loaded = readable(rows, kAttemptsTable);
        loaded_ = true;
    } catch (const std::exception& error) {
        log_line(std::string("Erreur lors du chargement des examens: ") + error.what());
        loaded_ = false;
    }
    // Those still on this computer show too, after the backend's.
    std::unordered_set<std::string> known;
    for (const FinishedAttempt& a : loaded) known.insert(a.client_id);
    for (FinishedAttempt& a : read_pending()) {
        if (known.insert(a.client_id).second)
            loaded.push_back(std::move(a));
    }
    attempts_ = std::move(loaded);
}

std::vector<FinishedAttempt> RemoteExamStore::read_pending() {
    std::string why, left;
    const std::optional<std::string> text = read_own(pending_path_, kMaxExamFileBytes, why, left);
    if (!left.empty()) {
        log_line("Erreur lors de la lecture des examens en attente: " + pending_path_ + " (" +
                 left + ")");
        return {};
    }
    if (text) {
        try {
            return readable(exam_file_entries(*text), pending_path_);
        } catch (const std::exception& error) {
            why = error.what();
        }
    }
    if (!why.empty())
        notice(set_aside(pending_path_, "Le fichier des examens en attente", why));
    return {};
}

void RemoteExamStore::write_pending(const std::vector<FinishedAttempt>& pending) {
    try {
        if (pending.empty()) {
            remove_local_file(pending_path_);
            return;
        }
        Json entries = Json::array();
        for (const FinishedAttempt& a : pending) entries.push_back(to_json(a));
        cap(entries);
        make_private_folder(folder_);
        write_file_atomically(pending_path_, file_text(entries));
    } catch (const ProgressSaveError& error) {
        log_line(std::string("Erreur lors de l'enregistrement des examens en attente: ") +
                 error.what());
        throw;
    }
}

std::optional<BackendError> RemoteExamStore::send_pending(std::vector<FinishedAttempt>& pending) {
    while (!pending.empty()) {
        try {
            client_->insert(kAttemptsTable, exam_attempt_row(user_id_, pending.front()));
        } catch (const BackendError& error) {
            // The backend's refusal of a second copy: an earlier send got through.
            if (error.code() != "23505")
                return error;
        }
        pending.erase(pending.begin());
    }
    return std::nullopt;
}

void RemoteExamStore::add_attempt(const FinishedAttempt& attempt) {
    std::vector<FinishedAttempt> pending;
    std::optional<std::string> unkept;
    {
        make_private_folder(folder_);
        const FolderLock lock = locked(folder_, kLockPatience);
        pending = read_pending();
        if (std::none_of(pending.begin(), pending.end(),
                         [&](const auto& a) { return a.client_id == attempt.client_id; }))
            pending.push_back(attempt);
        // Written down before it is sent, so that a killed program still has it.
        try {
            write_pending(pending);
        } catch (const ProgressSaveError& error) {
            unkept = error.what();
        }
        if (std::none_of(attempts_.begin(), attempts_.end(),
                         [&](const auto& a) { return a.client_id == attempt.client_id; }))
            attempts_.push_back(attempt);
        const std::optional<BackendError> error = send_pending(pending);
        try {
            write_pending(pending);
        } catch (const ProgressSaveError& failure) {
            unkept = failure.what();
        }
        if (error) {
            log_line(std::string("Erreur lors de l'ajout de l'examen: ") + error->what());
            // The draft stays while the attempt is on no disk at all.
            if (!unkept)
                discard_draft();
            std::string text =
                "L'examen n'a pas pu être envoyé au serveur : " + french_error_message(*error);
            text += unkept ? "\nIl n'a pas non plus pu être gardé sur cet ordinateur : " + *unkept
                           : std::string(
                                 "\nIl est gardé sur cet ordinateur et sera envoyé au "
                                 "prochain démarrage.");
            throw ProgressSaveError(text);
        }
    }
    discard_draft();
}

}  // namespace qcm
