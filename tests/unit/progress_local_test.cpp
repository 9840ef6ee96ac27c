#include "data/progress_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/log.h"
#include "data/question_json.h"
#include "support/temp_dir.h"

namespace qcm {
namespace {

namespace fs = std::filesystem;

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// 2025-03-14T16:05:09 local time, plus `micros`.
std::chrono::system_clock::time_point local_time(int micros) {
    std::tm tm{};
    tm.tm_year = 125;
    tm.tm_mon = 2;
    tm.tm_mday = 14;
    tm.tm_hour = 16;
    tm.tm_min = 5;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm)) +
           std::chrono::microseconds(micros);
}

MistakeEntry sample_mistake() {
    QuestionRecord question;
    question.order = 4;
    question.question = "Où ?\nA\nIci";
    question.answers = {{"Où ?\nA\nIci", 1, false}, {"Ici", 2, true}};
    question.explanation = std::nullopt;
    question.correct_answer_index = 2;
    return {"Module 06 - Météorologie", 3, question};
}

TEST(IsoLocalTime, LeavesOutAZeroFraction) {
    EXPECT_EQ(iso_local_time(local_time(123456)), "2025-03-14T16:05:09.123456");
    EXPECT_EQ(iso_local_time(local_time(5)), "2025-03-14T16:05:09.000005");
    EXPECT_EQ(iso_local_time(local_time(0)), "2025-03-14T16:05:09");
}

TEST(ProgressData, MissingFileGivesDefaultsAndWritesNothing) {
    TempDir folder;
    ProgressData store(folder.file("qcm_progress.json"));
    EXPECT_EQ(store.data, default_progress_record());
    EXPECT_EQ(store.data.dump(),
              R"({"sessions":[],"bookmarks":[],"notes":{},"stats_by_module":{},)"
              R"("total_questions":0,"total_correct":0,"badges":[],"streak_days":0,)"
              R"("last_session":null})");
    EXPECT_TRUE(folder.names().empty());
}

TEST(ProgressData, WritesTheExactFileFormat) {
    TempDir folder;
    const std::string path = folder.file("qcm_progress.json");
    ProgressData store(path);
    store.now = [] { return local_time(123456); };
    store.add_session("Module 06 - Météorologie", 7, 10, 300.5, {sample_mistake()});

    const std::string expected = R"({
  "sessions": [
    {
      "date": "2025-03-14T16:05:09.123456",
      "module": "Module 06 - Météorologie",
      "score": 7,
      "total": 10,
      "percentage": 70.0,
      "time_spent": 300.5,
      "mistakes": [
        {
          "module": "Module 06 - Météorologie",
          "question_index": 3,
          "question": {
            "order": 4,
            "question": "Où ?\nA\nIci",
            "answers": [
              {
                "answer": "Où ?\nA\nIci",
                "index": 1,
                "correct": false
              },
              {
                "answer": "Ici",
                "index": 2,
                "correct": true
              }
            ],
            "explanation": null,
            "correct_answer_index": 2
          }
        }
      ]
    }
  ],
  "bookmarks": [],
  "notes": {},
  "stats_by_module": {
    "Module 06 - Météorologie": {
      "attempts": 1,
      "total_questions": 10,
      "total_correct": 7,
      "best_score": 70.0,
      "avg_time": 300.5
    }
  },
  "total_questions": 10,
  "total_correct": 7,
  "badges": [],
  "streak_days": 0,
  "last_session": null
})";
    EXPECT_EQ(read_file(path), expected);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"qcm_progress.json"});
    EXPECT_EQ(ProgressData(path).data, store.data);
}

