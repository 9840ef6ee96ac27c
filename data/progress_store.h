#pragma once

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/question.h"
#include "data/review_memory.h"

namespace qcm {

// The progress record is kept as ordered JSON so that a file's content, unknown keys
// included, comes back unchanged and is written in the record's key order.
using ProgressRecord = Json;

struct MistakeEntry {
    std::string module;
    int question_index = 0;
    QuestionRecord question;
};

Json to_json(const MistakeEntry& mistake);  // keys: module, question_index, question

// The record's defaults, keys in record order.
ProgressRecord default_progress_record();

// Adds the record's keys that `record` lacks, with their defaults; a complete record is left
// as it is, whatever its values hold (10.0 or "3" for a count: readers take any number form).
// Throws std::runtime_error (French text) when `record` is not an object.
ProgressRecord complete_progress_record(ProgressRecord record);

// score / total x 100 as a real, 0 when total is 0.
double session_percentage(int score, int total);

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// ISO 8601 local date and time without offset, with microseconds unless they are zero
// (2025-03-14T16:05:09.123456, 2025-03-14T16:05:09).
std::string iso_local_time(std::chrono::system_clock::time_point time);

// A failed write of the progress; what() says what failed.
class ProgressSaveError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A session the backend did not get, kept on this computer to be sent at the next sign-in or
// with the next session; what() is the backend's message.
class SessionWaitingError : public ProgressSaveError {
  public:
    using ProgressSaveError::ProgressSaveError;
};

// `record` with every figure cleared (sessions, per-module figures, totals, streak, last
// session); bookmarks, notes, badges and keys of its own stay.
ProgressRecord cleared_progress(ProgressRecord record);

// How a store's `sessions` list runs: the local store appends, the remote store loads the
// newest first.
enum class SessionOrder { oldest_first, newest_first };

// Shared by the local file store and the remote store.
class ProgressStore {
  public:
    virtual ~ProgressStore() = default;

    ProgressRecord data = default_progress_record();
    // Source of "now" for session dates and last_session; tests fix it.
    WallClock now = [] { return std::chrono::system_clock::now(); };

    virtual ProgressRecord load() = 0;
    virtual ProgressRecord default_data() const { return default_progress_record(); }
    virtual SessionOrder session_order() const { return SessionOrder::oldest_first; }
    // The local store throws ProgressSaveError when the file cannot be written; the remote
    // store logs its own failures and never throws.
    virtual void save() = 0;
    // Both stores throw ProgressSaveError when the session could not be kept: the local one
    // when its file cannot be written, the remote one when the backend did not get the session
    // (SessionWaitingError when it then waits on this computer to be sent later).
    virtual void add_session(const std::string& module, int score, int total, double time_spent,
                             const std::vector<MistakeEntry>& mistakes) = 0;
    // The settings tab's reset: every figure of the record and the memory of the questions
    // cleared and persisted, wherever the store keeps them. Throws ProgressSaveError (French
    // text) when it could not be done whole.
    virtual void reset_progress() {
        data = cleared_progress(std::move(data));
        save();
        review_memory_ = ReviewMemory();
    }
    // Finished quizzes kept on this computer that the backend does not hold yet, oldest first:
    // rows with module, score, total, percentage and time_spent. The figures shown count them.
    virtual Json waiting_sessions() const { return Json::array(); }

    // The memory of every answered question: its reviews replayed (data/review_memory.h). The
    // stores fill it when they open.
    virtual const ReviewMemory& review_memory() const { return review_memory_; }
    // Graded answers (a quiz's first validations, an exam's answers) as reviews made now, each
    // with a new client id: they join review_memory() at once and are kept, the local store's
    // in its log beside the progress file, the remote store's in its pending folder until they
    // go out with the next session (or send_reviews). Throws ProgressSaveError when they could
    // not be kept; they stay in the memory until the window closes.
    virtual void record_reviews(const std::vector<GradedAnswer>& answers);
    // The remote store sends the reviews that wait now: a review quiz records no session to
    // take them. Failures are logged and the reviews wait. Nothing for the local store.
    virtual void send_reviews() {}

  protected:
    // Keeps reviews just made; throws ProgressSaveError. This default keeps them nowhere.
    virtual void keep_reviews(const std::vector<ReviewEntry>& reviews);

    ReviewMemory review_memory_;
};

}  // namespace qcm
