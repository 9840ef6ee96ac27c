#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/fsrs.h"
#include "data/json_fwd.h"

// One review of a question, as the local log file's lines and the backend's qcm_reviews rows
// hold it. The memory of the questions is these entries replayed (data/review_memory.h).
namespace qcm {

struct ReviewEntry {
    std::string question_id;  // the bank's stable id, "meteorologie-042"
    fsrs::UnixMillis reviewed_at = 0;
    fsrs::Grade grade = fsrs::Grade::good;
    std::string client_id;  // a UUID made by the computer that recorded it
};

// A graded answer before it is recorded: the store stamps it with the time and a client id.
struct GradedAnswer {
    std::string question_id;
    fsrs::Grade grade = fsrs::Grade::good;
};

// The grade of an answer given in a quiz or an exam: wrong "again", right after the 50/50 joker
// "hard", right "good". The store's record_reviews keeps it.
fsrs::Grade answer_grade(bool right, bool after_fiftyfifty = false);

// "again", "hard", "good".
const char* grade_name(fsrs::Grade grade);
std::optional<fsrs::Grade> grade_from_name(std::string_view name);

// 2026-12-23T09:00:00.000Z
std::string format_utc_millis(fsrs::UnixMillis time);
// An ISO 8601 date and time with an offset ("Z", "+01:00", "+0100", "+01"), a 'T' or a space
// between date and time, and an optional fraction of up to nine digits (truncated to the
// millisecond), as PostgreSQL and qcm-backend write a timestamptz. nullopt for anything else.
std::optional<fsrs::UnixMillis> parse_utc_timestamp(std::string_view text);

// Keys question_id, reviewed_at (ISO text, UTC), grade, client_id.
Json to_json(const ReviewEntry& entry);
// The entry a JSON object holds; nullopt with `why` (French) when it is not one.
std::optional<ReviewEntry> review_entry_from_json(const Json& json, std::string& why);
// The entry of these four texts, checked as review_entry_from_json checks them.
std::optional<ReviewEntry> review_entry_from_fields(std::string_view question_id,
                                                    std::string_view reviewed_at,
                                                    std::string_view grade,
                                                    std::string_view client_id, std::string& why);

// Longest question id kept; the bank's ids are a few dozen bytes.
inline constexpr std::size_t kMaxQuestionIdLength = 200;

}  // namespace qcm
