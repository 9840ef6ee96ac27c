// The FSRS-6 scheduler's rules that a candidate sees: first grades, the short-term steps, the
// move to day-long intervals, a lapse, and the edges (UTC days, clocks apart, the longest
// interval). Agreement with the reference on random histories is the wire test's job.
#include "data/fsrs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qcm::fsrs {
namespace {

constexpr UnixMillis kMinute = kMillisPerMinute;
constexpr UnixMillis kDay = kMillisPerDay;
// 2026-12-23T09:00:00Z
constexpr UnixMillis kStart = 1798016400000;

TEST(Fsrs, FirstGradeSetsTheFirstMemory) {
    struct Case {
        Grade grade;
        double stability;   // w[grade - 1]
        double difficulty;  // w4 - exp((grade - 1) w5) + 1
        int step;
        UnixMillis due_in;
    };
    const std::vector<Case> cases = {
        {Grade::again, 0.212, 6.4133, 0, 1 * kMinute},
        {Grade::hard, 1.2931, 5.11217071, 0, 6 * kMinute},  // halfway between the two steps
        {Grade::good, 2.3065, 2.11810397, 1, 10 * kMinute},
    };
    const Scheduler scheduler;
    for (const Case& c : cases) {
        const Card card = scheduler.review({}, kStart, c.grade);
        SCOPED_TRACE(static_cast<int>(c.grade));
        EXPECT_EQ(card.state, State::learning);
        EXPECT_DOUBLE_EQ(card.stability, c.stability);
        EXPECT_DOUBLE_EQ(card.difficulty, c.difficulty);
        EXPECT_EQ(card.learning_step, c.step);
        EXPECT_EQ(card.due, kStart + c.due_in);
        EXPECT_EQ(card.last_review, kStart);
        EXPECT_EQ(card.reps, 1);
    }
}

// Grades given one after the other, each `after` milliseconds after the one before.
struct Review {
    UnixMillis after;
    Grade grade;
};
struct Expected {
    State state;
    int step;
    UnixMillis due_in;  // from the review
};

TEST(Fsrs, ShortTermStepsThenDays) {
    struct Case {
        const char* what;
        std::vector<Review> reviews;
        Expected last;
    };
    const std::vector<Case> cases = {
        {"good twice in a sitting graduates to day-long intervals",
         {{0, Grade::good}, {10 * kMinute, Grade::good}},
         {State::review, 0, 2 * kDay}},
        {"hard keeps the step",
         {{0, Grade::good}, {10 * kMinute, Grade::hard}},
         {State::learning, 1, 6 * kMinute}},
        {"again goes back to the first step",
         {{0, Grade::good}, {10 * kMinute, Grade::again}},
         {State::learning, 0, 1 * kMinute}},
        {"a lapse relearns for ten minutes",
         {{0, Grade::good}, {10 * kMinute, Grade::good}, {2 * kDay, Grade::again}},
         {State::relearning, 0, 10 * kMinute}},
        {"hard while relearning waits one and a half steps",
         {{0, Grade::good},
          {10 * kMinute, Grade::good},
          {2 * kDay, Grade::again},
          {10 * kMinute, Grade::hard}},
         {State::relearning, 0, 15 * kMinute}},
        {"good after relearning returns to review",
         {{0, Grade::good},
          {10 * kMinute, Grade::good},
          {2 * kDay, Grade::again},
          {10 * kMinute, Grade::good}},
         {State::review, 0, 1 * kDay}},
    };
    const Scheduler scheduler;
    for (const Case& c : cases) {
        Card card;
        UnixMillis now = kStart;
        for (const Review& review : c.reviews) {
            now += review.after;
            card = scheduler.review(card, now, review.grade);
        }
        EXPECT_EQ(card.state, c.last.state) << c.what;
        EXPECT_EQ(card.learning_step, c.last.step) << c.what;
        EXPECT_EQ(card.due - now, c.last.due_in) << c.what;
    }
}

TEST(Fsrs, InReviewGradesOrderTheIntervalsAndALapseLowersStability) {
    const Scheduler scheduler;
    Card card = scheduler.review({}, kStart, Grade::good);
    card = scheduler.review(card, kStart + 10 * kMinute, Grade::good);
    ASSERT_EQ(card.state, State::review);
    const UnixMillis on_time = card.due;

    const Card hard = scheduler.review(card, on_time, Grade::hard);
    const Card good = scheduler.review(card, on_time, Grade::good);
    const Card again = scheduler.review(card, on_time, Grade::again);
    EXPECT_LT(hard.stability, good.stability);
    EXPECT_GT(good.stability, card.stability);
    EXPECT_LT(hard.due, good.due);
    EXPECT_GT(hard.difficulty, good.difficulty);
    EXPECT_LT(again.stability, card.stability);
    EXPECT_GT(again.difficulty, hard.difficulty);
    EXPECT_EQ(again.lapses, 1);
    EXPECT_EQ(good.lapses, 0);
    // At 90 % retention the interval is the stability, rounded.
    EXPECT_EQ(good.due - on_time, std::lround(good.stability) * kDay);
}

TEST(Fsrs, DifficultyStaysBetweenOneAndTen) {
    const Scheduler scheduler;
    Card wrong;
    Card right;
    UnixMillis now = kStart;
    for (int i = 0; i < 60; ++i) {
        now += 3 * kDay;
        wrong = scheduler.review(wrong, now, Grade::again);
        right = scheduler.review(right, now, Grade::good);
    }
    EXPECT_LE(wrong.difficulty, 10.0);
    EXPECT_GT(wrong.difficulty, 9.0);
    EXPECT_GE(right.difficulty, 1.0);
    EXPECT_LT(right.difficulty, 2.0);
}

TEST(Fsrs, DaysAreCountedBetweenUtcDates) {
    EXPECT_EQ(utc_days_between(kStart, kStart + 14 * 60 * kMinute), 0);  // 09:00 to 23:00
    EXPECT_EQ(utc_days_between(kStart, kStart + 15 * 60 * kMinute), 1);  // to 00:00 next day
    EXPECT_EQ(utc_days_between(-1, 0), 1);  // 1969-12-31T23:59:59.999Z to 1970-01-01
    EXPECT_EQ(utc_days_between(kStart, kStart - kDay), -1);

    // Twenty minutes apart across midnight is a day for the memory: not the same-day rule.
    const Scheduler scheduler;
    const UnixMillis before_midnight = kStart + 14 * 60 * kMinute + 50 * kMinute;
    const Card first = scheduler.review({}, before_midnight, Grade::good);
    const Card same_day = scheduler.review(first, before_midnight + 5 * kMinute, Grade::good);
    const Card next_day = scheduler.review(first, before_midnight + 20 * kMinute, Grade::good);
    EXPECT_DOUBLE_EQ(same_day.stability, first.stability);
    EXPECT_GT(next_day.stability, first.stability);
}

TEST(Fsrs, ClockBehindTheLastReviewAndVeryLongGapsStayFinite) {
    const Scheduler scheduler;
    Card card = scheduler.review({}, kStart, Grade::good);
    card = scheduler.review(card, kStart + 10 * kMinute, Grade::good);
    const Card behind = scheduler.review(card, kStart - 5 * kDay, Grade::good);
    EXPECT_TRUE(std::isfinite(behind.stability));
    EXPECT_DOUBLE_EQ(behind.stability, card.stability);  // counted as the same day

    UnixMillis now = card.due;
    for (int i = 0; i < 40; ++i) {
        card = scheduler.review(card, now, Grade::good);
        now = card.due + 3000 * kDay;
    }
    EXPECT_LE(card.stability, 36500.0);
    // A hundred years, and "good" a day beyond "hard" at the cap, as the reference has it.
    EXPECT_EQ(card.due - card.last_review, 36501 * kDay);
}

}  // namespace
}  // namespace qcm::fsrs
