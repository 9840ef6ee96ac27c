// The local exam files against what a disk, a user or an attacker can put in their place, and
// a second window writing beside the first.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "data/exam_store.h"
#include "data/json.h"
#include "data/log.h"
#include "support/temp_dir.h"

namespace qcm {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

FinishedAttempt finished(const std::string& client_id, int score = 31) {
    FinishedAttempt a;
    a.client_id = client_id;
    a.exam = "cats";
    a.started_at = "2026-12-22T10:00:00+01:00";
    a.duration_seconds = 1834.5;
    a.score = score;
    a.total = 40;
    a.pass_mark = 30;
    a.passed = score >= 30;
    a.modules = {{"Module 06 - Météorologie", 4, 5}};
    a.questions = {{"meteorologie-042", "Module 06 - Météorologie", 3, 3}};
    return a;
}

ExamAttempt draft(const std::string& client_id) {
    ExamAttempt a;
    a.client_id = client_id;
    a.exam = "open-a2";
    a.started_at = "2026-12-22T10:00:00+01:00";
    a.limit_seconds = 3600;
    a.pass_mark = 1;
    ExamItem item;
    item.id = "meteorologie-001";
    item.module = "Module 06 - Météorologie";
    item.question.question = "Quelle est la pression standard ?";
    item.question.answers = {{item.question.question, 1, false}, {"1013,25 hPa", 2, true}};
    item.question.source = "OACI, Doc 7488";
    item.chosen = 2;
    a.items = {item};
    a.used_seconds = 754.5;
    return a;
}

std::vector<std::string> ids(const ExamStore& store) {
    std::vector<std::string> out;
    for (const FinishedAttempt& a : store.attempts()) out.push_back(a.client_id);
    return out;
}

TEST(LocalExamStore, AttemptsComeBackInTheirOrderBesideTheProgressFile) {
    TempDir dir;
    {
        LocalExamStore store(dir.path());
        EXPECT_TRUE(store.attempts().empty());
        EXPECT_FALSE(store.unfinished());
        store.add_attempt(finished("a"));
        store.add_attempt(finished("b", 20));
        store.add_attempt(finished("a"));  // the same attempt again is kept once
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"qcm_exam_attempts.json"});
    LocalExamStore again(dir.path());
    EXPECT_EQ(ids(again), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(to_json(again.attempts()[1]), to_json(finished("b", 20)));
    EXPECT_TRUE(again.take_notices().empty());
}

TEST(LocalExamStore, TheDraftResumesAndGoesOnceTheAttemptIsKept) {
    TempDir dir;
    LocalExamStore store(dir.path());
    store.save_draft(draft("d"));
    store.flush_draft();
    EXPECT_EQ(dir.names(), std::vector<std::string>{"qcm_exam_in_progress.json"});
    const std::optional<ExamAttempt> resumed = LocalExamStore(dir.path()).unfinished();
    ASSERT_TRUE(resumed);
    EXPECT_EQ(to_json(*resumed), to_json(draft("d")));
    EXPECT_EQ(resumed->items[0].question.source, "OACI, Doc 7488");
    store.add_attempt(mark_attempt(*resumed, resumed->used_seconds));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"qcm_exam_attempts.json"});
}

TEST(LocalExamStore, AnAttemptHandedInButNotKeptIsKeptAtTheNextStart) {
    TempDir dir;
    ExamAttempt handed = draft("h");
    handed.handed_in = true;
    LocalExamStore(dir.path()).save_draft(handed);  // written before the store goes
    LocalExamStore store(dir.path());
    EXPECT_FALSE(store.unfinished());  // not offered again
    ASSERT_EQ(ids(store), std::vector<std::string>{"h"});
    EXPECT_EQ(store.attempts()[0].score, 1);
    EXPECT_EQ(store.attempts()[0].duration_seconds, 754.5);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"qcm_exam_attempts.json"});
}

