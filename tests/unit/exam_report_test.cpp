#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/exam_report.h"
#include "data/progress_report.h"

namespace qcm {
namespace {

ExamItem item(const std::string& module, int chosen) {
    ExamItem i;
    i.id = module + "-1";
    i.module = module;
    i.question.question = "Quelle hauteur ?\nA\n120 m\nB\n150 m";
    i.question.answers = {
        {i.question.question, 1, false}, {" 120 m ", 2, true}, {" 150 m ", 3, false}};
    i.question.correct_answer_index = 2;
    i.question.explanation = "UAS.OPEN.010";
    i.question.source = "Règlement (UE) 2019/947";
    i.chosen = chosen;
    return i;
}

TEST(ExamReport, HoldsTheVerdictTheModulesAndEveryQuestion) {
    ExamAttempt taken;
    taken.exam = "open-a2";
    taken.started_at = "2026-12-22T10:00:00";
    taken.pass_mark = 1;
    taken.items = {item("Module 06 - Météorologie", 2),
                   item("Module 07 - Performances de vol de l'UAS", 3),
                   item("Module 06 - Météorologie", -1)};
    taken.items[1].question.figure = "profil-vent-01";
    const FinishedAttempt result = mark_attempt(taken, 125.0);
    ReportOptions options;
    options.email = "candidat@example.fr";
    options.cleaner = {[](std::string_view t) { return std::string(t.substr(0, t.find('\n'))); },
                       [](std::string_view t) { return std::string(t.substr(1, t.size() - 2)); }};
    const ExamReport report = build_exam_report(taken, result, options);
    EXPECT_EQ(report.exam, "Catégorie Ouverte A2 (BAPD)");
    EXPECT_EQ(report.date_text, "Passé le 22/12/2026 10:00");
    EXPECT_EQ(report.email, "candidat@example.fr");
    EXPECT_TRUE(report.passed);
    EXPECT_EQ(report.score, "1/3 — 33,3 %");
    EXPECT_EQ(report.pass_mark, "Seuil de réussite : 1/3");
    EXPECT_EQ(report.time, "Temps utilisé : 2 min 05 s");
    ASSERT_EQ(report.figures.size(), 4u);
    EXPECT_EQ(report.figures[0].value, "Réussi");
    EXPECT_EQ(report.figures[3].value, "2 min 05 s");
    ASSERT_EQ(report.modules.size(), 2u);
    EXPECT_EQ(report.modules[0].module, "Météorologie");
    EXPECT_EQ(report.modules[0].score, "1/2");
    ASSERT_EQ(report.questions.size(), 3u);
    EXPECT_EQ(report.questions[0].question, "Quelle hauteur ?");
    EXPECT_TRUE(report.questions[0].right);
    EXPECT_EQ(report.questions[0].chosen, "A. 120 m");
    EXPECT_EQ(report.questions[1].chosen, "B. 150 m");
    EXPECT_EQ(report.questions[1].correct, "A. 120 m");
    EXPECT_EQ(report.questions[0].figure, std::nullopt);
    EXPECT_EQ(report.questions[1].figure, "profil-vent-01");
    EXPECT_EQ(report.questions[2].chosen, "");
    EXPECT_EQ(report.questions[2].source, "Règlement (UE) 2019/947");
}

TEST(ProgressReport, ListsTheMockExamsNewestFirst) {
    ReportOptions options;
    for (int i = 0; i < 25; ++i) {
        FinishedAttempt a;
        a.exam = i == 24 ? "inconnu" : "cats";
        a.started_at = "2026-12-" + std::to_string(10 + i % 15) + "T10:00:00";
        a.score = i;
        a.total = 40;
        a.pass_mark = 30;
        a.duration_seconds = 60.0 * i;
        options.exam_attempts.push_back(a);
    }
    const ProgressReport report =
        build_progress_report(default_progress_record(), SessionOrder::oldest_first, options);
    EXPECT_EQ(report.exam_attempt_count, 25u);
    ASSERT_EQ(report.exam_attempts.size(), report_exam_count);
    EXPECT_EQ(report.exam_attempts[0].exam, "inconnu");  // the key when the exam is unknown
    EXPECT_EQ(report.exam_attempts[0].score, "24/40 — 60 %");
    EXPECT_EQ(report.exam_attempts[1].exam, "CATS (scénarios standard)");
    EXPECT_EQ(report.exam_attempts[1].verdict, "❌ Non réussi");
    EXPECT_EQ(report.exam_attempts[1].time, "23 min 00 s");
    EXPECT_EQ(report.exam_attempts.back().score, "5/40 — 12,5 %");
    EXPECT_TRUE(build_progress_report(default_progress_record(), SessionOrder::oldest_first, {})
                    .exam_attempts.empty());
}

}  // namespace
}  // namespace qcm
