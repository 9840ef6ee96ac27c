#include "backend/progress_rpc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "backend/rest_rows.h"
#include "backend/schema.h"
#include "backend/util.h"

namespace qcm::backend {

namespace {

constexpr const char* kRecordProgress = "qcm_record_progress";
constexpr std::int64_t kMaxCount = 2147483647;  // the range of the integer columns

[[noreturn]] void refuse(const char* code, std::string message) {
    throw RpcRefusal{{400, code, std::move(message)}};
}

struct Session {
    std::string client_id;
    std::string module;
    std::int64_t score = 0;
    std::int64_t total = 0;
    double percentage = 0;
    double time_spent = 0;
    std::string mistakes = "[]";
    std::optional<std::string> recorded_at;
};

std::string field_name(std::size_t n, const char* field) {
    return "sessions[" + std::to_string(n) + "]: " + field;
}

// `(item ->> field)::integer`, coalesced to 0; the field is a number or null.
std::int64_t integer_field(const ordered_json& item, const char* field) {
    const auto v = item.find(field);
    if (v == item.end() || v->is_null())
        return 0;
    if (v->is_number_float())
        refuse("22P02", "invalid input syntax for type integer: \"" + v->dump() + "\"");
    const bool in_range =
        v->is_number_unsigned()
            ? v->get<std::uint64_t>() <= static_cast<std::uint64_t>(kMaxCount)
            : v->get<std::int64_t>() >= -kMaxCount - 1 && v->get<std::int64_t>() <= kMaxCount;
    if (!in_range)
        refuse("22003", "value \"" + v->dump() + "\" is out of range for type integer");
    return v->get<std::int64_t>();
}

double real_field(const ordered_json& item, const char* field) {
    const auto v = item.find(field);
    return v == item.end() || v->is_null() ? 0.0 : v->get<double>();
}

std::optional<std::string> text_field(const ordered_json& item, std::size_t n, const char* field,
                                      bool required) {
    const auto v = item.find(field);
    const bool absent = v == item.end() || v->is_null();
    if ((absent && required) || (!absent && !v->is_string()))
        refuse("22023", field_name(n, field) + " must be a text");
    if (absent)
        return std::nullopt;
    return v->get<std::string>();
}

void check_payload(const ordered_json& payload) {
    if (!payload.is_object())
        refuse("22023", "payload must be a JSON object");
    for (const auto& [key, value] : payload.items()) {
        if (key != "sessions" && key != "reviews")
            refuse("22023", "unknown key in payload: " + key);
    }
    for (const char* key : {"sessions", "reviews"}) {
        const auto list = payload.find(key);
        if (list != payload.end() && !list->is_array())
            refuse("22023", std::string("payload.") + key + " must be a JSON array");
    }
}

std::vector<Session> read_sessions(const ordered_json& payload) {
    const auto list = payload.find("sessions");
    if (list == payload.end())
        return {};
    std::vector<Session> sessions;
    for (std::size_t n = 0; n < list->size(); ++n) {
        const ordered_json& item = (*list)[n];
        if (!item.is_object())
            refuse("22023", field_name(n, "must be a JSON object"));
        Session s;
        s.client_id = *text_field(item, n, "client_id", true);
        s.module = *text_field(item, n, "module", true);
        s.mistakes = text_field(item, n, "mistakes", false).value_or("[]");
        s.recorded_at = text_field(item, n, "recorded_at", false);
        for (const char* field : {"score", "total", "percentage", "time_spent"}) {
            const auto v = item.find(field);
            if (v != item.end() && !v->is_null() && !v->is_number())
                refuse("22023", field_name(n, field) + " must be a number");
        }
        s.score = integer_field(item, "score");
        s.total = integer_field(item, "total");
        s.percentage = real_field(item, "percentage");
        s.time_spent = real_field(item, "time_spent");
        if (!is_uuid(s.client_id))
            refuse("22P02", "invalid input syntax for type uuid: \"" + s.client_id + "\"");
        s.client_id = to_lower_ascii(s.client_id);
        sessions.push_back(std::move(s));
    }
    return sessions;
}

// Characters, as PostgreSQL's length() counts them.
std::size_t utf8_length(const std::string& text) {
    std::size_t count = 0;
    for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

struct Review {
    std::string question_id;
    std::string reviewed_at;  // as stored: timestamptz text
    std::string grade;
    std::string client_id;
};

// As the table's own checks and types refuse them in PostgreSQL.
std::vector<Review> read_reviews(const ordered_json& payload) {
    const auto list = payload.find("reviews");
    if (list == payload.end())
        return {};
    std::vector<Review> reviews;
    for (std::size_t n = 0; n < list->size(); ++n) {
        const ordered_json& item = (*list)[n];
        const std::string at = "reviews[" + std::to_string(n) + "]: ";
        if (!item.is_object())
            refuse("22023", at + "must be a JSON object");
        Review r;
        for (auto [field, value] :
             {std::pair{"client_id", &r.client_id}, std::pair{"question_id", &r.question_id},
              std::pair{"reviewed_at", &r.reviewed_at}, std::pair{"grade", &r.grade}}) {
            const auto v = item.find(field);
            if (v == item.end() || !v->is_string())
                refuse("22023", at + field + " must be a text");
            *value = v->get<std::string>();
        }
        if (!is_uuid(r.client_id))
            refuse("22P02", "invalid input syntax for type uuid: \"" + r.client_id + "\"");
        r.client_id = to_lower_ascii(r.client_id);
        const auto time = parse_timestamp(trim(r.reviewed_at));
        if (!time) {
            refuse("22007", "invalid input syntax for type timestamp with time zone: \"" +
                                r.reviewed_at + "\"");
        }
        r.reviewed_at = format_timestamptz(*time);
        const std::size_t length = utf8_length(r.question_id);
        if (length < 1 || length > 200) {
            refuse("23514",
                   "new row for relation \"qcm_reviews\" violates check constraint "
                   "\"qcm_reviews_question_id_check\"");
        }
        if (r.grade != "again" && r.grade != "hard" && r.grade != "good") {
            refuse("23514",
                   "new row for relation \"qcm_reviews\" violates check constraint "
                   "\"qcm_reviews_grade_check\"");
        }
        reviews.push_back(std::move(r));
    }
    return reviews;
}

std::int64_t clamp_count(std::int64_t value) {
    return std::clamp<std::int64_t>(value, 0, kMaxCount);
}

std::vector<const Column*> columns_of(const char* table) {
    std::vector<const Column*> cols;
    for (const Column& c : find_table(table)->columns) cols.push_back(&c);
    return cols;
}

}  // namespace

const char* rpc_parameter(const std::string& function) {
    return function == kRecordProgress ? "payload" : nullptr;
}

std::string record_progress(Store& store, const std::string& user_id, const ordered_json& payload) {
    check_payload(payload);
    const std::vector<Session> sessions = read_sessions(payload);
    const std::vector<Review> reviews = read_reviews(payload);
    static const std::vector<const Column*> session_cols = columns_of("qcm_sessions");
    static const std::vector<const Column*> totals_cols = columns_of("qcm_user_stats");
    static const std::vector<const Column*> module_cols = columns_of("qcm_module_stats");

    auto c = store.connection();
    Transaction tx(*c);
    // The write lock makes every call on the database take turns: no figure is read by one call
    // while another changes it.
    if (!sessions.empty()) {
        auto row = c->prepare(
            "INSERT INTO qcm_user_stats (user_id, created_at) VALUES (?, ?) "
            "ON CONFLICT (user_id) DO NOTHING");
        row.bind_all({user_id, format_timestamptz(now_micros())}).run();
    }

    auto insert_session = c->prepare(
        "INSERT INTO qcm_sessions (user_id, module, score, total, percentage, time_spent, "
        "mistakes, created_at, client_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (user_id, client_id) DO NOTHING RETURNING " +
        column_list(session_cols));
    // The application's rules: one more attempt, the best percentage kept, the average time
    // taken over every attempt.
    auto add_to_module = c->prepare(
        "INSERT INTO qcm_module_stats (user_id, module, attempts, total_questions, total_correct, "
        "best_score, avg_time, created_at) VALUES (?, ?, 1, ?, ?, ?, ?, ?) "
        "ON CONFLICT (user_id, module) DO UPDATE SET "
        "attempts = min(attempts + 1, 2147483647), "
        "total_questions = min(max(total_questions + excluded.total_questions, 0), 2147483647), "
        "total_correct = min(max(total_correct + excluded.total_correct, 0), 2147483647), "
        "best_score = max(best_score, excluded.best_score), "
        "avg_time = (avg_time * attempts + excluded.avg_time) / min(attempts + 1, 2147483647)");

    std::string inserted = "[";
    std::size_t count = 0;
    std::int64_t added_questions = 0;
    std::int64_t added_correct = 0;
    std::optional<std::string> last_recorded;
    std::int64_t stamp = 0;
    for (const Session& s : sessions) {
        // Strictly increasing, so that sessions read back newest first keep their order.
        stamp = std::max(now_micros(), stamp + 1);
        const std::string created_at = format_timestamptz(stamp);
        insert_session.bind_all({user_id, s.module, s.score, s.total, s.percentage, s.time_spent,
                                 s.mistakes, created_at, s.client_id});
        std::string row;
        const bool added = append_rows(row, insert_session, session_cols, true) == 1;
        insert_session.reset();
        if (!added)
            continue;  // recorded by an earlier call
        inserted += (count++ ? "," : "") + row;
        add_to_module
            .bind_all({user_id, s.module, clamp_count(s.total), clamp_count(s.score),
                       std::max(0.0, s.percentage), s.time_spent, created_at})
            .run();
        add_to_module.reset();
        added_questions += s.total;
        added_correct += s.score;
        if (s.recorded_at)
            last_recorded = s.recorded_at;
    }
    inserted += "]";

    if (count > 0) {
        auto totals = c->prepare(
            "UPDATE qcm_user_stats SET "
            "total_questions = min(max(total_questions + ?, 0), 2147483647), "
            "total_correct = min(max(total_correct + ?, 0), 2147483647), "
            "last_session = coalesce(?, last_session) WHERE user_id = ?");
        totals
            .bind_all({added_questions, added_correct,
                       last_recorded ? Value(*last_recorded) : Value(nullptr), user_id})
            .run();
    }

    // Reviews the user has already (by client_id) are left as they are.
    std::int64_t reviews_added = 0;
    if (!reviews.empty()) {
        auto insert_review = c->prepare(
            "INSERT INTO qcm_reviews (user_id, question_id, reviewed_at, grade, client_id, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, client_id) DO NOTHING "
            "RETURNING 1");
        const std::string created_at = format_timestamptz(now_micros());
        for (const Review& r : reviews) {
            insert_review.bind_all(
                {user_id, r.question_id, r.reviewed_at, r.grade, r.client_id, created_at});
            if (insert_review.step())
                ++reviews_added;
            insert_review.reset();
        }
    }

    std::string answer = "{\"sessions\":" + inserted + ",\"user_stats\":";
    auto totals_row =
        c->prepare("SELECT " + column_list(totals_cols) + " FROM qcm_user_stats WHERE user_id = ?");
    totals_row.bind_all({user_id});
    std::string totals_json;
    answer += append_rows(totals_json, totals_row, totals_cols, true) == 1 ? totals_json : "null";
    answer += ",\"module_stats\":";
    auto module_rows = c->prepare("SELECT " + column_list(module_cols) +
                                  " FROM qcm_module_stats WHERE user_id = ? ORDER BY id");
    module_rows.bind_all({user_id});
    append_rows(answer, module_rows, module_cols, false);
    answer += ",\"reviews_added\":" + std::to_string(reviews_added) + "}";
    tx.commit();
    return answer;
}

}  // namespace qcm::backend
