#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/backend_client.h"
#include "data/exam_attempt.h"
#include "data/json_fwd.h"
#include "data/local_file.h"
#include "data/progress_store.h"

// Where the mock exams are kept, beside the progress record and never inside it: the finished
// attempts (a local file, or the backend's qcm_exam_attempts) and the attempt being taken (a
// local file either way, written after every answer, so that it resumes after a crash).
// Every file gets what the progress file has: atomic writes, the folder lock, bounded reads of
// regular files only, leftovers of killed writes removed, an unreadable file set aside.
namespace qcm {

// A finished attempt as the backend's qcm_exam_attempts row: user_id, then to_json's columns.
Json exam_attempt_row(const std::string& user_id, const FinishedAttempt& attempt);

// The attempt being taken, in one file of its own.
class ExamDraft {
  public:
    explicit ExamDraft(std::string path);
    const std::string& path() const { return path_; }

    // The attempt in the file; none when there is none or it cannot be read (an unreadable file
    // is set aside, and `notice` says so in French).
    std::optional<ExamAttempt> read(std::optional<std::string>& notice) const;
    // Throws ProgressSaveError (French text), the previous state left whole.
    void write(const ExamAttempt& attempt) const;
    // Throws ProgressSaveError when the file cannot be removed.
    void remove() const;

  private:
    std::string path_;
};

class ExamStore {
  public:
    // Writes what was handed over before it goes.
    virtual ~ExamStore();

    // The finished attempts, oldest first.
    const std::vector<FinishedAttempt>& attempts() const { return attempts_; }
    // Keeps a finished attempt and forgets the draft. Throws ProgressSaveError (French text)
    // when it could not be kept where it belongs; it is in attempts() all the same, and with
    // the backend it waits on this computer to be sent later.
    virtual void add_attempt(const FinishedAttempt& attempt) = 0;

    // The attempt left unfinished by the last run, if any.
    std::optional<ExamAttempt> unfinished();
    // Hands the attempt to a thread of its own that writes it down, and returns at once: an
    // answer never waits for the disk. States handed over meanwhile give way to the latest.
    void save_draft(const ExamAttempt& attempt);
    // Returns once every state handed over is written (or has failed).
    void flush_draft();
    // Why the last write of the draft failed, once; none when it did not.
    std::optional<std::string> take_draft_failure();
    // Removes the draft once the writes under way are done. Throws ProgressSaveError.
    void discard_draft();
    const ExamDraft& draft() const { return draft_; }

    // What the user must be told once: a file that could not be read and where it was kept.
    std::vector<std::string> take_notices();

    // Where "now" comes from for the attempts' start times; tests fix it.
    WallClock now = [] { return std::chrono::system_clock::now(); };

  protected:
    explicit ExamStore(std::string draft_path);
    void notice(std::string text) { notices_.push_back(std::move(text)); }

    std::vector<FinishedAttempt> attempts_;

  private:
    struct DraftWriter;

    ExamDraft draft_;
    std::vector<std::string> notices_;
    std::unique_ptr<DraftWriter> writer_;  // started by the first save
};

// Far more attempts than anyone takes: beyond it the oldest go, so that the file stays small.
inline constexpr std::size_t kMaxKeptAttempts = 1000;
// Far beyond kMaxKeptAttempts attempts of 200 questions; a larger file is not one of ours.
inline constexpr std::size_t kMaxExamFileBytes = std::size_t{64} << 20;

// A user without an account: "qcm_exam_attempts.json" and "qcm_exam_in_progress.json" in the
// progress file's folder. An entry of the file that cannot be read is kept as it is and written
// back, so that nothing in the file is lost.
class LocalExamStore : public ExamStore {
  public:
    explicit LocalExamStore(const std::string& folder);

    void add_attempt(const FinishedAttempt& attempt) override;
    const std::string& path() const { return path_; }
    std::chrono::milliseconds lock_patience = kLockPatience;

  private:
    // The file's entries as they are; none (with a notice) when it could not be read.
    void read_file();
    std::string path_;
    Json entries_;  // every entry of the file, readable or not, oldest first
    bool unreadable_ = false;
};

// A signed-in user: the backend's qcm_exam_attempts, read when the store opens. An attempt is
// written to the user's pending file before it is sent and leaves it once the backend has it
// (or refuses it as a copy of one it has), so a failed send or a killed program loses nothing;
// attempts left there go out when the store opens and with the next one. The draft is
// "<pending folder>/<user>.exam-in-progress.json".
class RemoteExamStore : public ExamStore {
  public:
    // Throws std::invalid_argument without a client or with an empty user id.
    RemoteExamStore(std::shared_ptr<BackendClient> client, std::string user_id,
                    const std::string& pending_folder);

    void add_attempt(const FinishedAttempt& attempt) override;
    const std::string& pending_path() const { return pending_path_; }
    // Whether the backend's attempts were read (false after a failed load).
    bool loaded() const { return loaded_; }

  private:
    void load();
    // Sends the pending attempts oldest first; the first failure, if any.
    std::optional<BackendError> send_pending(std::vector<FinishedAttempt>& pending);
    std::vector<FinishedAttempt> read_pending();
    void write_pending(const std::vector<FinishedAttempt>& pending);

    std::shared_ptr<BackendClient> client_;
    std::string user_id_;
    std::string folder_;
    std::string pending_path_;
    bool loaded_ = false;
};

// The attempts of a file's text, each entry as it is ("attempts": [...]); throws
// std::runtime_error (French) when the text is not such a file.
Json exam_file_entries(std::string_view text);

}  // namespace qcm
