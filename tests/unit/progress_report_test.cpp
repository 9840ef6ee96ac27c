// The report's content model: figures, recent sessions, and the revision sheet's selection,
// distinctness, order, cap and grouping.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/progress_report.h"
#include "training/quiz_engine.h"

namespace qcm {
namespace {

Json question(const std::string& stem, int correct_index = 3,
              const Json& explanation = "Parce que.") {
    return {{"order", 1},
            {"question", stem + "\nA\nFaux\nB\nJuste  LIRE"},
            {"answers",
             {{{"answer", stem}, {"index", 1}, {"correct", false}},
              {{"answer", "Faux"}, {"index", 2}, {"correct", false}},
              {{"answer", " Juste  LIRE"}, {"index", 3}, {"correct", true}}}},
            {"explanation", explanation},
            {"correct_answer_index", correct_index}};
}

Json mistake(const std::string& module, const std::string& stem) {
    return {{"module", module}, {"question_index", 0}, {"question", question(stem)}};
}

Json session(const std::string& date, const std::string& module, Json mistakes = Json::array(),
             int score = 7, int total = 10) {
    return {{"date", date},
            {"module", module},
            {"score", score},
            {"total", total},
            {"percentage", total == 0 ? 0.0 : 100.0 * score / total},
            {"time_spent", 125.7},
            {"mistakes", std::move(mistakes)}};
}

ReportOptions options() {
    ReportOptions o;
    o.cleaner = {clean_question_text, clean_option_text};
    return o;
}

ProgressRecord with_sessions(std::vector<Json> sessions) {
    ProgressRecord record = default_progress_record();
    for (Json& s : sessions) record["sessions"].push_back(std::move(s));
    return record;
}

// The revision sheet flattened to "module|question" in print order.
std::vector<std::string> sheet(const ProgressReport& report) {
    std::vector<std::string> out;
    for (const RevisionGroup& group : report.revision)
        for (const RevisionItem& item : group.items)
            out.push_back(group.module + "|" + item.question);
    return out;
}

TEST(ProgressReport, EmptyRecordHasTheFourFiguresAndNothingElse) {
    ReportOptions o = options();
    o.email = "  ";
    const ProgressReport report =
        build_progress_report(default_progress_record(), SessionOrder::oldest_first, o);
    std::vector<std::pair<std::string, std::string>> figures;
    for (const ReportFigure& f : report.figures) figures.emplace_back(f.title, f.value);
    EXPECT_EQ(
        figures,
        (std::vector<std::pair<std::string, std::string>>{
            {"📝 Questions", "0"}, {"✅ Correctes", "0"}, {"📈 Taux", "0.0%"}, {"🎯 Sessions", "0"}}));
    EXPECT_FALSE(report.email);  // a blank address is no address
    EXPECT_TRUE(report.recent_sessions.empty());
    EXPECT_TRUE(report.revision.empty());
    EXPECT_EQ(report.revision_count, 0u);
    EXPECT_EQ(report.date_text.rfind("Édité le ", 0), 0u);
}

TEST(ProgressReport, RecentSessionsAreTheTwentyNewestWhateverTheStoreOrder) {
    std::vector<Json> sessions;
    for (int k = 1; k <= 25; ++k)
        sessions.push_back(
            session("2025-03-" + std::string(k < 10 ? "0" : "") + std::to_string(k) + "T16:05:09",
                    "Module 0" + std::to_string(k % 8 + 1) + " - T", {}, k % 11));
    const ProgressRecord oldest_first = with_sessions(sessions);
    std::vector<Json> reversed(sessions.rbegin(), sessions.rend());
    const ProgressRecord newest_first = with_sessions(reversed);
    for (const auto& [record, order] : {std::pair{oldest_first, SessionOrder::oldest_first},
                                        std::pair{newest_first, SessionOrder::newest_first}}) {
        const ProgressReport report = build_progress_report(record, order, options());
        ASSERT_EQ(report.recent_sessions.size(), 20u);
        EXPECT_EQ(report.session_count, 25u);
        EXPECT_EQ(report.recent_sessions.front().date, "25/03/2025 16:05");
        EXPECT_EQ(report.recent_sessions.back().date, "06/03/2025 16:05");
        EXPECT_EQ(report.recent_sessions.front().score, "3/10");
        EXPECT_EQ(report.recent_sessions.front().percentage, "30.0%");
        EXPECT_EQ(report.recent_sessions.front().time, "2:05");
        EXPECT_EQ(report.recent_sessions.front().module, "Module 02 - T");
    }
}

TEST(ProgressReport, DatesAreShownOnTheLocalClock) {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"2025-03-14T16:05:09", "14/03/2025 16:05"},
        {"2025-03-14T16:05:09.123456", "14/03/2025 16:05"},
        {"2025-03-14 16:05", "14/03/2025 16:05"},
        {"2025-03-14T15:05:09.5+00:00", "14/03/2025 16:05"},  // the backend's, winter time
        {"2025-07-01T10:00:00Z", "01/07/2025 12:00"},         // summer time
        {"2025-12-31T23:30:00-02:00", "01/01/2026 02:30"},
        {"2025-13-01T10:00:00", "2025-13-01T10:00:00"},  // not a date: shown as stored
        {"  hier  ", "hier"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(report_date(c.stored), c.shown) << c.stored;
    EXPECT_EQ(report_date(std::string(60, 'x')), std::string(40, 'x') + "…");
    unsetenv("TZ");
    tzset();
}

TEST(ProgressReport, OptionLetters) {
    EXPECT_EQ(report_option_letter(0), "A");
    EXPECT_EQ(report_option_letter(1), "B");
    EXPECT_EQ(report_option_letter(25), "Z");
    EXPECT_EQ(report_option_letter(26), "AA");
}

TEST(ProgressReport, RevisionSheetSelectionOrderAndGrouping) {
    const std::string m1 = "Module 01 - Réglementation";
    const std::string m3 = "Module 03 - Météo";
    struct Case {
        const char* name;
        std::vector<Json> sessions;  // oldest first
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"the last mistake of the newest session comes first",
         {session("2025-01-01T10:00:00", m1, {mistake(m1, "Q1"), mistake(m1, "Q2")}),
          session("2025-01-02T10:00:00", m1, {mistake(m1, "Q3"), mistake(m1, "Q4")})},
         {m1 + "|Q4", m1 + "|Q3", m1 + "|Q2", m1 + "|Q1"}},
        {"a question missed twice is listed once, at its latest mistake",
         {session("2025-01-01T10:00:00", m1, {mistake(m1, "Q1"), mistake(m1, "Q2")}),
          session("2025-01-02T10:00:00", m1, {mistake(m1, "Q1")})},
         {m1 + "|Q1", m1 + "|Q2"}},
        {"the same text in two modules is two questions; groups in module order",
         {session("2025-01-01T10:00:00", m3, {mistake(m3, "Q1")}),
          session("2025-01-02T10:00:00", m1, {mistake(m1, "Q1")}),
          session("2025-01-03T10:00:00", m3, {mistake(m3, "Q2")})},
         {m1 + "|Q1", m3 + "|Q2", m3 + "|Q1"}},
        {"unreadable sessions and mistakes are left out",
         {Json("pas une session"),
          session("2025-01-01T10:00:00", m1,
                  {Json(3), Json{{"module", m1}, {"question", "texte"}}, mistake(m1, "Q1")}),
          Json{{"date", "2025-01-02T10:00:00"}, {"mistakes", "[pas du JSON"}}},
         {m1 + "|Q1"}},
        {"mistakes kept as JSON text (the backend's column) are read",
         {session("2025-01-01T10:00:00", m1,
                  Json(Json::array({mistake(m1, "Q1"), mistake(m1, "Q2")}).dump()))},
         {m1 + "|Q2", m1 + "|Q1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgressReport report =
            build_progress_report(with_sessions(c.sessions), SessionOrder::oldest_first, options());
        EXPECT_EQ(sheet(report), c.expected);
        EXPECT_EQ(report.revision_count, c.expected.size());
        EXPECT_FALSE(report.revision_capped);
    }
}

TEST(ProgressReport, RevisionItemShowsTheCleanedStemTheRightOptionTheExplanationAndTheFigure) {
    const std::string m = "Module 01 - Réglementation";
    Json no_answer = mistake(m, "Sans réponse");
    no_answer["question"]["correct_answer_index"] = 9;
    no_answer["question"]["explanation"] = nullptr;
    no_answer["question"]["figure"] = "carte-oaci-01";
    const ProgressReport report = build_progress_report(
        with_sessions({session("2025-01-01T10:00:00", m,
                               {mistake(m, "Quelle hauteur maximale ?"), no_answer})}),
        SessionOrder::oldest_first, options());
    ASSERT_EQ(report.revision.size(), 1u);
    ASSERT_EQ(report.revision[0].items.size(), 2u);
    const RevisionItem& missing = report.revision[0].items[0];
    EXPECT_EQ(missing.question, "Sans réponse");
    EXPECT_EQ(missing.correct_letter, "");
    EXPECT_EQ(missing.explanation, "");
    EXPECT_EQ(missing.figure, "carte-oaci-01");
    const RevisionItem& item = report.revision[0].items[1];
    EXPECT_EQ(item.figure, std::nullopt);
    EXPECT_EQ(item.question, "Quelle hauteur maximale ?");
    EXPECT_EQ(item.correct_letter, "B");
    EXPECT_EQ(item.correct_option, "Juste");
    EXPECT_EQ(item.explanation, "Parce que.");
    EXPECT_EQ(item.date, "01/01/2025 10:00");
}

TEST(ProgressReport, RevisionSheetKeepsTheHundredMostRecentQuestions) {
    const std::string m = "Module 02 - Facteurs humains";
    for (const auto& [distinct, capped] :
         {std::pair{100, false}, std::pair{101, true}, std::pair{250, true}}) {
        SCOPED_TRACE(distinct);
        std::vector<Json> sessions;
        // Each question missed twice, in two sessions far apart.
        for (int round = 0; round < 2; ++round)
            for (int q = 1; q <= distinct; ++q)
                sessions.push_back(
                    session("2025-01-01T10:00:00", m, {mistake(m, "Q" + std::to_string(q))}));
        const ProgressReport report =
            build_progress_report(with_sessions(sessions), SessionOrder::oldest_first, options());
        EXPECT_EQ(report.revision_count, 100u);
        EXPECT_EQ(report.revision_capped, capped);
        const std::vector<std::string> shown = sheet(report);
        ASSERT_EQ(shown.size(), 100u);
        EXPECT_EQ(shown.front(), m + "|Q" + std::to_string(distinct));
        EXPECT_EQ(shown.back(), m + "|Q" + std::to_string(distinct - 99));
    }
}

}  // namespace
}  // namespace qcm