// Mistakes embed their question: one saved before the bank had ids stays as it was written, a new
// one carries its stable id and its figure after the keys it always had.
TEST(ProgressData, KeepsOldMistakesAsWrittenAndAddsTheIdToNewOnes) {
    TempDir folder;
    const std::string path = folder.file("qcm_progress.json");
    {
        ProgressData before_ids(path);
        before_ids.now = [] { return local_time(0); };
        before_ids.add_session("Module 06 - Météorologie", 7, 10, 300.5, {sample_mistake()});
    }
    const std::string old = read_file(path);
    const std::size_t first = old.find("    {\n      \"date\"");
    const std::string old_session = old.substr(first, old.find("\n    }\n", first) + 6 - first);

    ProgressData store(path);
    store.now = [] { return local_time(5); };
    MistakeEntry mistake = sample_mistake();
    mistake.question.id = "meteorologie-042";
    mistake.question.figure = "carte-front-02";
    store.add_session("Module 06 - Météorologie", 9, 10, 200.0, {mistake});

    const std::string now = read_file(path);
    EXPECT_EQ(now.find(old_session), old.find(old_session)) << now;
    EXPECT_NE(now.find("\"correct_answer_index\": 2,\n            \"id\": \"meteorologie-042\",\n"
                       "            \"figure\": \"carte-front-02\"\n"),
              std::string::npos)
        << now;
    const Json sessions = ProgressData(path).data["sessions"];
    EXPECT_FALSE(sessions[0]["mistakes"][0]["question"].contains("id"));
    EXPECT_EQ(question_record_from_json(sessions[1]["mistakes"][0]["question"]).id,
              "meteorologie-042");
    EXPECT_EQ(question_record_from_json(sessions[1]["mistakes"][0]["question"]).figure,
              "carte-front-02");
}

TEST(ProgressFileText, MatchesTheLibrarysIndentedDump) {
    Json record = default_progress_record();
    record["notes"]["clé \"é\" \\ \b\f\n\r\t\x01\x1f\x7f"] = "🚁 ✈ Météo";
    record["sessions"].push_back(Json::object());
    record["sessions"].push_back(
        Json::array({Json::array(), Json::object(), nullptr, true, false}));
    record["stats_by_module"]["m"] = {{"a", -3},   {"b", 18446744073709551615ULL}, {"c", 70.0},
                                      {"d", 1e-7}, {"e", 123456789.125},           {"f", -0.0}};
    record["badges"].push_back(std::string("invalide \xC3\x28 \xED\xA0\x80 \xF4\x90\x80\x80 fin"));
    record["badges"].push_back(std::string("tronqué \xE2\x9C"));
    // Each awkward character at each position around the 8-byte steps of the writer.
    for (const char* awkward : {"é", "\"", "\\", "\x01", "\x7f", "🚁", "\xC3", "\xED\xA0\x80"}) {
        for (std::size_t at = 0; at <= 17; ++at) {
            std::string text = "Hauteur maximale 120 m";
            record["notes"][std::to_string(at) + awkward] = text.insert(at, awkward);
        }
    }
    EXPECT_EQ(progress_file_text(record),
              record.dump(2, ' ', false, Json::error_handler_t::replace));
}

TEST(ProgressData, SessionFiguresAsARunningRecord) {
    struct Step {
        int score, total;
        double time_spent;
        double percentage;  // of the session
        int attempts;
        double best_score, avg_time;
        int total_questions, total_correct;
    };
    const Step steps[] = {
        {7, 10, 300.5, 70.0, 1, 70.0, 300.5, 10, 7},
        {5, 10, 100.0, 50.0, 2, 70.0, 200.25, 20, 12},
        {0, 0, 30.0, 0.0, 3, 70.0, 143.5, 20, 12},
        {10, 10, 10, 100.0, 4, 100.0, 110.125, 30, 22},
    };
    TempDir folder;
    ProgressData store(folder.file("qcm_progress.json"));
    for (const Step& step : steps) {
        store.add_session("Module 01 - Réglementation aérienne", step.score, step.total,
                          step.time_spent, {});
        const Json& session = store.data["sessions"].back();
        EXPECT_TRUE(session["percentage"].is_number_float());
        EXPECT_DOUBLE_EQ(session["percentage"].get<double>(), step.percentage);
        const Json& stats = store.data["stats_by_module"]["Module 01 - Réglementation aérienne"];
        EXPECT_EQ(stats["attempts"], step.attempts);
        EXPECT_TRUE(stats["best_score"].is_number_float());
        EXPECT_DOUBLE_EQ(stats["best_score"].get<double>(), step.best_score);
        EXPECT_DOUBLE_EQ(stats["avg_time"].get<double>(), step.avg_time);
        EXPECT_EQ(store.data["total_questions"], step.total_questions);
        EXPECT_EQ(store.data["total_correct"], step.total_correct);
    }
    EXPECT_EQ(store.data["sessions"].size(), 4u);
    EXPECT_EQ(store.data["sessions"][2]["percentage"].dump(), "0.0");
}

