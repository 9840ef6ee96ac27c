#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/exam_estimate.h"

namespace qcm {
namespace {

const ExamDefinition& exam(const char* key) {
    return *find_exam(key);
}

// `sessions` quizzes of `size` questions with `right` of them right, in every module of the exam.
std::vector<AnswerEvidence> steady(const ExamDefinition& exam, int sessions, int size, int right) {
    std::vector<AnswerEvidence> history;
    for (int i = 0; i < sessions; ++i) {
        for (const ExamModuleDraw& draw : exam.draws) history.push_back({draw.module, right, size});
    }
    return history;
}

ChanceEstimate estimate(const char* key, const std::vector<AnswerEvidence>& history) {
    return estimate_chance(exam(key), summarize_evidence(history));
}

TEST(ExamEstimate, NoHistoryOrTooFewAnswersGivesNoFigure) {
    const ChanceEstimate none = estimate("open-a2", {});
    EXPECT_FALSE(none.enough);
    EXPECT_EQ(none.lacking.size(), 3u);
    EXPECT_EQ(none.text, "Pas encore assez de réponses en Météorologie et dans 2 autres modules");
    EXPECT_EQ(none.basis, "Il faut au moins 20 réponses dans chaque module de l'examen.");

    // 19 answers in one module, 20 in the others: that module alone is named.
    std::vector<AnswerEvidence> history = steady(exam("open-a2"), 2, 10, 8);
    history.front().asked = 9;
    history.front().right = 7;
    const ChanceEstimate one = estimate("open-a2", history);
    EXPECT_FALSE(one.enough);
    EXPECT_EQ(one.text, "Pas encore assez de réponses en Météorologie");
    history.push_back({"Module 06 - Météorologie", 1, 1});
    EXPECT_TRUE(estimate("open-a2", history).enough);

    std::vector<AnswerEvidence> two = steady(exam("open-a2"), 2, 10, 8);
    two.erase(two.begin(), two.begin() + 2);
    EXPECT_EQ(estimate("open-a2", two).text,
              "Pas encore assez de réponses en Météorologie et en Performances de vol de l'UAS");
}

TEST(ExamEstimate, TableOfHistories) {
    struct Case {
        const char* what;
        const char* exam;
        std::vector<AnswerEvidence> history;
        double at_least;
        double at_most;
    };
    std::vector<AnswerEvidence> weak_weather = steady(exam("open-a2"), 5, 10, 9);
    for (auto& answers : weak_weather) {
        if (answers.module == "Module 06 - Météorologie")
            answers.right = 3;
    }
    const Case cases[] = {
        {"perfect", "cats", steady(exam("cats"), 10, 10, 10), 0.99, 1.0},
        {"nine in ten", "cats", steady(exam("cats"), 10, 10, 9), 0.9, 1.0},
        {"one in two", "cats", steady(exam("cats"), 10, 10, 5), 0.0, 0.05},
        {"one weak module", "open-a2", weak_weather, 0.0, 0.4},
        // The short CATS does not ask the A2 modules: their weakness does not count there.
        {"weak where not asked", "cats-a2", steady(exam("cats-a2"), 5, 10, 9), 0.8, 1.0},
        {"at the pass mark", "open-a2", steady(exam("open-a2"), 10, 10, 8), 0.4, 0.9},
    };
    for (const Case& c : cases) {
        const ChanceEstimate e = estimate(c.exam, c.history);
        ASSERT_TRUE(e.enough) << c.what;
        EXPECT_GE(e.chance, c.at_least) << c.what;
        EXPECT_LE(e.chance, c.at_most) << c.what;
        EXPECT_LE(e.low, e.chance) << c.what;
        EXPECT_GE(e.high, e.chance) << c.what;
    }
}

TEST(ExamEstimate, TheTextNeverClaimsCertainty) {
    const ChanceEstimate perfect = estimate("cats", steady(exam("cats"), 50, 20, 20));
    EXPECT_EQ(perfect.text, "Chance de réussite estimée : 99 % (entre 99 et 99 %)");
    EXPECT_EQ(perfect.basis,
              "D'après vos 8000 premières réponses (quiz et examens blancs) dans ses modules, les "
              "plus récentes comptant davantage.");
    const ChanceEstimate hopeless = estimate("cats", steady(exam("cats"), 50, 20, 2));
    EXPECT_EQ(hopeless.text, "Chance de réussite estimée : 1 % (entre 1 et 1 %)");
}

TEST(ExamEstimate, RecentAnswersWeighMoreAndALongHistoryStaysUncertain) {
    // A long history drifting up: 600 answers at 40 %, then 100 at 95 %, per module.
    std::vector<AnswerEvidence> up = steady(exam("cats"), 30, 20, 8);
    const std::vector<AnswerEvidence> recent = steady(exam("cats"), 5, 20, 19);
    up.insert(up.end(), recent.begin(), recent.end());
    std::vector<AnswerEvidence> down(recent);
    const std::vector<AnswerEvidence> old = steady(exam("cats"), 30, 20, 8);
    down.insert(down.end(), old.begin(), old.end());

    const ChanceEstimate rising = estimate("cats", up);
    const ChanceEstimate falling = estimate("cats", down);
    // Counted alike, the 700 answers would be right one time in two: no chance at all.
    EXPECT_GT(rising.chance, 0.6);
    EXPECT_LT(falling.chance, 0.05);
    EXPECT_EQ(rising.answers, falling.answers);

    // Twenty answers per module leave a wide interval; a long steady history a narrower one,
    // but never a point: the weights cap how much the past can say.
    const ChanceEstimate few = estimate("open-a2", steady(exam("open-a2"), 2, 10, 8));
    const ChanceEstimate many = estimate("open-a2", steady(exam("open-a2"), 100, 10, 8));
    EXPECT_GT(few.high - few.low, many.high - many.low);
    EXPECT_GT(many.high - many.low, 0.1);
}

TEST(ExamEstimate, SummaryWeighsByAnswersWithinEachModule) {
    const EvidenceSummary summary =
        summarize_evidence({{"A", 0, 50}, {"B", 10, 10}, {"A", 50, 50}, {"A", 3, 2}, {"A", 1, 0}});
    ASSERT_EQ(summary.size(), 2u);
    const ModuleEvidence& a = summary.at("A");
    EXPECT_EQ(a.answers, 100);  // the two impossible entries are left out
    // The newest 50 answers weigh twice the older 50 in total.
    EXPECT_NEAR(a.right / a.wrong, 2.0, 1e-9);
    EXPECT_NEAR(summary.at("B").wrong, 0.0, 1e-12);
}

TEST(ExamEvidence, SessionsAndAttemptsMergedByTime) {
    const Json record = Json::parse(R"({"sessions": [
        {"date": "2026-12-01T10:00:00", "module": "A", "score": 7, "total": 10},
        {"date": "2026-12-03T10:00:00", "module": "B", "score": "5", "total": 10},
        {"date": "2026-12-04T10:00:00", "module": "C", "score": 11, "total": 10},
        {"module": 5, "score": 1, "total": 1},
        "nonsense",
        {"date": "2026-12-05T10:00:00", "module": "D", "score": 0, "total": 0}
    ]})");
    FinishedAttempt attempt;
    attempt.started_at = "2026-12-02T10:00:00";
    attempt.modules = {{"E", 4, 5}, {"F", 3, 5}};

    const std::vector<AnswerEvidence> merged =
        exam_evidence(record, SessionOrder::oldest_first, {attempt});
    std::vector<std::string> modules;
    for (const AnswerEvidence& e : merged) modules.push_back(e.module);
    EXPECT_EQ(modules, (std::vector<std::string>{"A", "E", "F", "B"}));
    EXPECT_EQ(merged[3].right, 5);

    // The backend's list runs newest first, its times in UTC.
    const Json remote = Json::parse(R"({"sessions": [
        {"created_at": "2026-12-03T10:00:00+00:00", "module": "B", "score": 1, "total": 2},
        {"created_at": "2026-12-01T10:00:00+00:00", "module": "A", "score": 1, "total": 2}
    ]})");
    attempt.started_at = "2026-12-02T10:00:00Z";
    modules.clear();
    for (const AnswerEvidence& e : exam_evidence(remote, SessionOrder::newest_first, {attempt}))
        modules.push_back(e.module);
    EXPECT_EQ(modules, (std::vector<std::string>{"A", "E", "F", "B"}));

    EXPECT_TRUE(
        exam_evidence(Json::parse(R"({"sessions": 3})"), SessionOrder::oldest_first, {}).empty());
}

}  // namespace
}  // namespace qcm