TEST(LocalExamStore, TwoWindowsKeepEachOthersAttempts) {
    TempDir dir;
    LocalExamStore first(dir.path());
    LocalExamStore second(dir.path());
    first.add_attempt(finished("one"));
    second.add_attempt(finished("two"));
    first.add_attempt(finished("three"));
    EXPECT_EQ(ids(LocalExamStore(dir.path())), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(LocalExamStore, UnreadableFilesAreSetAsideWithAMessage) {
    struct Case {
        const char* what;
        std::string attempts;
        std::string in_progress;
    };
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const Case cases[] = {
        {"not JSON", "{ pas du json", "nul"},
        {"deep nesting", R"({"attempts": )" + deep + "}", deep},
        {"wrong shape", R"({"attempts": {"a": 1}})", R"({"client_id": 5})"},
        {"a list", "[]", "[]"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        write_file(dir.file("qcm_exam_attempts.json"), c.attempts);
        write_file(dir.file("qcm_exam_in_progress.json"), c.in_progress);
        LogCapture log;
        LocalExamStore store(dir.path());
        EXPECT_TRUE(store.attempts().empty()) << c.what;
        EXPECT_FALSE(store.unfinished()) << c.what;
        const std::vector<std::string> notices = store.take_notices();
        ASSERT_EQ(notices.size(), 2u) << c.what;
        EXPECT_NE(notices[0].find("Le fichier des examens"), std::string::npos) << notices[0];
        EXPECT_NE(notices[0].find("conservé sous"), std::string::npos) << notices[0];
        EXPECT_NE(notices[1].find("L'examen en cours"), std::string::npos) << notices[1];
        // Both kept aside, nothing lost, and a new attempt starts a fresh file.
        store.add_attempt(finished("new"));
        std::size_t kept = 0;
        for (const std::string& name : dir.names())
            kept += name.find(".corrupt-") != std::string::npos;
        EXPECT_EQ(kept, 2u) << c.what;
        EXPECT_EQ(ids(LocalExamStore(dir.path())), std::vector<std::string>{"new"}) << c.what;
    }
}

TEST(LocalExamStore, AnEntryThatCannotBeReadIsKeptAsItIs) {
    TempDir dir;
    const std::string odd = R"({"client_id": "odd", "score": "beaucoup"})";
    write_file(dir.file("qcm_exam_attempts.json"), R"({"attempts": [)" + odd +
                                                       R"(, {"client_id": 5}, )" +
                                                       to_json(finished("good")).dump() + "]}");
    LogCapture log;
    LocalExamStore store(dir.path());
    EXPECT_EQ(ids(store), std::vector<std::string>{"good"});
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].find("Examen ignoré"), std::string::npos) << log.lines()[0];
    store.add_attempt(finished("later"));
    const Json file = Json::parse(read_file(dir.file("qcm_exam_attempts.json")));
    ASSERT_EQ(file["attempts"].size(), 4u);
    EXPECT_EQ(file["attempts"][0], Json::parse(odd));
    EXPECT_EQ(file["attempts"][1], Json::parse(R"({"client_id": 5})"));
}

TEST(LocalExamStore, TheFileKeepsTheNewestAttemptsOnly) {
    TempDir dir;
    Json entries = Json::array();
    for (std::size_t i = 0; i < kMaxKeptAttempts; ++i)
        entries.push_back(to_json(finished("old-" + std::to_string(i))));
    write_file(dir.file("qcm_exam_attempts.json"), Json{{"attempts", entries}}.dump());
    LocalExamStore store(dir.path());
    store.add_attempt(finished("newest"));
    const std::vector<std::string> kept = ids(LocalExamStore(dir.path()));
    ASSERT_EQ(kept.size(), kMaxKeptAttempts);
    EXPECT_EQ(kept.front(), "old-1");
    EXPECT_EQ(kept.back(), "newest");
}

TEST(LocalExamStore, APipeOrAFolderInTheFilesPlaceIsLeftAlone) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("qcm_exam_attempts.json").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("qcm_exam_in_progress.json"));
    LocalExamStore store(dir.path());  // never blocks on the pipe
    EXPECT_FALSE(store.unfinished());
    EXPECT_EQ(store.take_notices().size(), 2u);
    EXPECT_THROW(store.add_attempt(finished("x")), ProgressSaveError);
    EXPECT_EQ(ids(store), std::vector<std::string>{"x"});  // still shown in this window
    store.save_draft(draft("y"));
    store.flush_draft();
    const std::optional<std::string> failure = store.take_draft_failure();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(store.take_draft_failure());  // told once
}

TEST(LocalExamStore, TheLatestDraftWinsAndNoneOutlivesItsDiscard) {
    TempDir dir;
    LocalExamStore store(dir.path());
    for (int i = 0; i < 200; ++i) {
        ExamAttempt attempt = draft("d");
        attempt.used_seconds = i;
        store.save_draft(attempt);
    }
    store.flush_draft();
    EXPECT_EQ(LocalExamStore(dir.path()).unfinished()->used_seconds, 199.0);
    store.save_draft(draft("late"));
    store.discard_draft();  // after the write under way, never before it
    EXPECT_TRUE(dir.names().empty());
}

}  // namespace
}  // namespace qcm
