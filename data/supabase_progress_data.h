#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/backend_client.h"
#include "data/json_number.h"
#include "data/pending_sessions.h"
#include "data/progress_store.h"
#include "data/review_log_file.h"

namespace qcm {

// A signed-in user's progress in the backend tables. Every operation catches its own
// failures and logs one French line; only add_session also throws, as the local store does,
// when the session did not reach the backend, so that the user is told.
//
// A session is recorded with one call of the backend's function qcm_record_progress, which
// inserts it and adds its figures to the module row and the totals in one transaction: two
// computers on one account never overwrite each other's figures. Its answer (the rows written)
// updates `data` without reading everything again, unless it shows that something else changed
// the user's figures meanwhile. Against a backend that lacks the function (a hosted project
// without its migration) the store falls back to separate requests: the session insert with the
// module-statistics read, then the module-statistics write with the global row's upsert, then
// the six reads of a load, which go out at once.
//
// Nothing is lost when the backend fails. Each session is first written to the user's pending
// file (PendingSessions), with a client id that the backend keeps unique, and leaves it once its
// row, its module figures and the totals are written. Sessions left there by a failed send or a
// killed program go out oldest first when the store opens and with the next session, in a few
// calls of the function for the whole backlog; a copy the backend already holds changes nothing.
// Without the function, totals and module figures are only ever computed from a record that
// loaded: after a failed load the store reloads first, and if that fails too it sends the row
// alone and keeps the figures for later.
//
// The memory of the questions is the user's rows of qcm_reviews, read page by page when the store
// opens, plus the reviews that wait to go out. A review is written to the user's waiting reviews
// file in the pending folder when it is recorded, goes out with the next session in the same
// call of the function (or with send_reviews), and leaves the file once the backend has it.
// Without the function, or with a function that predates reviews, each review is inserted on its
// own, a copy the backend holds already counting as recorded.
class SupabaseProgressData : public ProgressStore {
  public:
    // Throws std::invalid_argument without a client or with an empty user id. The pending
    // folder defaults to default_pending_folder(), which reads the environment.
    SupabaseProgressData(std::shared_ptr<BackendClient> client, std::string user_id);
    SupabaseProgressData(std::shared_ptr<BackendClient> client, std::string user_id,
                         std::string pending_folder);

    ProgressRecord load() override;
    SessionOrder session_order() const override { return SessionOrder::newest_first; }
    void save() override;
    // Throws SessionWaitingError with the backend's message when the session could not be sent
    // and waits in the pending file; ProgressSaveError when it could not be kept there either.
    // `data` is left as it was.
    void add_session(const std::string& module, int score, int total, double time_spent,
                     const std::vector<MistakeEntry>& mistakes) override;
    // Deletes the user's sessions, per-module rows and reviews and the sessions and reviews
    // waiting to be sent, and writes zero totals; then reloads. Throws ProgressSaveError (French,
    // the backend's own messages in the log) when any of it failed.
    void reset_progress() override;
    Json waiting_sessions() const override { return waiting_; }

    // Never throws: a failure is logged, and the reviews wait for the next call.
    void send_reviews() override;

    const PendingSessions& pending() const { return pending_; }
    const ReviewLogFile& waiting_reviews() const { return waiting_reviews_; }
    // Whether `data` holds the backend's record (false after a failed load).
    bool loaded() const { return loaded_; }

  protected:
    // Writes them to the waiting reviews file; throws ProgressSaveError. They go out in any case
    // with the next call.
    void keep_reviews(const std::vector<ReviewEntry>& reviews) override;

  private:
    // The user's reviews from the backend into the memory (logged on failure), then those that
    // wait in the file.
    void load_reviews();
    // The waiting reviews without the function: one insert each.
    std::optional<std::string> insert_waiting_reviews();
    // Rewrites the waiting reviews file without those now in the backend (another window's stay).
    void settle_waiting_reviews();
    // The record, or nullopt (logged) when a query or the assembly failed.
    std::optional<ProgressRecord> fetch();
    void reload();
    // Sends the sessions oldest first and removes those sent; stops at the first that cannot be
    // sent, whose error it returns. `reload_due` is set when `data` no longer matches the
    // backend. `may_reload`: without the function, a record that did not load is tried again.
    std::optional<std::string> send_pending(std::vector<PendingSession>& sessions, bool& reload_due,
                                            bool may_reload);
    // The unsent sessions through the function, in calls of a bounded size.
    std::optional<std::string> record_in_batches(std::vector<PendingSession>& sessions,
                                                 bool& reload_due);
    // The separate requests of a backend without the function.
    std::optional<std::string> send_one_by_one(std::vector<PendingSession>& sessions,
                                               bool& reload_due);
    void keep(const std::vector<PendingSession>& sessions);
    // The totals, last_session and module figures of one session whose row is in.
    void write_figures(const PendingSession& session, const SelectOutcome* module_rows);

    RestRequest save_request() const;
    void log_save_outcome(const SelectOutcome& outcome) const;
    // The update of the module's statistics row, or the insert of its first one; throws when
    // the read row cannot be used.
    RestRequest module_stats_write(const std::string& module, const Json& rows, int score,
                                   int total, double time_spent) const;

    std::shared_ptr<BackendClient> client_;
    std::string user_id_;
    PendingSessions pending_;
    bool loaded_ = false;
    bool without_function_ = false;  // learnt from the backend's answer
    std::string load_error_;
    std::optional<std::string> keep_error_;  // the last failed write of the pending file
    Json waiting_ = Json::array();           // the rows of the pending file as last written
    ReviewLogFile waiting_reviews_;
    std::vector<ReviewEntry> unsent_reviews_;  // oldest first; this window's and the file's
    bool reviews_in_function_ = true;          // false once the function refused them
};

// `record` brought up to the backend from qcm_record_progress's answer for `sent` sessions: their
// rows first (newest first), the totals and module figures the answer holds. False, `record`
// untouched, when the answer is not `record` plus those sessions (another computer recorded
// some too, some were in already) or is malformed: only a reload then gives the backend's record.
bool apply_function_answer(ProgressRecord& record, const Json& answer, std::size_t sent);

// The list as one JSON text: \u escapes outside ASCII, ", " between items, ": " after keys.
std::string serialize_mistakes(const std::vector<MistakeEntry>& mistakes);
std::string to_spaced_ascii_json(const Json& value);

}  // namespace qcm
