#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "data/progress_store.h"

namespace qcm {

// The figures the statistics tab and the exports show, read from a progress record. Values
// that a hand-edited file or a backend row holds in the wrong type count as 0.

// One row of the per-module table, and one bar of the module chart.
struct ModuleSummary {
    std::string name;        // display name, "Module 01 - Réglementation aérienne"
    std::string short_name;  // "Module 01"
    std::string tick;        // "M01"
    long long attempts = 0;
    long long total_questions = 0;
    long long total_correct = 0;
    double best_score = 0.0;
    double avg_time = 0.0;
    std::string success_text;   // "85.0%"
    std::string best_text;      // "90.0%"
    std::string avg_time_text;  // "2:05"
};

struct ProgressSummary {
    long long total_questions = 0;
    long long total_correct = 0;
    std::string rate_text;  // "0.0%" when no question was answered
    std::size_t session_count = 0;
    // Of session_count, those kept on this computer until the backend has them.
    std::size_t waiting_count = 0;
    // The percentages of the ten most recent sessions, oldest first.
    std::vector<double> recent_scores;
    // Every module of stats_by_module, in the record's order.
    std::vector<ModuleSummary> modules;

    // The module chart's bars: the first five modules.
    std::vector<ModuleSummary> chart_modules() const;
};

inline constexpr std::size_t recent_score_count = 10;
inline constexpr std::size_t chart_module_count = 5;

ProgressSummary summarize_progress(const ProgressRecord& record, SessionOrder order);
// The store's record with its waiting sessions counted in, as the backend will count them once
// they are sent: among the sessions as the newest, in the totals and in their module's figures.
ProgressSummary summarize_store(const ProgressStore& store);
// "dont 1 en attente d'envoi"; empty for none.
std::string waiting_text(std::size_t count);

// `value` with one decimal and "%" ("70.0%"), rounded to nearest from the binary value.
std::string percent_text(double value);
// correct / total x 100 as percent_text, "0.0%" when total is 0.
std::string rate_text(long long correct, long long total);
// Whole minutes, ":", whole seconds on two digits: 125.7 gives "2:05", 3600 "60:00".
// Negative or non-finite times show "0:00".
std::string minutes_seconds(double seconds);
// The display name up to its first "-", blanks trimmed: "Module 01".
std::string module_short_name(const std::string& name);
// "M" and the name's second blank-separated word: "M01"; a one-word name gives "M" and it.
std::string module_tick(const std::string& name);

}  // namespace qcm