TEST(ProgressData, KeepsUnknownKeysAndFillsMissingOnes) {
    TempDir folder;
    const std::string path = folder.file("qcm_progress.json");
    const std::string complete =
        R"({"badges":["x"],"sessions":[],"bookmarks":[1],"notes":{"a":"b"},"stats_by_module":{},)"
        R"("total_questions":3,"total_correct":2,"streak_days":4,"last_session":"2025-01-01T10:00:00",)"
        R"("theme":"sombre"})";
    write_file(path, complete);
    EXPECT_EQ(ProgressData(path).data.dump(), complete);  // unchanged, order included

    write_file(path, R"({"theme":"sombre","total_questions":3})");
    ProgressData partial(path);
    EXPECT_EQ(partial.data.dump(),
              R"({"sessions":[],"bookmarks":[],"notes":{},"stats_by_module":{},)"
              R"("total_questions":3,"total_correct":0,"badges":[],"streak_days":0,)"
              R"("last_session":null,"theme":"sombre"})");
}

TEST(ProgressData, UnreadableFileIsKeptAsideByTheFirstSave) {
    const std::vector<std::string> bad_contents = {"pas du JSON {", "", "[1, 2]", "\"texte\""};
    for (const std::string& bad : bad_contents) {
        TempDir folder;
        const std::string path = folder.file("qcm_progress.json");
        write_file(path, bad);
        ProgressData store(path);
        store.now = [] { return local_time(0); };
        EXPECT_EQ(store.data, default_progress_record()) << bad;
        EXPECT_EQ(read_file(path), bad);  // nothing written at load

        LogCapture log;
        store.add_session("Module 02 - Limites des performances humaines", 1, 2, 3.0, {});
        const std::string kept = "qcm_progress.json.corrupt-20250314T160509";
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"qcm_progress.json", kept})) << bad;
        EXPECT_EQ(read_file(folder.file(kept)), bad);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].rfind("Fichier de progression illisible (", 0), 0u)
            << log.lines()[0];
        EXPECT_NE(log.lines()[0].find("conservé sous " + folder.file(kept)), std::string::npos);

        // Once kept, later saves simply replace the file.
        store.save();
        EXPECT_EQ(folder.names().size(), 2u);
        EXPECT_EQ(ProgressData(path).data, store.data);
    }
}

// A count written 10.0 or "3" is still a count: the file is read, kept, and written back as it
// was; the next session adds to it.
TEST(ProgressData, OtherNumberFormsAreReadAndKeptAsWritten) {
    TempDir folder;
    const std::string path = folder.file("qcm_progress.json");
    Json written = default_progress_record();
    written["stats_by_module"]["Module 06 - Météorologie"] = {{"attempts", "2"},
                                                              {"total_questions", 20.0},
                                                              {"total_correct", "15"},
                                                              {"best_score", "80"},
                                                              {"avg_time", 100}};
    written["total_questions"] = 10.0;
    written["total_correct"] = "7";
    written["streak_days"] = "3";
    const std::string text = progress_file_text(written);
    write_file(path, text);

    ProgressData store(path);
    store.now = [] { return local_time(0); };
    EXPECT_FALSE(store.unreadable_reason().has_value());
    EXPECT_FALSE(store.keep_unreadable_file_now().has_value());
    EXPECT_EQ(store.data, written);
    store.save();
    EXPECT_EQ(read_file(path), text);  // byte for byte

    store.add_session("Module 06 - Météorologie", 5, 10, 200.0, {});
    EXPECT_EQ(folder.names(), std::vector<std::string>{"qcm_progress.json"});
    const Json after = ProgressData(path).data;
    EXPECT_EQ(after["total_questions"], 20);
    EXPECT_EQ(after["total_correct"], 12);
    EXPECT_EQ(after["streak_days"], "3");
    const Json& module = after["stats_by_module"]["Module 06 - Météorologie"];
    EXPECT_EQ(module["attempts"], 3);
    EXPECT_EQ(module["total_questions"], 30);
    EXPECT_DOUBLE_EQ(module["best_score"].get<double>(), 80.0);
    EXPECT_DOUBLE_EQ(module["avg_time"].get<double>(), 400.0 / 3);
}

