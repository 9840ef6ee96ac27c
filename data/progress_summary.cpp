#include "data/progress_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "data/json_number.h"
#include "data/progress_rules.h"

namespace qcm {

namespace {

double number_of(const Json& value) {
    return json_real(value).value_or(0.0);
}

long long count_of(const Json& value) {
    return json_integer(value).value_or(0);
}

const Json& field(const Json& object, const char* key) {
    static const Json null_value;
    if (!object.is_object())
        return null_value;
    const auto found = object.find(key);
    return found != object.end() ? *found : null_value;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool holds_session(const Json& sessions, const Json& client_id) {
    for (const Json& session : sessions) {
        if (field(session, "client_id") == client_id)
            return true;
    }
    return false;
}

// The waiting rows (oldest first) added to the record; the number added. A row the record
// already holds (sent, but its figures not yet written) is not counted twice.
std::size_t add_waiting(ProgressRecord& record, SessionOrder order, const Json& waiting) {
    if (!record.is_object())
        return 0;
    Json& sessions = record["sessions"];
    if (!sessions.is_array())
        sessions = Json::array();
    Json& by_module = record["stats_by_module"];
    if (!by_module.is_object())
        by_module = Json::object();
    std::size_t added = 0;
    for (const Json& row : waiting) {
        const Json& client_id = field(row, "client_id");
        if (!client_id.is_null() && holds_session(sessions, client_id))
            continue;
        const auto score = static_cast<int>(stored_count(field(row, "score")));
        const auto total = static_cast<int>(stored_count(field(row, "total")));
        const double time_spent = number_of(field(row, "time_spent"));
        if (order == SessionOrder::oldest_first)
            sessions.push_back(row);
        else
            sessions.insert(sessions.begin(), row);
        record["total_questions"] = add_counts(stored_count(record["total_questions"]), total);
        record["total_correct"] = add_counts(stored_count(record["total_correct"]), score);
        const std::string module =
            field(row, "module").is_string() ? field(row, "module").get<std::string>() : "";
        Json& stats = by_module[module];
        stats = to_json(after_session(module_stats_from(stats, UnreadableFigure::zero), score,
                                      total, time_spent));
        ++added;
    }
    return added;
}

}  // namespace

std::string waiting_text(std::size_t count) {
    return count == 0 ? std::string() : "dont " + std::to_string(count) + " en attente d'envoi";
}

std::string percent_text(double value) {
    if (!std::isfinite(value))
        value = 0.0;
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    std::string text = error == std::errc() ? std::string(buffer, end) : std::string("0.0");
    if (text == "-0.0")
        text = "0.0";
    return text + "%";
}

std::string rate_text(long long correct, long long total) {
    if (total == 0)
        return "0.0%";
    return percent_text(static_cast<double>(correct) / static_cast<double>(total) * 100.0);
}

std::string minutes_seconds(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0.0;
    seconds = std::min(seconds, 1.0e15);
    const auto minutes = static_cast<long long>(std::floor(seconds / 60.0));
    const auto rest = static_cast<int>(std::floor(std::fmod(seconds, 60.0)));
    std::string text = std::to_string(minutes) + ":";
    if (rest < 10)
        text += '0';
    return text + std::to_string(rest);
}

std::string module_short_name(const std::string& name) {
    return trimmed(name.substr(0, name.find('-')));
}

std::string module_tick(const std::string& name) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < name.size() && words.size() < 2) {
        i = name.find_first_not_of(" \t", i);
        if (i == std::string::npos)
            break;
        const std::size_t end = std::min(name.find_first_of(" \t", i), name.size());
        words.push_back(name.substr(i, end - i));
        i = end;
    }
    if (words.size() >= 2)
        return "M" + words[1];
    return "M" + (words.empty() ? std::string() : words[0]);
}

std::vector<ModuleSummary> ProgressSummary::chart_modules() const {
    const auto count = std::min(modules.size(), chart_module_count);
    return {modules.begin(), modules.begin() + static_cast<std::ptrdiff_t>(count)};
}

ProgressSummary summarize_progress(const ProgressRecord& record, SessionOrder order) {
    ProgressSummary summary;
    summary.total_questions = count_of(field(record, "total_questions"));
    summary.total_correct = count_of(field(record, "total_correct"));
    summary.rate_text = rate_text(summary.total_correct, summary.total_questions);

    const Json& sessions = field(record, "sessions");
    if (sessions.is_array()) {
        summary.session_count = sessions.size();
        const std::size_t shown = std::min(sessions.size(), recent_score_count);
        summary.recent_scores.reserve(shown);
        if (order == SessionOrder::oldest_first) {
            for (std::size_t k = sessions.size() - shown; k < sessions.size(); ++k)
                summary.recent_scores.push_back(number_of(field(sessions[k], "percentage")));
        } else {
            for (std::size_t k = shown; k-- > 0;)
                summary.recent_scores.push_back(number_of(field(sessions[k], "percentage")));
        }
    }

    const Json& by_module = field(record, "stats_by_module");
    if (by_module.is_object()) {
        summary.modules.reserve(by_module.size());
        for (const auto& [name, stats] : by_module.items()) {
            ModuleSummary row;
            row.name = name;
            row.short_name = module_short_name(name);
            row.tick = module_tick(name);
            const ModuleStats figures = module_stats_from(stats, UnreadableFigure::zero);
            row.attempts = figures.attempts;
            row.total_questions = figures.total_questions;
            row.total_correct = figures.total_correct;
            row.best_score = figures.best_score;
            row.avg_time = figures.avg_time;
            row.success_text = rate_text(row.total_correct, row.total_questions);
            row.best_text = percent_text(row.best_score);
            row.avg_time_text = minutes_seconds(row.avg_time);
            summary.modules.push_back(std::move(row));
        }
    }
    return summary;
}

ProgressSummary summarize_store(const ProgressStore& store) {
    const Json waiting = store.waiting_sessions();
    if (!waiting.is_array() || waiting.empty())
        return summarize_progress(store.data, store.session_order());
    ProgressRecord record = store.data;
    const std::size_t added = add_waiting(record, store.session_order(), waiting);
    ProgressSummary summary = summarize_progress(record, store.session_order());
    summary.waiting_count = added;
    return summary;
}

}  // namespace qcm
