// The memory seen through the bank: what "❌ Réviser mes erreurs" takes, the headings, and the
// figures of the memory panel, on a small bank with one question that has no id.
#include "data/review_summary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace qcm {
namespace {

using fsrs::Grade;
using fsrs::UnixMillis;

constexpr UnixMillis kMinute = fsrs::kMillisPerMinute;
constexpr UnixMillis kDay = fsrs::kMillisPerDay;
// 2026-12-23T09:00:00Z, a Wednesday
constexpr UnixMillis kStart = 1798016400000;

QuestionRecord question(const char* id) {
    QuestionRecord record;
    record.question = std::string("Question ") + (id ? id : "sans id");
    if (id)
        record.id = id;
    return record;
}

ModuleBank small_bank() {
    ModuleBank bank;
    bank.add("Module 01 - Réglementation aérienne",
             std::make_shared<const QuestionList>(QuestionList{
                 question("reg-1"), question("reg-2"), question("reg-3"), question(nullptr)}));
    bank.add("Module 06 - Météorologie", std::make_shared<const QuestionList>(
                                             QuestionList{question("met-1"), question("met-2")}));
    return bank;
}

std::string uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// Sets TZ for one test, so that local days are those of Paris.
class ParisTime {
  public:
    ParisTime() {
        const char* old = std::getenv("TZ");
        if (old)
            saved_ = old;
        had_ = old != nullptr;
        ::setenv("TZ", "Europe/Paris", 1);
        ::tzset();
    }
    ~ParisTime() {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::string saved_;
    bool had_ = false;
};

// A question answered right at each due date until its stability reaches three weeks: the last
// review six days before kStart, the next weeks after it.
void master(ReviewMemory& memory, const std::string& id, int& n) {
    UnixMillis at = kStart - 20 * kDay;
    memory.add({id, at, Grade::good, uuid(++n)});
    at += 10 * kMinute;
    while (memory.find(id)->card.stability < kMasteredStability) {
        memory.add({id, at, Grade::good, uuid(++n)});
        at = memory.find(id)->card.due;
    }
}

TEST(ReviewSummary, IndexLeavesOutQuestionsWithoutId) {
    const ModuleBank bank = small_bank();
    const QuestionIndex index(bank);
    EXPECT_EQ(index.size(), 5u);
    EXPECT_EQ(index.without_id(), 1u);
    ASSERT_NE(index.find("met-2"), nullptr);
    EXPECT_EQ(*index.find("met-2")->module, "Module 06 - Météorologie");
    EXPECT_EQ(index.find("met-2")->question->question, "Question met-2");
    EXPECT_EQ(index.find("absent"), nullptr);
}

TEST(ReviewSummary, PlanTakesTheDueQuestionsElseSaysWhenTheNextComes) {
    const ModuleBank bank = small_bank();
    const QuestionIndex index(bank);
    const UnixMillis now = kStart;

    ReviewMemory memory;
    EXPECT_EQ(plan_review(memory, index, now).kind, ReviewPlan::Kind::never_missed);

    // Right answers only, none due yet: still nothing missed.
    int n = 0;
    memory.add({"reg-1", now - 5 * kMinute, Grade::good, uuid(++n)});
    EXPECT_EQ(plan_review(memory, index, now).kind, ReviewPlan::Kind::never_missed);

    // A wrong answer a minute ago is due now; one in a question the bank lost is not counted.
    memory.add({"met-1", now - 2 * kMinute, Grade::again, uuid(++n)});
    memory.add({"met-2", now - 3 * kMinute, Grade::again, uuid(++n)});
    memory.add({"retiree-9", now - 9 * kMinute, Grade::again, uuid(++n)});
    ReviewPlan plan = plan_review(memory, index, now, 1);
    EXPECT_EQ(plan.kind, ReviewPlan::Kind::due);
    EXPECT_EQ(plan.due_total, 2u);
    EXPECT_EQ(plan.questions, (std::vector<std::string>{"met-2"}));  // the most overdue
    EXPECT_EQ(due_review_heading(plan.questions.size(), plan.due_total),
              "Révision : 1 question due sur 2");

    // Answered right since: nothing due, but mistakes were made.
    memory.add({"met-1", now - kMinute, Grade::good, uuid(++n)});
    memory.add({"met-2", now - kMinute, Grade::good, uuid(++n)});
    plan = plan_review(memory, index, now);
    EXPECT_EQ(plan.kind, ReviewPlan::Kind::none_due);
    ASSERT_TRUE(plan.next_due);
    EXPECT_EQ(*plan.next_due, memory.find("reg-1")->card.due);
    EXPECT_TRUE(plan.questions.empty());
    const std::vector<std::string> ahead = questions_ahead(memory, index, now, 2);
    ASSERT_EQ(ahead.size(), 2u);
    EXPECT_NE(ahead[0], "retiree-9");
    EXPECT_NE(ahead[1], "retiree-9");
}

TEST(ReviewSummary, Headings) {
    EXPECT_EQ(module_without_prefix("Module 06 - Météorologie"), "06 - Météorologie");
    EXPECT_EQ(module_without_prefix("Test"), "Test");
    EXPECT_EQ(module_without_prefix("Module "), "Module ");
    EXPECT_EQ(due_review_heading(20, 57), "Révision : 20 questions dues sur 57");
    EXPECT_EQ(ahead_review_heading(1), "Révision anticipée : 1 question");
    EXPECT_EQ(ahead_review_heading(12), "Révision anticipée : 12 questions");
    EXPECT_EQ(bookmarks_review_heading(1), "Révision : 1 question marquée");
    EXPECT_EQ(bookmarks_review_heading(3), "Révision : 3 questions marquées");
}

TEST(ReviewSummary, CountsPerModuleAndTheWeekAhead) {
    const ParisTime paris;
    const ModuleBank bank = small_bank();
    ReviewMemory memory;
    int n = 0;
    master(memory, "reg-1", n);
    const UnixMillis now = kStart;                                       // 10:00 in Paris
    memory.add({"reg-2", now - 30 * kMinute, Grade::again, uuid(++n)});  // overdue
    memory.add({"met-1", now, Grade::good, uuid(++n)});                  // due at 10:10
    memory.add({"met-1", now + 10 * kMinute, Grade::good, uuid(++n)});   // then in two days

    const std::vector<LocalDay> days = local_days_from(now, 7);
    const MemorySummary summary = summarize_memory(bank, memory, days);
    ASSERT_EQ(summary.modules.size(), 2u);
    const ModuleMemoryCounts& reg = summary.modules[0];
    EXPECT_EQ(reg.module, "Module 01 - Réglementation aérienne");
    EXPECT_EQ(reg.questions, 3);  // the one without an id is left out
    EXPECT_EQ(reg.never_seen, 1);
    EXPECT_EQ(reg.learning, 1);
    EXPECT_EQ(reg.mastered, 1);
    EXPECT_EQ(reg.due_today, 1);
    const ModuleMemoryCounts& met = summary.modules[1];
    EXPECT_EQ(met.questions, 2);
    EXPECT_EQ(met.never_seen, 1);
    EXPECT_EQ(met.learning, 1);
    EXPECT_EQ(met.due_today, 0);
    EXPECT_EQ(summary.total.questions, 5);
    EXPECT_EQ(summary.total.mastered, 1);
    EXPECT_EQ(mastered_text(summary), "Questions maîtrisées : 1 / 5");

    ASSERT_EQ(summary.next_days.size(), 7u);
    EXPECT_EQ(summary.next_days[0].label, "Auj.");
    EXPECT_EQ(summary.next_days[1].label, "Dem.");
    EXPECT_EQ(summary.next_days[2].label, "ven. 25");
    EXPECT_EQ(summary.next_days[6].label, "mar. 29");
    EXPECT_EQ(summary.next_days[0].due, 1);
    EXPECT_EQ(summary.next_days[2].due, 1);  // met-1, two days on
    int week = 0;
    for (const DayLoad& day : summary.next_days) week += day.due;
    EXPECT_EQ(week, 2);  // reg-1 is due weeks from now
}

TEST(ReviewSummary, LocalDaysFollowTheClockChange) {
    const ParisTime paris;
    // 2027-03-27T12:00:00Z; Paris moves to summer time in the night of the 28th.
    const UnixMillis saturday = 1806148800000;
    const std::vector<LocalDay> days = local_days_from(saturday, 3);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0].day_of_month, 27);
    EXPECT_EQ(days[0].weekday, 6);
    EXPECT_EQ(days[1].end - days[0].end, 23 * 60 * kMinute);
    EXPECT_EQ(days[2].end - days[1].end, 24 * 60 * kMinute);
    EXPECT_EQ(review_time_text(saturday, saturday - 3 * kDay), "le 27/03/2027 à 13:00");
    EXPECT_EQ(review_time_text(saturday + 10 * 60 * kMinute, saturday), "aujourd'hui à 23:00");
    EXPECT_EQ(review_time_text(saturday + 11 * 60 * kMinute, saturday), "demain à 00:00");
    // Sunday has 23 hours: 33 of them after Saturday 13:00 end it.
    EXPECT_EQ(review_time_text(saturday + 33 * 60 * kMinute, saturday), "demain à 23:00");
    EXPECT_EQ(review_time_text(saturday + 34 * 60 * kMinute, saturday), "le 29/03/2027 à 00:00");
}

}  // namespace
}  // namespace qcm