// A value no reader can use is kept too; the session that must replace it first keeps the file
// aside, as an unreadable one, so that nothing is lost.
TEST(ProgressData, AValueASessionMustReplaceIsKeptAsideFirst) {
    const struct {
        const char* content;
        const char* reason;
    } cases[] = {
        {R"({"sessions": "aucune"})", R"(la clé "sessions" n'est pas une liste)"},
        {R"({"total_correct": "beaucoup"})", R"(la clé "total_correct" n'est pas un nombre)"},
        {R"({"stats_by_module": [1]})", R"(la clé "stats_by_module" n'est pas un objet)"},
        {R"({"stats_by_module": {"M": {"attempts": [2]}}})",
         R"(la clé "M.attempts" n'est pas un nombre)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        TempDir folder;
        const std::string path = folder.file("qcm_progress.json");
        write_file(path, c.content);
        ProgressData store(path);
        store.now = [] { return local_time(0); };
        EXPECT_FALSE(store.keep_unreadable_file_now().has_value());
        EXPECT_EQ(store.data.dump(), complete_progress_record(Json::parse(c.content)).dump());
        EXPECT_EQ(read_file(path), c.content);

        LogCapture log;
        store.add_session("M", 1, 2, 3.0, {});
        const std::string kept = "qcm_progress.json.corrupt-20250314T160509";
        EXPECT_EQ(folder.names(), (std::vector<std::string>{"qcm_progress.json", kept}));
        EXPECT_EQ(read_file(folder.file(kept)), c.content);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.reason), std::string::npos) << log.lines()[0];
        const Json after = ProgressData(path).data;
        EXPECT_EQ(after["sessions"].size(), 1u);
        EXPECT_EQ(after["stats_by_module"]["M"]["attempts"], 1);
    }
}

// The reset clears every figure and keeps the rest of the record.
TEST(ProgressData, ResetClearsTheFiguresAndKeepsTheRest) {
    TempDir folder;
    const std::string path = folder.file("qcm_progress.json");
    write_file(path, R"({"bookmarks":[1],"theme":"sombre","streak_days":4,)"
                     R"("last_session":"2025-01-01T10:00:00"})");
    ProgressData store(path);
    store.add_session("Module 01 - Réglementation aérienne", 3, 4, 5.0, {});
    store.reset_progress();
    Json expected = default_progress_record();
    expected["bookmarks"] = Json::array({1});
    expected["theme"] = "sombre";
    EXPECT_EQ(store.data, expected);
    EXPECT_EQ(ProgressData(path).data, expected);
}

TEST(ProgressData, UnreadableFileCanBeKeptAsideAtOpeningToTellTheUserWhere) {
    TempDir folder;
    const std::string path = folder.file("qcm_progress.json");
    write_file(path, "pas du JSON {");
    ProgressData store(path);
    store.now = [] { return local_time(0); };
    LogCapture log;
    const auto kept = store.keep_unreadable_file_now();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->reason.rfind("JSON invalide à l'octet ", 0), 0u) << kept->reason;
    const std::string name = "qcm_progress.json.corrupt-20250314T160509";
    EXPECT_EQ(kept->kept_path, folder.file(name));
    EXPECT_TRUE(kept->failure.empty());
    EXPECT_EQ(folder.names(), std::vector<std::string>{name});
    EXPECT_EQ(read_file(folder.file(name)), "pas du JSON {");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(store.keep_unreadable_file_now().has_value());  // once

    store.add_session("Module 01 - Réglementation aérienne", 1, 1, 1.0, {});
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"qcm_progress.json", name}));

    // A readable file and a missing one have nothing to keep.
    EXPECT_FALSE(ProgressData(path).keep_unreadable_file_now().has_value());
    EXPECT_FALSE(ProgressData(folder.file("absent.json")).keep_unreadable_file_now().has_value());
}

