#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/fsrs.h"
#include "data/question.h"
#include "data/review_memory.h"

// The review memory seen through the question bank: which questions a review quiz takes, and
// the figures of the review tab's memory panel and of the PDF report.
namespace qcm {

// The bank's questions by their stable id. Questions without an id cannot be reviewed: they are
// counted, and left out.
class QuestionIndex {
  public:
    struct Entry {
        const std::string* module;
        const QuestionRecord* question;
    };

    QuestionIndex() = default;
    // The bank must outlive the index.
    explicit QuestionIndex(const ModuleBank& bank);

    const Entry* find(const std::string& question_id) const;
    bool contains(const std::string& question_id) const { return entries_.count(question_id) > 0; }
    std::size_t size() const { return entries_.size(); }
    std::size_t without_id() const { return without_id_; }

  private:
    std::unordered_map<std::string, Entry> entries_;
    std::size_t without_id_ = 0;
};

// The largest review quiz.
inline constexpr std::size_t kReviewQuizSize = 20;

// What "❌ Réviser mes erreurs" finds.
struct ReviewPlan {
    enum class Kind {
        due,          // questions are due: `questions`, the most overdue first
        none_due,     // none is due, some were missed before: the next comes due at `next_due`
        never_missed  // nothing due and nothing ever missed
    };
    Kind kind = Kind::never_missed;
    std::vector<std::string> questions;  // ids, at most kReviewQuizSize
    std::size_t due_total = 0;           // every question due, taken or not
    std::optional<fsrs::UnixMillis> next_due;
};

ReviewPlan plan_review(const ReviewMemory& memory, const QuestionIndex& index, fsrs::UnixMillis now,
                       std::size_t limit = kReviewQuizSize);
// "Réviser quand même": the questions closest to due.
std::vector<std::string> questions_ahead(const ReviewMemory& memory, const QuestionIndex& index,
                                         fsrs::UnixMillis now, std::size_t limit = kReviewQuizSize);

// "Révision : 20 questions dues sur 57"
std::string due_review_heading(std::size_t taken, std::size_t due_total);
// "Révision anticipée : 20 questions"
std::string ahead_review_heading(std::size_t taken);
// "Révision : 3 questions marquées"
std::string bookmarks_review_heading(std::size_t taken);

// One local calendar day: the instant it ends, its day of the week (0 Sunday) and of the month.
struct LocalDay {
    fsrs::UnixMillis end = 0;
    int weekday = 0;
    int day_of_month = 1;
};
// Today and the `count` - 1 days after it, in the computer's time zone (days of 23 or 25 hours
// included).
std::vector<LocalDay> local_days_from(fsrs::UnixMillis now, int count);
// "Auj.", "Dem.", then "ven. 25": short enough for a chart's axis.
std::string day_label(const LocalDay& day, std::size_t position);

struct ModuleMemoryCounts {
    std::string module;
    int questions = 0;   // with a stable id
    int never_seen = 0;  // never reviewed
    int learning = 0;    // reviewed, stability under three weeks
    int mastered = 0;    // stability of three weeks or more
    int due_today = 0;   // due before the end of today, overdue ones included; among the above
};

struct DayLoad {
    std::string label;
    int due = 0;
};

struct MemorySummary {
    std::vector<ModuleMemoryCounts> modules;  // in bank order
    ModuleMemoryCounts total;                 // module "Total"
    std::vector<DayLoad> next_days;  // reviews coming due each day, today's with the overdue
};

// `days`: today first (local_days_from).
MemorySummary summarize_memory(const ModuleBank& bank, const ReviewMemory& memory,
                               const std::vector<LocalDay>& days);
// "05 - Connaissances générales en matière d'UAS" for "Module 05 - ...", under a "Module"
// heading; another name as it is.
std::string module_without_prefix(const std::string& module);
// "Questions maîtrisées : 312 / 1038"
std::string mastered_text(const MemorySummary& summary);
// When a review comes due, in local time as seen from `now`: "aujourd'hui à 14:05",
// "demain à 09:00", "le 24/12/2026 à 14:05".
std::string review_time_text(fsrs::UnixMillis time, fsrs::UnixMillis now);

}  // namespace qcm
