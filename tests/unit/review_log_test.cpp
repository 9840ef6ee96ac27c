// One review as the log file and the backend hold it, and the memory its replay gives: times in
// every form a backend writes them, rows that must be refused, and the union of two computers'
// logs whatever the order they arrive in.
#include "data/review_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/json.h"
#include "data/review_memory.h"

namespace qcm {
namespace {

using fsrs::Grade;
using fsrs::UnixMillis;

constexpr UnixMillis kDay = fsrs::kMillisPerDay;
// 2026-12-23T09:00:00Z
constexpr UnixMillis kStart = 1798016400000;

TEST(ReviewLog, TimestampsInTheFormsBackendsWrite) {
    struct Case {
        const char* text;
        std::optional<UnixMillis> millis;
    };
    const std::vector<Case> cases = {
        {"2026-12-23T09:00:00.000Z", kStart},
        {"2026-12-23T09:00:00Z", kStart},
        {"2026-12-23T09:00:00+00:00", kStart},
        {"2026-12-23 10:00:00+01", kStart},  // PostgreSQL's own text
        {"2026-12-23T04:30:00-0430", kStart},
        {"2026-12-23T09:00:00.123456+00:00", kStart + 123},  // microseconds, truncated
        {"2026-12-23T09:00:00.5Z", kStart + 500},
        {"2028-02-29T00:00:00Z", 1835395200000},  // a leap day
        {"1969-12-31T23:59:59.999Z", -1},
        {"2026-12-23T09:00:00", std::nullopt},  // no offset: which time would it be?
        {"2026-02-29T09:00:00Z", std::nullopt},
        {"2026-13-01T09:00:00Z", std::nullopt},
        {"2026-12-23T24:00:00Z", std::nullopt},
        {"2026-12-23T09:00:00.Z", std::nullopt},
        {"2026-12-23T09:00:00.1234567890Z", std::nullopt},
        {"2026-12-23T09:00:00+1:00", std::nullopt},
        {"2026-12-23T09:00:00Z ", std::nullopt},
        {"2026-12-23", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_utc_timestamp(c.text), c.millis) << c.text;

    for (const UnixMillis time : {kStart, kStart + 999, UnixMillis{-1}, UnixMillis{1835395200000},
                                  UnixMillis{253402300799999}}) {
        EXPECT_EQ(parse_utc_timestamp(format_utc_millis(time)), time) << format_utc_millis(time);
    }
    EXPECT_EQ(format_utc_millis(kStart + 42), "2026-12-23T09:00:00.042Z");
}

TEST(ReviewLog, EntriesAreCheckedFieldByField) {
    const ReviewEntry entry{"meteorologie-042", kStart, Grade::hard,
                            "0b6f7c1e-8a41-4c55-9d1a-3f2e5b7c9d01"};
    const Json good = to_json(entry);
    EXPECT_EQ(good.dump(),
              R"({"question_id":"meteorologie-042","reviewed_at":"2026-12-23T09:00:00.000Z",)"
              R"("grade":"hard","client_id":"0b6f7c1e-8a41-4c55-9d1a-3f2e5b7c9d01"})");
    std::string why;
    const auto back = review_entry_from_json(good, why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->question_id, entry.question_id);
    EXPECT_EQ(back->reviewed_at, entry.reviewed_at);
    EXPECT_EQ(back->grade, entry.grade);
    EXPECT_EQ(back->client_id, entry.client_id);

    Json upper = good;
    upper["client_id"] = "0B6F7C1E-8A41-4C55-9D1A-3F2E5B7C9D01";
    upper["id"] = 7;  // a backend row's own columns are no concern
    EXPECT_EQ(review_entry_from_json(upper, why)->client_id, entry.client_id);

    struct Bad {
        const char* key;
        Json value;
    };
    const std::vector<Bad> bad = {
        {"question_id", ""},
        {"question_id", std::string(kMaxQuestionIdLength + 1, 'q')},
        {"question_id", 42},
        {"reviewed_at", "hier"},
        {"reviewed_at", kStart},
        {"grade", "easy"},
        {"grade", 3},
        {"client_id", "pas-un-uuid"},
        {"client_id", nullptr},
    };
    for (const Bad& b : bad) {
        Json row = good;
        row[b.key] = b.value;
        why.clear();
        EXPECT_FALSE(review_entry_from_json(row, why)) << b.key << " = " << b.value.dump();
        EXPECT_FALSE(why.empty());
    }
    EXPECT_FALSE(review_entry_from_json(Json::array(), why));
}

std::string uuid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// Two computers' logs over the same few questions, interleaved in time.
std::vector<ReviewEntry> random_log(int first_id, int count, std::mt19937& random) {
    std::vector<ReviewEntry> log;
    for (int i = 0; i < count; ++i) {
        const std::string question = "q-" + std::to_string(random() % 5);
        const UnixMillis at = kStart + static_cast<UnixMillis>(random() % (40 * kDay));
        log.push_back({question, at, static_cast<Grade>(1 + random() % 3), uuid(first_id + i)});
    }
    return log;
}

void expect_same_cards(const ReviewMemory& a, const ReviewMemory& b) {
    ASSERT_EQ(a.questions().size(), b.questions().size());
    for (const auto& [id, memory] : a.questions()) {
        const QuestionMemory* other = b.find(id);
        ASSERT_NE(other, nullptr) << id;
        EXPECT_EQ(memory.card.state, other->card.state) << id;
        EXPECT_EQ(memory.card.stability, other->card.stability) << id;
        EXPECT_EQ(memory.card.difficulty, other->card.difficulty) << id;
        EXPECT_EQ(memory.card.due, other->card.due) << id;
        EXPECT_EQ(memory.card.reps, other->card.reps) << id;
        EXPECT_EQ(memory.wrong, other->wrong) << id;
    }
}

TEST(ReviewMemory, TwoComputersLogsMergeToTheSameCardsInAnyOrder) {
    std::mt19937 random(25);
    const std::vector<ReviewEntry> first = random_log(0, 150, random);
    const std::vector<ReviewEntry> second = random_log(1000, 150, random);

    // Each computer saw its own reviews in time order, then got the other's.
    auto in_time_order = [](std::vector<ReviewEntry> log) {
        std::sort(log.begin(), log.end(), [](const ReviewEntry& a, const ReviewEntry& b) {
            return a.reviewed_at < b.reviewed_at;
        });
        return log;
    };
    ReviewMemory one;
    ReviewMemory two;
    for (const ReviewEntry& entry : in_time_order(first)) EXPECT_TRUE(one.add(entry));
    for (const ReviewEntry& entry : in_time_order(second)) EXPECT_TRUE(two.add(entry));
    EXPECT_EQ(one.add_all(second), second.size());
    for (const ReviewEntry& entry : first) two.add(entry);

    // A third replays the union at once, with every review sent twice.
    std::vector<ReviewEntry> both = first;
    both.insert(both.end(), second.begin(), second.end());
    std::shuffle(both.begin(), both.end(), random);
    ReviewMemory three;
    EXPECT_EQ(three.add_all(both), both.size());
    EXPECT_EQ(three.add_all(both), 0u);
    EXPECT_FALSE(three.add(both.front()));

    EXPECT_EQ(one.review_count(), 300u);
    EXPECT_EQ(two.review_count(), 300u);
    EXPECT_EQ(three.review_count(), 300u);
    expect_same_cards(one, two);
    expect_same_cards(one, three);

    int reps = 0;
    for (const auto& [id, memory] : three.questions()) reps += memory.card.reps;
    EXPECT_EQ(reps, 300);
}

TEST(ReviewMemory, ReviewsAtTheSameMillisecondTakeTheirClientIdOrder) {
    ReviewMemory forward;
    ReviewMemory backward;
    const ReviewEntry wrong{"q", kStart, Grade::again, uuid(2)};
    const ReviewEntry right{"q", kStart, Grade::good, uuid(1)};
    forward.add(right);
    forward.add(wrong);
    backward.add(wrong);
    backward.add(right);
    expect_same_cards(forward, backward);
    EXPECT_EQ(forward.find("q")->card.state, fsrs::State::learning);
    EXPECT_EQ(forward.find("q")->card.learning_step, 0);  // "again" came last
    EXPECT_TRUE(forward.ever_missed());
}

// The memory reads client ids as numbers: the same UUID in either case is one review, and what
// is not a UUID is no review at all.
TEST(ReviewMemory, ClientIdsAreUuidsKnownOnceWhateverTheirCase) {
    ReviewMemory memory;
    EXPECT_TRUE(memory.add({"q", kStart, Grade::good, "0b6f7c1e-8a41-4c55-9d1a-3f2e5b7c9dA1"}));
    EXPECT_FALSE(memory.add({"q", kStart, Grade::good, "0B6F7C1E-8A41-4C55-9D1A-3F2E5B7C9Da1"}));
    EXPECT_TRUE(memory.knows("0b6f7c1e-8a41-4c55-9d1a-3f2e5b7c9da1"));
    const std::string zero = "00000000-0000-0000-0000-000000000000";
    EXPECT_FALSE(memory.knows(zero));
    EXPECT_TRUE(memory.add({"q", kStart, Grade::good, zero}));
    EXPECT_FALSE(memory.add({"q", kStart, Grade::good, zero}));
    for (const char* bad :
         {"", "0b6f7c1e-8a41-4c55-9d1a-3f2e5b7c9d0", "0b6f7c1e-8a41-4c55-9d1a-3f2e5b7c9d0g",
          "0b6f7c1e-8a41-4c55-9d1a-3f2e5b7c9d0 ", "0b6f7c1e8-a41-4c55-9d1a-3f2e5b7c9d01",
          "0b6f7c1e-8a41-4c55-9d1a+3f2e5b7c9d01", "0b6f7c1e-8a41-4c55-9d1a-3f2e5b7c9d01-"}) {
        EXPECT_FALSE(memory.add({"q", kStart, Grade::good, bad})) << bad;
        EXPECT_FALSE(memory.knows(bad)) << bad;
    }
    EXPECT_EQ(memory.review_count(), 2u);
}

TEST(ReviewMemory, DueQuestionsMostOverdueFirstAndUpcomingClosestFirst) {
    ReviewMemory memory;
    // Each answered right once, so due ten minutes later; answered at different times.
    const std::vector<std::pair<std::string, UnixMillis>> answered = {
        {"b", kStart + 2 * kDay}, {"a", kStart + 2 * kDay}, {"c", kStart},
        {"gone", kStart},         {"d", kStart + 5 * kDay}, {"e", kStart + 6 * kDay}};
    int n = 0;
    for (const auto& [id, at] : answered) memory.add({id, at, Grade::good, uuid(++n)});
    const auto in_bank = [](const std::string& id) { return id != "gone"; };
    const UnixMillis now = kStart + 3 * kDay;

    std::vector<std::string> due;
    for (const DueQuestion& q : due_questions(memory, now, in_bank)) due.push_back(q.question_id);
    EXPECT_EQ(due, (std::vector<std::string>{"c", "a", "b"}));

    std::vector<std::string> upcoming;
    for (const DueQuestion& q : upcoming_questions(memory, now, 1, in_bank))
        upcoming.push_back(q.question_id);
    EXPECT_EQ(upcoming, (std::vector<std::string>{"d"}));
    EXPECT_EQ(upcoming_questions(memory, now, 20, in_bank).size(), 2u);
    EXPECT_FALSE(memory.ever_missed());
}

}  // namespace
}  // namespace qcm
