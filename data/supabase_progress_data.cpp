#include "data/supabase_progress_data.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "data/log.h"
#include "data/progress_rules.h"
#include "data/remote_reviews.h"

namespace qcm {

namespace {

constexpr const char* kUserStats = "qcm_user_stats";
constexpr const char* kSessions = "qcm_sessions";
constexpr const char* kBookmarks = "qcm_bookmarks";
constexpr const char* kNotes = "qcm_notes";
constexpr const char* kBadges = "qcm_badges";
constexpr const char* kModuleStats = "qcm_module_stats";

// A note's key part: the value as text, without quotes for text.
std::string key_text(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

Json column_or(const Json& row, const char* key, Json fallback) {
    auto found = row.find(key);
    return found == row.end() || found->is_null() ? fallback : *found;
}

RestRequest select_request(const char* table, EqFilters filters,
                           std::optional<OrderBy> order = std::nullopt) {
    RestRequest request;
    request.table = table;
    request.filters = std::move(filters);
    request.order = std::move(order);
    return request;
}

RestRequest write_request(RestRequest::Kind kind, const char* table, Json body,
                          EqFilters filters = {}) {
    RestRequest request;
    request.kind = kind;
    request.table = table;
    request.body = std::move(body);
    request.filters = std::move(filters);
    return request;
}

void throw_if_failed(const SelectOutcome& outcome) {
    if (outcome.error)
        throw *outcome.error;
}

constexpr const char* kRecordProgress = "qcm_record_progress";
// One call's body stays well under what a backend takes at once (qcm-backend: 1 MiB).
constexpr std::size_t kBatchBytes = 512 * 1024;

// A session as the function takes it: the row without user_id (the caller's own is used), and
// the time of the end of the quiz for last_session.
Json function_session(const PendingSession& session) {
    Json item = Json::object();
    for (const auto& [key, value] : session.row.items()) {
        if (key != "user_id")
            item[key] = value;
    }
    item["recorded_at"] = session.recorded_at;
    return item;
}

// stats_by_module from qcm_module_stats rows; throws on a row that cannot be read.
Json stats_by_module_from(const Json& rows) {
    Json stats_by_module = Json::object();
    for (const auto& row : rows) {
        stats_by_module[row.at("module").get<std::string>()] =
            to_json(module_stats_from(row, UnreadableFigure::fails));
    }
    return stats_by_module;
}

// The totals, streak and last session of the user's global row.
void take_global_row(ProgressRecord& record, const Json& global) {
    record["total_questions"] = column_or(global, "total_questions", 0);
    record["total_correct"] = column_or(global, "total_correct", 0);
    record["streak_days"] = column_or(global, "streak_days", 0);
    record["last_session"] = column_or(global, "last_session", nullptr);
}

// Counts read and added clamped (progress_rules), so that no answer can overflow them.
long long count_of(const Json& value) {
    return std::clamp(integer_from_column(value), 0LL, kMaxCount);
}

long long attempts_of(const Json& stats_by_module) {
    long long attempts = 0;
    for (const auto& [module, stats] : stats_by_module.items())
        attempts = add_counts(attempts, count_of(stats.at("attempts")));
    return attempts;
}

}  // namespace

std::string to_spaced_ascii_json(const Json& value) {
    if (value.is_object()) {
        std::string out = "{";
        bool first = true;
        for (const auto& [key, item] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += Json(key).dump(-1, ' ', true);
            out += ": ";
            out += to_spaced_ascii_json(item);
        }
        return out + "}";
    }
    if (value.is_array()) {
        std::string out = "[";
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0)
                out += ", ";
            out += to_spaced_ascii_json(value[i]);
        }
        return out + "]";
    }
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string serialize_mistakes(const std::vector<MistakeEntry>& mistakes) {
    Json list = Json::array();
    for (const auto& mistake : mistakes) list.push_back(to_json(mistake));
    return to_spaced_ascii_json(list);
}

SupabaseProgressData::SupabaseProgressData(std::shared_ptr<BackendClient> client,
                                           std::string user_id)
    : SupabaseProgressData(std::move(client), std::move(user_id), default_pending_folder()) {}

SupabaseProgressData::SupabaseProgressData(std::shared_ptr<BackendClient> client,
                                           std::string user_id, std::string pending_folder)
    : client_(std::move(client)),
      user_id_(std::move(user_id)),
      pending_(std::move(pending_folder), user_id_),
      waiting_reviews_(pending_.folder() + "/" + pending_file_name(user_id_) + ".reviews.jsonl") {
    if (!client_)
        throw std::invalid_argument("le magasin de progression distant demande un client");
    if (user_id_.empty())
        throw std::invalid_argument("le magasin de progression distant demande un utilisateur");
    reload();

    // Sessions and reviews a failed send or a killed program left behind go out now. With none
    // waiting, the lock is only tried, to clear what killed writes left: the sign-in never waits
    // for it.
    std::error_code no_folder;
    if (!std::filesystem::is_directory(pending_.folder(), no_folder)) {
        load_reviews();
        return;
    }
    const auto present = [](const std::string& path) {
        std::error_code no_file;
        return std::filesystem::symlink_status(path, no_file).type() !=
               std::filesystem::file_type::not_found;
    };
    const bool waiting = present(pending_.path()) || present(waiting_reviews_.path());
    PendingSessions::Lock lock(pending_, waiting ? kLockPatience : std::chrono::milliseconds(0));
    if (lock.busy()) {
        if (waiting) {
            log_line("Erreur lors de l'envoi des sessions en attente: " + pending_.folder() +
                     " est utilisé par un autre programme depuis " + patience_text(kLockPatience));
        }
        return;
    }
    if (lock.held())
        pending_.remove_leftovers();
    load_reviews();
    if (!waiting)
        return;
    std::vector<PendingSession> sessions = pending_.read();
    if (sessions.empty() && unsent_reviews_.empty())
        return;
    bool reload_due = false;
    if (const auto error = send_pending(sessions, reload_due, false))
        log_line("Erreur lors de l'envoi des sessions en attente: " + *error);
    keep(sessions);
    settle_waiting_reviews();
    if (reload_due)
        reload();
}

void SupabaseProgressData::load_reviews() {
    try {
        const FetchedReviews fetched = fetch_reviews(*client_, user_id_);
        review_memory_.add_all(fetched.entries);
        if (fetched.unreadable > 0) {
            log_line("Erreur lors du chargement des révisions: " +
                     std::to_string(fetched.unreadable) + " ligne(s) illisible(s) ignorée(s)");
        }
    } catch (const std::exception& error) {
        log_line(std::string("Erreur lors du chargement des révisions: ") + error.what());
    }
    const ReviewLogFile::Contents waiting = waiting_reviews_.read();
    if (const auto report = review_log_report(waiting_reviews_.path(), waiting))
        log_line(*report);
    for (const ReviewEntry& review : waiting.entries) {
        if (!review_memory_.knows(review.client_id))
            unsent_reviews_.push_back(review);
    }
    review_memory_.add_all(waiting.entries);
}

void SupabaseProgressData::keep_reviews(const std::vector<ReviewEntry>& reviews) {
    unsent_reviews_.insert(unsent_reviews_.end(), reviews.begin(), reviews.end());
    PendingSessions::Lock lock(pending_);
    if (lock.busy()) {
        log_line("Erreur lors de l'enregistrement des révisions en attente: " + pending_.folder() +
                 " est utilisé par un autre programme depuis " + patience_text(kLockPatience));
    }
    waiting_reviews_.append(reviews);
}

void SupabaseProgressData::send_reviews() {
    if (unsent_reviews_.empty())
        return;
    PendingSessions::Lock lock(pending_);
    std::vector<PendingSession> none;
    bool reload_due = false;
    if (const auto error = send_pending(none, reload_due, false))
        log_line("Erreur lors de l'envoi des révisions: " + *error);
    settle_waiting_reviews();
    if (reload_due)
        reload();
}

std::optional<std::string> SupabaseProgressData::insert_waiting_reviews() {
    std::optional<std::string> error;
    const std::vector<std::string> recorded =
        insert_reviews(*client_, user_id_, unsent_reviews_, error);
    const std::unordered_set<std::string> in(recorded.begin(), recorded.end());
    unsent_reviews_.erase(
        std::remove_if(unsent_reviews_.begin(), unsent_reviews_.end(),
                       [&](const ReviewEntry& r) { return in.count(r.client_id); }),
        unsent_reviews_.end());
    return error;
}

void SupabaseProgressData::settle_waiting_reviews() {
    const ReviewLogFile::Contents waiting = waiting_reviews_.read();
    if (waiting.problem)
        return;
    std::unordered_set<std::string> unsent;
    for (const ReviewEntry& review : unsent_reviews_) unsent.insert(review.client_id);
    std::string kept;
    bool changed = waiting.torn_last_line || waiting.unreadable_lines > 0;
    for (const ReviewEntry& review : waiting.entries) {
        // Known here and no longer waiting: it is in. Another window's stay for it to send.
        if (review_memory_.knows(review.client_id) && unsent.count(review.client_id) == 0) {
            changed = true;
            continue;
        }
        kept += review_log_line(review);
    }
    if (!changed)
        return;
    try {
        if (kept.empty())
            waiting_reviews_.remove();
        else
            write_file_atomically(waiting_reviews_.path(), kept);
    } catch (const ProgressSaveError& error) {
        log_line(std::string("Erreur lors de l'enregistrement des révisions en attente: ") +
                 error.what());
    }
}

ProgressRecord SupabaseProgressData::load() {
    return fetch().value_or(default_data());
}

void SupabaseProgressData::reload() {
    std::optional<ProgressRecord> record = fetch();
    loaded_ = record.has_value();
    data = loaded_ ? std::move(*record) : default_data();
}

std::optional<ProgressRecord> SupabaseProgressData::fetch() {
    const EqFilters mine = {{"user_id", user_id_}};
    try {
        const std::vector<SelectOutcome> outcomes = client_->select_concurrently({
            {kUserStats, mine, std::nullopt},
            {kSessions, mine, OrderBy{"created_at", true}},
            {kBookmarks, mine, std::nullopt},
            {kNotes, mine, std::nullopt},
            {kBadges, mine, std::nullopt},
            {kModuleStats, mine, std::nullopt},
        });
        for (const auto& outcome : outcomes) throw_if_failed(outcome);
        const Json& user_stats = outcomes[0].rows;

        Json notes = Json::object();
        for (const auto& row : outcomes[3].rows) {
            notes[key_text(row.at("module")) + "_" + key_text(row.at("question_index"))] =
                row.at("note");
        }
        Json badges = Json::array();
        for (const auto& row : outcomes[4].rows) badges.push_back(row.at("badge_name"));
        Json stats_by_module = stats_by_module_from(outcomes[5].rows);

        ProgressRecord record = default_data();
        record["sessions"] = outcomes[1].rows;
        record["bookmarks"] = outcomes[2].rows;
        record["notes"] = std::move(notes);
        record["stats_by_module"] = std::move(stats_by_module);
        if (!user_stats.empty())
            take_global_row(record, user_stats.at(0));
        record["badges"] = std::move(badges);
        return record;
    } catch (const std::exception& error) {
        load_error_ = error.what();
        log_line("Erreur lors du chargement des données: " + load_error_);
        return std::nullopt;
    }
}

RestRequest SupabaseProgressData::save_request() const {
    Json row = Json::object();
    row["user_id"] = user_id_;
    row["total_questions"] = data.value("total_questions", Json(0));
    row["total_correct"] = data.value("total_correct", Json(0));
    row["streak_days"] = data.value("streak_days", Json(0));
    row["last_session"] = data.value("last_session", Json(nullptr));
    RestRequest request = write_request(RestRequest::Kind::upsert, kUserStats, std::move(row));
    request.on_conflict = "user_id";
    return request;
}

void SupabaseProgressData::log_save_outcome(const SelectOutcome& outcome) const {
    if (outcome.error)
        log_line(std::string("Erreur lors de la sauvegarde: ") + outcome.error->what());
}

void SupabaseProgressData::save() {
    log_save_outcome(client_->send_concurrently({save_request()}).at(0));
}

RestRequest SupabaseProgressData::module_stats_write(const std::string& module, const Json& rows,
                                                     int score, int total,
                                                     double time_spent) const {
    if (!rows.empty()) {
        const ModuleStats after = after_session(
            module_stats_from(rows.at(0), UnreadableFigure::fails), score, total, time_spent);
        return write_request(RestRequest::Kind::update, kModuleStats, to_json(after),
                             {{"user_id", user_id_}, {"module", module}});
    }
    Json row = Json::object();
    row["user_id"] = user_id_;
    row["module"] = module;
    Json figures = to_json(after_session({}, score, total, time_spent));
    for (auto& [key, value] : figures.items()) row[key] = std::move(value);
    return write_request(RestRequest::Kind::insert, kModuleStats, std::move(row));
}

void SupabaseProgressData::add_session(const std::string& module, int score, int total,
                                       double time_spent,
                                       const std::vector<MistakeEntry>& mistakes) {
    PendingSession session;
    session.recorded_at = iso_local_time(now());
    session.row = session_row("user_id", user_id_, module, score, total, time_spent,
                              serialize_mistakes(mistakes));
    session.row["client_id"] = new_client_id();

    // Written down before it is sent, so that a killed program still has it. A program that
    // holds the folder for long is stopped or hung: the session goes out without waiting for it.
    PendingSessions::Lock lock(pending_);
    if (lock.busy()) {
        log_line("Erreur lors de l'enregistrement des sessions en attente: " + pending_.folder() +
                 " est utilisé par un autre programme depuis " + patience_text(kLockPatience));
    }
    std::vector<PendingSession> sessions = pending_.read();
    sessions.push_back(std::move(session));
    keep(sessions);
    const std::optional<std::string> unkept = keep_error_;

    bool reload_due = false;
    const std::optional<std::string> error = send_pending(sessions, reload_due, true);
    keep(sessions);
    settle_waiting_reviews();
    if (reload_due)
        reload();
    if (error) {
        // Sessions go out in order: this one, the newest, is not in the backend.
        log_line("Erreur lors de l'ajout de session: " + *error);
        if (unkept) {
            throw ProgressSaveError(
                "La session n'a pu ni être envoyée au serveur ni être gardée sur cet "
                "ordinateur : " +
                *unkept);
        }
        throw SessionWaitingError(*error);
    }
}

void SupabaseProgressData::reset_progress() {
    std::string failures;
    {
        // Under the folder's lock, so that no other program sends these sessions meanwhile.
        PendingSessions::Lock lock(pending_);
        keep({});
        if (keep_error_)
            failures =
                "Les sessions en attente d'envoi n'ont pas pu être effacées : " + *keep_error_;
        unsent_reviews_.clear();
        try {
            waiting_reviews_.remove();
        } catch (const ProgressSaveError& error) {
            failures +=
                std::string(failures.empty() ? "" : "\n") +
                "Les révisions en attente d'envoi n'ont pas pu être effacées : " + error.what();
        }
    }
    data = cleared_progress(std::move(data));
    const EqFilters mine = {{"user_id", user_id_}};
    const std::vector<SelectOutcome> outcomes = client_->send_concurrently(
        {write_request(RestRequest::Kind::remove, kSessions, Json::object(), mine),
         write_request(RestRequest::Kind::remove, kModuleStats, Json::object(), mine),
         save_request(), reviews_removal(user_id_)});
    bool server_failed = false;
    for (const SelectOutcome& outcome : outcomes) {
        if (outcome.error) {
            log_line(std::string("Erreur lors de la réinitialisation: ") + outcome.error->what());
            server_failed = true;
        }
    }
    reload();
    // The memory is what the server still holds once its reviews are gone (none, unless the
    // delete failed).
    review_memory_ = ReviewMemory();
    if (outcomes.back().error)
        load_reviews();
    if (server_failed) {
        failures =
            "Le serveur n'a pas effacé toute la progression : réessayez une fois la "
            "connexion rétablie." +
            (failures.empty() ? std::string() : "\n" + failures);
    }
    if (!failures.empty())
        throw ProgressSaveError(failures);
}

std::optional<std::string> SupabaseProgressData::send_pending(std::vector<PendingSession>& sessions,
                                                              bool& reload_due, bool may_reload) {
    if (!without_function_) {
        if (auto error = record_in_batches(sessions, reload_due))
            return error;
    }
    if (!sessions.empty()) {
        // Totals and module figures come only from a record that loaded.
        if (!loaded_ && may_reload)
            reload();
        if (auto error = send_one_by_one(sessions, reload_due))
            return error;
    }
    if (unsent_reviews_.empty())
        return std::nullopt;
    return insert_waiting_reviews();
}

std::optional<std::string> SupabaseProgressData::record_in_batches(
    std::vector<PendingSession>& sessions, bool& reload_due) {
    for (;;) {
        // The oldest unsent sessions, as many as fit in one call; a larger one goes alone.
        Json batch = Json::array();
        std::vector<std::size_t> taken;
        std::size_t bytes = 0;
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (sessions[i].stage != PendingSession::Stage::unsent)
                continue;  // its row may be in without its figures: the separate requests finish it
            Json item = function_session(sessions[i]);
            const std::size_t size =
                item.dump(-1, ' ', false, Json::error_handler_t::replace).size();
            if (!taken.empty() && bytes + size > kBatchBytes)
                break;
            bytes += size;
            taken.push_back(i);
            batch.push_back(std::move(item));
        }
        // The reviews that wait ride along, in the room the sessions leave.
        Json reviews = Json::array();
        if (reviews_in_function_) {
            for (const ReviewEntry& review : unsent_reviews_) {
                Json item = function_review(review);
                const std::size_t size = item.dump().size();
                if ((!taken.empty() || !reviews.empty()) && bytes + size > kBatchBytes)
                    break;
                bytes += size;
                reviews.push_back(std::move(item));
            }
        }
        if (taken.empty() && reviews.empty())
            return std::nullopt;

        const std::size_t review_count = reviews.size();
        Json payload = Json::object();
        payload["sessions"] = std::move(batch);
        if (review_count > 0)
            payload["reviews"] = std::move(reviews);
        Json args = Json::object();
        args["payload"] = std::move(payload);
        Json answer;
        try {
            answer = client_->rpc(kRecordProgress, args);
        } catch (const BackendError& error) {
            if (review_count > 0 && reviews_unknown_to_function(error)) {
                reviews_in_function_ = false;  // they go one by one, once the sessions are in
                continue;
            }
            if (!function_not_found(error))
                return std::string(error.what());
            without_function_ = true;
            return std::nullopt;
        }
        unsent_reviews_.erase(unsent_reviews_.begin(),
                              unsent_reviews_.begin() + static_cast<std::ptrdiff_t>(review_count));
        if (!loaded_ || !apply_function_answer(data, answer, taken.size()))
            reload_due = true;
        // The pending file is rewritten once, by the caller: a killed program sends these again,
        // which the function takes as already recorded.
        std::vector<bool> recorded(sessions.size(), false);
        for (const std::size_t i : taken) recorded[i] = true;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (!recorded[i])
                sessions[kept++] = std::move(sessions[i]);
        }
        sessions.resize(kept);
    }
}

