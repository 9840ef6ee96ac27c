#include "data/review_summary.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/calendar_time.h"

namespace qcm {

QuestionIndex::QuestionIndex(const ModuleBank& bank) {
    for (const auto& [module, questions] : bank.modules()) {
        for (const QuestionRecord& question : *questions) {
            if (!question.id || question.id->empty()) {
                ++without_id_;
                continue;
            }
            entries_.emplace(*question.id, Entry{&module, &question});
        }
    }
}

const QuestionIndex::Entry* QuestionIndex::find(const std::string& question_id) const {
    const auto found = entries_.find(question_id);
    return found == entries_.end() ? nullptr : &found->second;
}

namespace {

std::vector<std::string> ids_of(const std::vector<DueQuestion>& questions, std::size_t limit) {
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < questions.size() && i < limit; ++i)
        ids.push_back(questions[i].question_id);
    return ids;
}

std::string count_of(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::tm local_tm(fsrs::UnixMillis time) {
    const auto seconds = static_cast<std::time_t>(time / 1000 - (time % 1000 < 0 ? 1 : 0));
    return platform::local_time(seconds).value_or(std::tm{});
}

}  // namespace

ReviewPlan plan_review(const ReviewMemory& memory, const QuestionIndex& index, fsrs::UnixMillis now,
                       std::size_t limit) {
    const auto known = [&](const std::string& id) { return index.contains(id); };
    ReviewPlan plan;
    const std::vector<DueQuestion> due = due_questions(memory, now, known);
    if (!due.empty()) {
        plan.kind = ReviewPlan::Kind::due;
        plan.due_total = due.size();
        plan.questions = ids_of(due, limit);
        return plan;
    }
    const std::vector<DueQuestion> next = upcoming_questions(memory, now, 1, known);
    if (memory.ever_missed() && !next.empty()) {
        plan.kind = ReviewPlan::Kind::none_due;
        plan.next_due = next.front().due;
    }
    return plan;
}

std::vector<std::string> questions_ahead(const ReviewMemory& memory, const QuestionIndex& index,
                                         fsrs::UnixMillis now, std::size_t limit) {
    return ids_of(upcoming_questions(memory, now, limit,
                                     [&](const std::string& id) { return index.contains(id); }),
                  limit);
}

std::string due_review_heading(std::size_t taken, std::size_t due_total) {
    return "Révision : " + count_of(taken, "question due", "questions dues") + " sur " +
           std::to_string(due_total);
}

std::string ahead_review_heading(std::size_t taken) {
    return "Révision anticipée : " + count_of(taken, "question", "questions");
}

std::string bookmarks_review_heading(std::size_t taken) {
    return "Révision : " + count_of(taken, "question marquée", "questions marquées");
}

std::vector<LocalDay> local_days_from(fsrs::UnixMillis now, int count) {
    const std::tm today = local_tm(now);
    std::vector<LocalDay> days;
    for (int i = 0; i < count; ++i) {
        std::tm start = today;
        start.tm_mday += i;
        start.tm_hour = start.tm_min = start.tm_sec = 0;
        start.tm_isdst = -1;
        std::tm end = start;
        end.tm_mday += 1;
        std::mktime(&start);  // for its day of the week and of the month, normalised
        const std::time_t end_seconds = std::mktime(&end);
        days.push_back(
            {static_cast<fsrs::UnixMillis>(end_seconds) * 1000, start.tm_wday, start.tm_mday});
    }
    return days;
}

std::string day_label(const LocalDay& day, std::size_t position) {
    static const char* const kWeekdays[] = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
    if (position == 0)
        return "Auj.";
    if (position == 1)
        return "Dem.";
    return std::string(kWeekdays[day.weekday % 7]) + " " + std::to_string(day.day_of_month);
}

MemorySummary summarize_memory(const ModuleBank& bank, const ReviewMemory& memory,
                               const std::vector<LocalDay>& days) {
    MemorySummary summary;
    summary.total.module = "Total";
    for (std::size_t i = 0; i < days.size(); ++i)
        summary.next_days.push_back({day_label(days[i], i), 0});
    const fsrs::UnixMillis today_end = days.empty() ? 0 : days.front().end;

    for (const auto& [module, questions] : bank.modules()) {
        ModuleMemoryCounts counts;
        counts.module = module;
        for (const QuestionRecord& question : *questions) {
            if (!question.id || question.id->empty())
                continue;
            ++counts.questions;
            const QuestionMemory* known = memory.find(*question.id);
            if (known == nullptr) {
                ++counts.never_seen;
                continue;
            }
            if (known->card.stability >= kMasteredStability)
                ++counts.mastered;
            else
                ++counts.learning;
            const fsrs::UnixMillis due = known->card.due;
            if (!days.empty() && due < today_end)
                ++counts.due_today;
            const auto day =
                std::upper_bound(days.begin(), days.end(), due,
                                 [](fsrs::UnixMillis t, const LocalDay& d) { return t < d.end; });
            if (day != days.end())
                ++summary.next_days[static_cast<std::size_t>(day - days.begin())].due;
        }
        summary.total.questions += counts.questions;
        summary.total.never_seen += counts.never_seen;
        summary.total.learning += counts.learning;
        summary.total.mastered += counts.mastered;
        summary.total.due_today += counts.due_today;
        summary.modules.push_back(std::move(counts));
    }
    return summary;
}

std::string module_without_prefix(const std::string& module) {
    static const std::string prefix = "Module ";
    return module.compare(0, prefix.size(), prefix) == 0 && module.size() > prefix.size()
               ? module.substr(prefix.size())
               : module;
}

std::string mastered_text(const MemorySummary& summary) {
    return "Questions maîtrisées : " + std::to_string(summary.total.mastered) + " / " +
           std::to_string(summary.total.questions);
}

std::string review_time_text(fsrs::UnixMillis time, fsrs::UnixMillis now) {
    const std::tm local = local_tm(time);
    char clock[16];
    std::snprintf(clock, sizeof clock, "%02d:%02d", local.tm_hour, local.tm_min);
    const std::vector<LocalDay> days = local_days_from(now, 2);
    if (time < days[0].end)
        return std::string("aujourd'hui à ") + clock;
    if (time < days[1].end)
        return std::string("demain à ") + clock;
    char date[64];
    std::snprintf(date, sizeof date, "le %02d/%02d/%04d à ", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900);
    return date + std::string(clock);
}

}  // namespace qcm
