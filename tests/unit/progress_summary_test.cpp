#include "data/progress_summary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/progress_data.h"
#include "support/temp_dir.h"

namespace qcm {
namespace {

namespace fs = std::filesystem;

struct FormatCase {
    double value;
    const char* text;
};

TEST(ProgressSummaryFormats, PercentWithOneDecimal) {
    const FormatCase cases[] = {
        {0.0, "0.0%"},       {70.0, "70.0%"},  {100.0, "100.0%"}, {66.66666, "66.7%"},
        {33.33333, "33.3%"}, {12.25, "12.2%"},  // 12.25 is exact: ties go to even
        {0.05, "0.1%"},                         // 0.05 is slightly above: rounds up
        {99.96, "100.0%"},   {-0.01, "0.0%"},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_text(c.value), c.text) << c.value;
}

TEST(ProgressSummaryFormats, RateIsZeroWithoutQuestions) {
    EXPECT_EQ(rate_text(0, 0), "0.0%");
    EXPECT_EQ(rate_text(5, 0), "0.0%");
    EXPECT_EQ(rate_text(2, 3), "66.7%");
    EXPECT_EQ(rate_text(7, 10), "70.0%");
}

TEST(ProgressSummaryFormats, MinutesAndSeconds) {
    const FormatCase cases[] = {
        {0.0, "0:00"},     {59.9, "0:59"},      {60.0, "1:00"},     {125.7, "2:05"},
        {3600.0, "60:00"}, {3599.999, "59:59"}, {7265.0, "121:05"}, {-3.0, "0:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(minutes_seconds(c.value), c.text) << c.value;
}

// Qt sets the process locale from the environment; a French one must not turn "." into ",".
TEST(ProgressSummaryFormats, IndependentOfTheProcessLocale) {
    const char* french = std::setlocale(LC_ALL, "fr_FR.UTF-8");
    if (french == nullptr)
        french = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(percent_text(66.66666), "66.7%");
    EXPECT_EQ(summarize_progress(Json::parse(R"({"sessions":[{"percentage":"12.5"}]})"),
                                 SessionOrder::oldest_first)
                  .recent_scores,
              std::vector<double>{12.5});
    std::setlocale(LC_ALL, "C");
}

TEST(ProgressSummaryFormats, ModuleNames) {
    struct NameCase {
        const char* name;
        const char* short_name;
        const char* tick;
    };
    const NameCase cases[] = {
        {"Module 01 - Réglementation aérienne", "Module 01", "M01"},
        {"Module 08 - Météorologie", "Module 08", "M08"},
        {"  Module 03  -  Navigation", "Module 03", "M03"},
        {"Module 04-Sans espaces", "Module 04", "M04-Sans"},
        {"Libre", "Libre", "MLibre"},
        {"", "", "M"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(module_short_name(c.name), c.short_name) << c.name;
        EXPECT_EQ(module_tick(c.name), c.tick) << c.name;
    }
}

// A record as the local store writes it: sessions oldest first, scores 10, 20, ...
ProgressRecord record_with(int session_count, int module_count) {
    ProgressRecord record = default_progress_record();
    for (int k = 1; k <= session_count; ++k) {
        record["sessions"].push_back({{"date", "2025-03-14T16:05:09"},
                                      {"module", "Module 01 - Réglementation aérienne"},
                                      {"score", k},
                                      {"total", 100},
                                      {"percentage", static_cast<double>(k)},
                                      {"time_spent", 10.0},
                                      {"mistakes", Json::array()}});
    }
    for (int m = 1; m <= module_count; ++m) {
        const std::string digits = (m < 10 ? "0" : "") + std::to_string(m);
        record["stats_by_module"]["Module " + digits + " - Thème " + digits] = {
            {"attempts", m},
            {"total_questions", 10 * m},
            {"total_correct", 7 * m},
            {"best_score", 70.0 + m},
            {"avg_time", 60.0 * m + 5.5}};
    }
    record["total_questions"] = 100 * session_count;
    record["total_correct"] = session_count * (session_count + 1) / 2;
    return record;
}

TEST(ProgressSummary, EmptyRecord) {
    const ProgressSummary summary =
        summarize_progress(default_progress_record(), SessionOrder::oldest_first);
    EXPECT_EQ(summary.total_questions, 0);
    EXPECT_EQ(summary.total_correct, 0);
    EXPECT_EQ(summary.rate_text, "0.0%");
    EXPECT_EQ(summary.session_count, 0u);
    EXPECT_TRUE(summary.recent_scores.empty());
    EXPECT_TRUE(summary.modules.empty());
    EXPECT_TRUE(summary.chart_modules().empty());
}

TEST(ProgressSummary, OneSession) {
    ProgressData store("/nonexistent-folder/never-written.json");
    store.data = default_progress_record();
    store.data["sessions"].push_back({{"module", "Module 02 - Facteurs humains"},
                                      {"score", 7},
                                      {"total", 10},
                                      {"percentage", 70.0},
                                      {"time_spent", 300.5}});
    store.data["stats_by_module"]["Module 02 - Facteurs humains"] = {{"attempts", 1},
                                                                     {"total_questions", 10},
                                                                     {"total_correct", 7},
                                                                     {"best_score", 70.0},
                                                                     {"avg_time", 300.5}};
    store.data["total_questions"] = 10;
    store.data["total_correct"] = 7;

    const ProgressSummary summary = summarize_progress(store.data, store.session_order());
    EXPECT_EQ(summary.rate_text, "70.0%");
    EXPECT_EQ(summary.session_count, 1u);
    EXPECT_EQ(summary.recent_scores, std::vector<double>{70.0});
    ASSERT_EQ(summary.modules.size(), 1u);
    const ModuleSummary& row = summary.modules[0];
    EXPECT_EQ(row.short_name, "Module 02");
    EXPECT_EQ(row.tick, "M02");
    EXPECT_EQ(row.attempts, 1);
    EXPECT_EQ(row.total_questions, 10);
    EXPECT_EQ(row.success_text, "70.0%");
    EXPECT_EQ(row.best_text, "70.0%");
    EXPECT_EQ(row.avg_time_text, "5:00");
}

TEST(ProgressSummary, TwelveSessionsShowTheTenMostRecentOldestFirst) {
    const std::vector<double> third_to_twelfth{3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    const ProgressRecord local = record_with(12, 1);
    const ProgressSummary from_local = summarize_progress(local, SessionOrder::oldest_first);
    EXPECT_EQ(from_local.session_count, 12u);
    EXPECT_EQ(from_local.recent_scores, third_to_twelfth);

    // The same sessions as the remote store loads them: newest first.
    ProgressRecord remote = local;
    std::reverse(remote["sessions"].begin(), remote["sessions"].end());
    const ProgressSummary from_remote = summarize_progress(remote, SessionOrder::newest_first);
    EXPECT_EQ(from_remote.session_count, 12u);
    EXPECT_EQ(from_remote.recent_scores, third_to_twelfth);

    // Fewer than ten: all of them, in either order.
    ProgressRecord three = record_with(3, 0);
    EXPECT_EQ(summarize_progress(three, SessionOrder::oldest_first).recent_scores,
              (std::vector<double>{1, 2, 3}));
    std::reverse(three["sessions"].begin(), three["sessions"].end());
    EXPECT_EQ(summarize_progress(three, SessionOrder::newest_first).recent_scores,
              (std::vector<double>{1, 2, 3}));
}

TEST(ProgressSummary, SevenModulesGiveFiveBarsAndSevenRowsInRecordOrder) {
    ProgressRecord record = record_with(1, 7);
    // Record order, not name order: the last module first.
    Json reordered = Json::object();
    reordered["Module 07 - Thème 07"] = record["stats_by_module"]["Module 07 - Thème 07"];
    for (auto& [name, stats] : record["stats_by_module"].items())
        if (!reordered.contains(name))
            reordered[name] = stats;
    record["stats_by_module"] = reordered;

    const ProgressSummary summary = summarize_progress(record, SessionOrder::oldest_first);
    ASSERT_EQ(summary.modules.size(), 7u);
    const auto bars = summary.chart_modules();
    ASSERT_EQ(bars.size(), 5u);
    const char* ticks[] = {"M07", "M01", "M02", "M03", "M04"};
    const long long attempts[] = {7, 1, 2, 3, 4};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(bars[i].tick, ticks[i]);
        EXPECT_EQ(bars[i].attempts, attempts[i]);
    }
    EXPECT_EQ(summary.modules[0].avg_time_text, "7:05");
    EXPECT_EQ(summary.modules[0].best_text, "77.0%");
    EXPECT_EQ(summary.modules[0].success_text, "70.0%");
    EXPECT_EQ(summary.modules[6].short_name, "Module 06");
}

// Backend rows and hand-edited files: numbers as text, missing or wrong-typed figures.
TEST(ProgressSummary, OddValuesCountAsZeroWithoutThrowing) {
    const ProgressRecord record = Json::parse(R"({
        "sessions": [{"percentage": "55.5"}, {"percentage": null}, 42, {}],
        "stats_by_module": {
            "Module 05 - Texte": {"attempts": "3", "total_questions": 4.0, "total_correct": "x",
                                  "best_score": "80", "avg_time": "125.7"},
            "Module 06 - Vide": null
        },
        "total_questions": "12",
        "total_correct": true
    })");
    const ProgressSummary summary = summarize_progress(record, SessionOrder::oldest_first);
    EXPECT_EQ(summary.total_questions, 12);
    EXPECT_EQ(summary.total_correct, 0);
    EXPECT_EQ(summary.recent_scores, (std::vector<double>{55.5, 0, 0, 0}));
    ASSERT_EQ(summary.modules.size(), 2u);
    EXPECT_EQ(summary.modules[0].attempts, 3);
    EXPECT_EQ(summary.modules[0].total_questions, 4);
    EXPECT_EQ(summary.modules[0].success_text, "0.0%");
    EXPECT_EQ(summary.modules[0].best_text, "80.0%");
    EXPECT_EQ(summary.modules[0].avg_time_text, "2:05");
    EXPECT_EQ(summary.modules[1].attempts, 0);
    EXPECT_EQ(summary.modules[1].avg_time_text, "0:00");

    EXPECT_NO_THROW(summarize_progress(Json::array(), SessionOrder::newest_first));
    EXPECT_NO_THROW(summarize_progress(Json(), SessionOrder::newest_first));
}

// The figures of a signed-in user count the sessions waiting on this computer, as the backend
// will once they are sent: newest first, in the totals and their module's row.
TEST(ProgressSummary, WaitingSessionsAreCountedAsTheNewest) {
    struct Store : ProgressStore {
        Json waiting = Json::array();
        ProgressRecord load() override { return data; }
        void save() override {}
        void add_session(const std::string&, int, int, double,
                         const std::vector<MistakeEntry>&) override {}
        SessionOrder session_order() const override { return SessionOrder::newest_first; }
        Json waiting_sessions() const override { return waiting; }
    } store;
    const auto row = [](const char* id, int score, double percentage, double time) {
        return Json{{"module", "Module 06 - Météorologie"},
                    {"score", score},
                    {"total", 4},
                    {"percentage", percentage},
                    {"time_spent", time},
                    {"client_id", id}};
    };
    store.data["sessions"].push_back(row("a", 1, 25.0, 10.0));
    store.data["stats_by_module"]["Module 06 - Météorologie"] = {{"attempts", 1},
                                                                 {"total_questions", 4},
                                                                 {"total_correct", 1},
                                                                 {"best_score", 25.0},
                                                                 {"avg_time", 10.0}};
    store.data["total_questions"] = 4;
    store.data["total_correct"] = 1;
    EXPECT_EQ(summarize_store(store).waiting_count, 0u);

    // "a" is in already (sent, its figures not yet written): counted once.
    store.waiting =
        Json::array({row("a", 1, 25.0, 10.0), row("b", 2, 50.0, 20.0), row("c", 4, 100.0, 30.0)});
    const ProgressSummary summary = summarize_store(store);
    EXPECT_EQ(summary.waiting_count, 2u);
    EXPECT_EQ(summary.session_count, 3u);
    EXPECT_EQ(summary.total_questions, 12);
    EXPECT_EQ(summary.total_correct, 7);
    EXPECT_EQ(summary.recent_scores, (std::vector<double>{25.0, 50.0, 100.0}));
    ASSERT_EQ(summary.modules.size(), 1u);
    EXPECT_EQ(summary.modules[0].attempts, 3);
    EXPECT_EQ(summary.modules[0].best_text, "100.0%");
    EXPECT_EQ(summary.modules[0].avg_time_text, "0:20");
    EXPECT_EQ(store.data["sessions"].size(), 1u);  // the record itself is left as it is
    EXPECT_EQ(waiting_text(1), "dont 1 en attente d'envoi");
    EXPECT_EQ(waiting_text(0), "");
}

class ExportFolder : public ::testing::Test {
  protected:
    const testing::TempDir dir_{"qcm-export"};
    const fs::path folder_ = dir_.path();
};

TEST_F(ExportFolder, FreshRecordByteForByte) {
    const fs::path file = folder_ / "progression.json";
    export_progress(default_progress_record(), file.string());
    EXPECT_EQ(testing::read_file(file),
              "{\n"
              "  \"sessions\": [],\n"
              "  \"bookmarks\": [],\n"
              "  \"notes\": {},\n"
              "  \"stats_by_module\": {},\n"
              "  \"total_questions\": 0,\n"
              "  \"total_correct\": 0,\n"
              "  \"badges\": [],\n"
              "  \"streak_days\": 0,\n"
              "  \"last_session\": null\n"
              "}");
}

TEST_F(ExportFolder, ReplacesAnEarlierFileAndLeavesNoTemporaryFile) {
    const fs::path file = folder_ / "progression.json";
    std::ofstream(file) << "ancien contenu, bien plus long que le nouveau fichier exporté";
    ProgressRecord record = default_progress_record();
    record["stats_by_module"]["Module 08 - Météorologie"] = {{"attempts", 1}};
    export_progress(record, file.string());
    EXPECT_EQ(testing::read_file(file), progress_file_text(record));
    EXPECT_NE(testing::read_file(file).find("Météorologie"), std::string::npos);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(ExportFolder, MissingFolderThrowsWithTheReason) {
    const fs::path file = folder_ / "absent" / "progression.json";
    try {
        export_progress(default_progress_record(), file.string());
        FAIL() << "the export should have failed";
    } catch (const ProgressSaveError& error) {
        EXPECT_NE(std::string(error.what()).find("dossier introuvable"), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ExportFolder, UnwritableFolderThrowsAndKeepsTheOldFile) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const fs::path file = folder_ / "progression.json";
    std::ofstream(file) << "ancien";
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    try {
        export_progress(default_progress_record(), file.string());
        FAIL() << "the export should have failed";
    } catch (const ProgressSaveError& error) {
        EXPECT_NE(std::string(error.what()).find("accès refusé"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(testing::read_file(file), "ancien");
}

}  // namespace
}  // namespace qcm