TEST(ProgressData, UnreadableFileThatCannotBeMovedAtOpeningIsKeptByTheFirstSave) {
    TempDir folder;
    const std::string path = folder.file("qcm_progress.json");
    write_file(path, "{ cassé");
    ProgressData store(path);
    store.fail_at = [](WriteStep step) { return step == WriteStep::keep_unreadable; };
    const auto kept = store.keep_unreadable_file_now();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->kept_path.empty());
    EXPECT_EQ(kept->failure, "Le fichier illisible " + path +
                                 " n'a pas pu être mis de côté (erreur d'entrée-sortie)");
    EXPECT_EQ(read_file(path), "{ cassé");
    store.fail_at = nullptr;
    store.save();
    EXPECT_EQ(folder.names().size(), 2u);
}

TEST(ProgressData, FailedSaveLeavesTheOldFileWhole) {
    const WriteStep steps[] = {WriteStep::open_temp, WriteStep::write, WriteStep::sync,
                               WriteStep::rename};
    for (WriteStep failing : steps) {
        TempDir folder;
        const std::string path = folder.file("qcm_progress.json");
        ProgressData store(path);
        store.add_session("Module 03 - Procédures opérationnelles", 1, 1, 1.0, {});
        const std::string before = read_file(path);

        store.fail_at = [failing](WriteStep step) { return step == failing; };
        try {
            store.add_session("Module 03 - Procédures opérationnelles", 0, 1, 1.0, {});
            ADD_FAILURE() << "no error";
        } catch (const ProgressSaveError& error) {
            EXPECT_NE(std::string(error.what()).find("(erreur d'entrée-sortie)"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(read_file(path), before);
        EXPECT_EQ(folder.names(), std::vector<std::string>{"qcm_progress.json"});
        // The session stays in memory; the next save that works writes it.
        EXPECT_EQ(store.data["sessions"].size(), 2u);
        store.fail_at = nullptr;
        store.save();
        EXPECT_EQ(ProgressData(path).data["sessions"].size(), 2u);
    }
}

TEST(ProgressData, UnreadableFileStaysWhenItCannotBeKeptAside) {
    TempDir folder;
    const std::string path = folder.file("qcm_progress.json");
    write_file(path, "{ cassé");
    ProgressData store(path);
    store.fail_at = [](WriteStep step) { return step == WriteStep::keep_unreadable; };
    EXPECT_THROW(store.save(), ProgressSaveError);
    EXPECT_EQ(read_file(path), "{ cassé");
    EXPECT_EQ(folder.names(), std::vector<std::string>{"qcm_progress.json"});
}

TEST(ProgressData, WriteFailureIsReportedWithAPlainMessage) {
    TempDir folder;
    ProgressData store(folder.file("absent/qcm_progress.json"));
    try {
        store.add_session("Module 01 - Réglementation aérienne", 1, 1, 1.0, {});
        FAIL() << "no error";
    } catch (const ProgressSaveError& error) {
        EXPECT_EQ(std::string(error.what()), "Impossible de créer un fichier dans " +
                                                 folder.file("absent") + " (dossier introuvable)");
    }
}

TEST(ProgressData, MessagesNameTheFolderByItsAbsolutePath) {
    TempDir folder;
    const fs::path previous = fs::current_path();
    fs::current_path(folder.file(""));
    const std::string here = fs::current_path().string();
    std::string message;
    {
        ProgressData store;  // "qcm_progress.json", relative
        store.fail_at = [](WriteStep step) { return step == WriteStep::open_temp; };
        try {
            store.save();
        } catch (const ProgressSaveError& error) {
            message = error.what();
        }
    }
    fs::current_path(previous);
    EXPECT_EQ(message, "Impossible de créer un fichier dans " + here + " (erreur d'entrée-sortie)");
}

TEST(ProgressData, DefaultFileIsInTheWorkingDirectory) {
    TempDir folder;
    const fs::path previous = fs::current_path();
    fs::current_path(folder.file(""));
    {
        ProgressData store;
        EXPECT_EQ(store.path(), "qcm_progress.json");
        store.save();
    }
    fs::current_path(previous);
    EXPECT_EQ(folder.names(), std::vector<std::string>{"qcm_progress.json"});
}

}  // namespace
}  // namespace qcm
