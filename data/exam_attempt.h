#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/json_fwd.h"
#include "data/question.h"

// One mock exam: the attempt being taken (what is drawn, chosen and flagged, the time used),
// its marking, and the finished attempt as it is kept. No Qt here.
namespace qcm {

struct ExamDefinition;

// One question of an attempt.
struct ExamItem {
    std::string id;           // the bank's stable id (question_id)
    std::string module;       // its module display name
    QuestionRecord question;  // a copy: an attempt resumes whatever the bank has become
    int chosen = -1;          // the AnswerEntry index of the chosen option; -1: unanswered
    bool flagged = false;     // "🚩 À revoir"
};

// An exam being taken. Saved after every answer, so that it resumes after a crash.
struct ExamAttempt {
    std::string client_id;             // unique, made once: the backend keeps one copy
    std::string exam;                  // ExamDefinition::key
    std::string started_at;            // ISO 8601 local time
    std::optional<int> limit_seconds;  // none: untimed
    int pass_mark = 0;                 // right answers needed for this paper's length
    std::vector<ExamItem> items;
    std::size_t current = 0;    // the displayed question
    double used_seconds = 0.0;  // time used until the last save
    // Finished, and to be kept as it stands: set before it is stored, so that an attempt whose
    // storing failed (or was cut short) is stored at the next start instead of taken again.
    bool handed_in = false;

    std::size_t answered_count() const;
    std::size_t unanswered_count() const { return items.size() - answered_count(); }
    std::size_t flagged_count() const;
    // Seconds left once `used` seconds are spent; none when untimed. Never below 0.
    std::optional<double> seconds_left(double used) const;
};

// The AnswerEntry indices of a question's options (index 2 and up), in display order.
std::vector<int> option_indices(const QuestionRecord& question);
// Chooses the option at that display position; false (nothing changes) when there is none.
bool choose_option(ExamItem& item, std::size_t position);
// The display position of the chosen option; none when unanswered.
std::optional<std::size_t> chosen_position(const ExamItem& item);
std::optional<std::size_t> correct_position(const ExamItem& item);

// One module's share of a finished attempt.
struct AttemptModule {
    std::string module;
    int right = 0;
    int asked = 0;
};

// One question of a finished attempt, as kept.
struct AttemptAnswer {
    std::string id;
    std::string module;
    int chosen = -1;  // AnswerEntry index; -1: unanswered
    int correct = 2;  // the question's correct_answer_index
};

// A finished attempt, kept whole in the local file and the backend.
struct FinishedAttempt {
    std::string client_id;
    std::string exam;
    std::string started_at;  // as the attempt had it (a backend row may carry an offset)
    double duration_seconds = 0.0;
    int score = 0;
    int total = 0;
    int pass_mark = 0;
    bool passed = false;
    std::vector<AttemptModule> modules;  // in the order the modules come in the paper
    std::vector<AttemptAnswer> questions;
};

// The marking: right answers against the pass mark, unanswered questions counting as wrong;
// `used_seconds` is the time the attempt took, at most its limit.
FinishedAttempt mark_attempt(const ExamAttempt& attempt, double used_seconds);

// Keys in this order: client_id, exam, started_at, duration_s, score, total, pass_mark,
// passed, modules, questions (chosen null when unanswered).
Json to_json(const FinishedAttempt& attempt);
// Throws std::runtime_error (French text) when the value is not a sound attempt.
FinishedAttempt finished_attempt_from_json(const Json& json);

// The attempt being taken, for the file that keeps it until it ends.
Json to_json(const ExamAttempt& attempt);
// Throws std::runtime_error (French text) when the value is not a sound attempt.
ExamAttempt exam_attempt_from_json(const Json& json);

// An attempt holds at most this many questions; a longer one in a file is refused.
inline constexpr std::size_t kMaxAttemptQuestions = 200;

// An attempt's start: local time to the second with its offset, "2026-12-22T10:00:00+01:00",
// which the backend's timestamp column reads as it is meant.
std::string exam_start_time(std::chrono::system_clock::time_point time);

// "31/40 — 77,5 %" (one decimal with a comma, none when whole).
std::string exam_score_text(int score, int total);
// "✅ Réussi" or "❌ Non réussi".
std::string exam_verdict_text(bool passed);
// "32 min 05 s", "1 h 02 min", "45 s".
std::string exam_time_text(double seconds);
// The countdown: "44:59", "1:00:00" from an hour on; whole seconds, rounded up.
std::string exam_clock_text(double seconds);
// "12 répondues · 28 sans réponse · 2 à revoir".
std::string exam_counts_text(const ExamAttempt& attempt);
// What "Terminer l'examen" asks: how many questions are unanswered and flagged.
std::string finish_question_text(const ExamAttempt& attempt);
// What the next start says of an attempt left unfinished, `left` seconds remaining (none:
// untimed).
std::string resume_offer_text(const ExamAttempt& attempt, const std::string& exam_name,
                              std::optional<double> left);

}  // namespace qcm