bool apply_function_answer(ProgressRecord& record, const Json& answer, std::size_t sent) {
    try {
        const Json& rows = answer.at("sessions");
        const Json& global = answer.at("user_stats");
        const Json& modules = answer.at("module_stats");
        // Fewer rows than sessions: some were in already, from a call whose answer was lost.
        if (!rows.is_array() || rows.size() != sent || !global.is_object() || !modules.is_array())
            return false;
        long long questions = count_of(record.value("total_questions", Json(0)));
        long long correct = count_of(record.value("total_correct", Json(0)));
        for (const Json& row : rows) {
            questions = add_counts(questions, count_of(row.at("total")));
            correct = add_counts(correct, count_of(row.at("score")));
        }
        Json stats_by_module = stats_by_module_from(modules);
        // Figures that are not this record's plus these sessions': another computer recorded
        // sessions too, whose rows only a reload brings.
        if (count_of(global.at("total_questions")) != questions ||
            count_of(global.at("total_correct")) != correct ||
            attempts_of(stats_by_module) !=
                add_counts(attempts_of(record.at("stats_by_module")), static_cast<long long>(sent)))
            return false;

        Json sessions = Json::array();
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) sessions.push_back(*row);
        for (auto& row : record.at("sessions")) sessions.push_back(std::move(row));
        record["sessions"] = std::move(sessions);
        record["stats_by_module"] = std::move(stats_by_module);
        take_global_row(record, global);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<std::string> SupabaseProgressData::send_one_by_one(
    std::vector<PendingSession>& sessions, bool& reload_due) {
    for (std::size_t i = 0; i < sessions.size();) {
        PendingSession& session = sessions[i];
        if (session.stage == PendingSession::Stage::applying) {
            // Its figures may already be written: counting them again would be worse.
            sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
            keep(sessions);
            continue;
        }
        std::optional<SelectOutcome> module_rows;
        if (session.stage == PendingSession::Stage::unsent ||
            session.stage == PendingSession::Stage::sending) {
            // Should it go in without its figures, the function must never take it as complete.
            session.stage = PendingSession::Stage::sending;
            keep(sessions);
            // The module's figures are read while the insert waits on the network; they are used
            // only once the row is in.
            std::vector<SelectOutcome> outcomes = client_->send_concurrently(
                {write_request(RestRequest::Kind::insert, kSessions, session.row),
                 select_request(kModuleStats,
                                {{"user_id", user_id_},
                                 {"module", session.row.value("module", std::string())}})});
            const std::optional<BackendError>& refused = outcomes.at(0).error;
            // The backend's refusal of a second copy: an earlier send got through.
            if (refused && refused->code() != "23505")
                return std::string(refused->what());
            reload_due = true;
            session.stage = PendingSession::Stage::sent;
            module_rows = std::move(outcomes.at(1));
        }
        if (!loaded_) {
            // The row alone: totals computed from a record that did not load would overwrite
            // the user's own.
            keep(sessions);
            log_line("Erreur lors de la mise à jour des totaux: " + load_error_);
            ++i;
            continue;
        }
        session.stage = PendingSession::Stage::applying;
        keep(sessions);
        write_figures(session, module_rows ? &*module_rows : nullptr);
        reload_due = true;
        sessions.erase(sessions.begin() + static_cast<std::ptrdiff_t>(i));
        keep(sessions);
    }
    return std::nullopt;
}

void SupabaseProgressData::keep(const std::vector<PendingSession>& sessions) {
    try {
        pending_.write(sessions);
        keep_error_.reset();
        waiting_ = Json::array();
        for (const PendingSession& session : sessions) waiting_.push_back(session.row);
    } catch (const ProgressSaveError& error) {
        keep_error_ = error.what();
        log_line("Erreur lors de l'enregistrement des sessions en attente: " + *keep_error_);
    }
}

void SupabaseProgressData::write_figures(const PendingSession& session,
                                         const SelectOutcome* module_rows) {
    std::string module;
    int score = 0;
    int total = 0;
    double time_spent = 0.0;
    try {
        const Json& row = session.row;
        module = row.at("module").get<std::string>();
        score = static_cast<int>(integer_from_column(row.at("score")));
        total = static_cast<int>(integer_from_column(row.at("total")));
        time_spent = real_from_column(row.at("time_spent"));
        const long long total_questions =
            integer_from_column(data.value("total_questions", Json(0))) + total;
        const long long total_correct =
            integer_from_column(data.value("total_correct", Json(0))) + score;
        data["total_questions"] = total_questions;
        data["total_correct"] = total_correct;
        data["last_session"] = session.recorded_at;
    } catch (const std::exception& error) {
        log_line(std::string("Erreur lors de l'ajout de session: ") + error.what());
        return;
    }

    SelectOutcome read;
    if (module_rows == nullptr) {
        read = client_
                   ->send_concurrently(
                       {select_request(kModuleStats, {{"user_id", user_id_}, {"module", module}})})
                   .at(0);
        module_rows = &read;
    }

    // The statistics write and the global row's upsert are independent: they go out together,
    // and their outcomes are logged in step order.
    std::vector<RestRequest> writes;
    std::optional<std::string> stats_error;
    try {
        throw_if_failed(*module_rows);
        writes.push_back(module_stats_write(module, module_rows->rows, score, total, time_spent));
    } catch (const std::exception& error) {
        stats_error = error.what();
    }
    writes.push_back(save_request());
    const std::vector<SelectOutcome> written = client_->send_concurrently(writes);
    if (!stats_error && written.size() > 1 && written.front().error)
        stats_error = written.front().error->what();
    if (stats_error)
        log_line("Erreur lors de la mise à jour des stats du module: " + *stats_error);
    log_save_outcome(written.back());
}

}  // namespace qcm
