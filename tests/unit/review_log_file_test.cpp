// The review log beside the local progress file: what a killed program, a user or an attacker
// can leave in it, and what the store makes of it.
#include "data/review_log_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "data/log.h"
#include "data/progress_data.h"
#include "support/temp_dir.h"

namespace qcm {
namespace {

using fsrs::Grade;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// 2026-12-23T09:00:00Z
constexpr fsrs::UnixMillis kStart = 1798016400000;

ReviewEntry review(int n, Grade grade = Grade::good) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    return {"meteorologie-" + std::to_string(n % 7), kStart + n * 60'000, grade, id};
}

std::chrono::system_clock::time_point at(fsrs::UnixMillis millis) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(millis));
}

TEST(ReviewLogFile, ReviewsRecordedByTheLocalStoreComeBackAtTheNextOpening) {
    const TempDir folder("qcm-reviews");
    const std::string progress = folder.file("qcm_progress.json");
    {
        ProgressData store(progress);
        store.now = [] { return at(kStart); };
        store.record_reviews({{"meteorologie-042", Grade::again}, {"navigation-007", Grade::hard}});
        store.now = [] { return at(kStart + 600'000); };
        store.record_reviews({{"meteorologie-042", Grade::good}});
        EXPECT_EQ(store.review_memory().review_count(), 3u);
    }
    // Beside the progress file, which a review alone does not create; one line per review.
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"qcm_reviews.jsonl"}));
    const std::string text = read_file(folder.file("qcm_reviews.jsonl"));
    const std::regex line(
        R"re(\{"question_id":"[a-z0-9-]+","reviewed_at":"2026-12-23T09:[01]0:00\.000Z",)re"
        R"re("grade":"(again|hard|good)","client_id":"[0-9a-f-]{36}"\}\n)re");
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find('\n', start) + 1;
        EXPECT_TRUE(std::regex_match(text.substr(start, end - start), line))
            << text.substr(start, end - start);
        start = end;
    }
    EXPECT_EQ(lines, 3u);

    ProgressData reopened(progress);
    const ReviewMemory& memory = reopened.review_memory();
    EXPECT_EQ(memory.review_count(), 3u);
    ASSERT_NE(memory.find("meteorologie-042"), nullptr);
    EXPECT_EQ(memory.find("meteorologie-042")->card.reps, 2);
    EXPECT_EQ(memory.find("meteorologie-042")->wrong, 1);
    EXPECT_EQ(memory.find("navigation-007")->card.reps, 1);
}

TEST(ReviewLogFile, ATornLastLineIsDroppedReportedAndNeverGluedToTheNext) {
    const TempDir folder("qcm-reviews");
    const ReviewLogFile log(folder.file("qcm_reviews.jsonl"));
    log.append({review(1), review(2)});
    const std::string whole = review_log_line(review(3));
    write_file(log.path(), read_file(log.path()) + whole.substr(0, 50));  // killed mid-line

    ReviewLogFile::Contents contents = log.read();
    EXPECT_EQ(contents.entries.size(), 2u);
    EXPECT_TRUE(contents.torn_last_line);
    EXPECT_EQ(contents.unreadable_lines, 0u);
    EXPECT_EQ(review_log_report(log.path(), contents),
              "[Warning] Journal des révisions " + log.path() +
                  " : la dernière ligne, incomplète (arrêt brutal pendant un enregistrement), est "
                  "ignorée");

    log.append({review(4)});
    contents = log.read();
    ASSERT_EQ(contents.entries.size(), 3u);
    EXPECT_EQ(contents.entries[2].client_id, review(4).client_id);
    EXPECT_FALSE(contents.torn_last_line);
    EXPECT_EQ(contents.unreadable_lines, 1u);  // the torn one, on a line of its own
    EXPECT_EQ(read_file(log.path()).back(), '\n');
}

TEST(ReviewLogFile, LinesThatHoldNoReviewAreSkippedAndCounted) {
    const std::string ours = review_log_line(review(1));
    const std::string text =
        ours + "\n   \n" +  // blank lines are nothing
        R"({"client_id":"00000000-0000-4000-8000-000000000002","grade":"hard",)"
        R"("reviewed_at":"2026-12-23T10:00:00+01:00","question_id":"m\u00e9t\u00e9o-1"})"
        "\r\n" +  // another writer's form
        R"({"question_id":"x","reviewed_at":"hier","grade":"good","client_id":"y"})"
        "\n" +
        R"({"question_id":"x","reviewed_at":"2026-12-23T09:00:00Z","grade":"easy",)"
        R"("client_id":"00000000-0000-4000-8000-000000000003"})"
        "\n" +
        "pas du JSON\n" + std::string(10 << 20, '[') + "\n" +  // deep and long
        "[1, 2, 3]\n" + ours;
    const auto started = std::chrono::steady_clock::now();
    const ReviewLogFile::Contents contents = parse_review_log(text);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ASSERT_EQ(contents.entries.size(), 3u);
    EXPECT_EQ(contents.entries[1].question_id, "météo-1");
    EXPECT_EQ(contents.entries[1].reviewed_at, kStart);
    EXPECT_EQ(contents.entries[1].grade, Grade::hard);
    EXPECT_EQ(contents.unreadable_lines, 5u);
    EXPECT_FALSE(contents.torn_last_line);
    EXPECT_EQ(review_log_report("j", contents),
              "[Warning] Journal des révisions j : 5 lignes illisibles sont ignorées");
}

TEST(ReviewLogFile, SomethingElseThanAFileInItsPlaceIsNeitherReadNorWritten) {
    const TempDir folder("qcm-reviews");
    const std::string path = folder.file("qcm_reviews.jsonl");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    const ReviewLogFile log(path);
    const auto started = std::chrono::steady_clock::now();
    const ReviewLogFile::Contents contents = log.read();
    ASSERT_TRUE(contents.problem);
    EXPECT_THROW(log.append({review(1)}), ProgressSaveError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));  // no block

    // The store opens with an empty memory and says why; recording fails with a message.
    LogCapture logged;
    ProgressData store(folder.file("qcm_progress.json"));
    EXPECT_EQ(store.review_memory().review_count(), 0u);
    ASSERT_EQ(logged.lines().size(), 1u);
    EXPECT_NE(logged.lines()[0].find("ce n'est pas un fichier ordinaire"), std::string::npos);
    EXPECT_THROW(store.record_reviews({{"meteorologie-1", Grade::good}}), ProgressSaveError);
    EXPECT_EQ(store.review_memory().review_count(), 1u);  // still used until the window closes
}

TEST(ReviewLogFile, ASymbolicLinkIsWrittenThrough) {
    const TempDir folder("qcm-reviews");
    const std::string real = folder.file("ailleurs.jsonl");
    const std::string link = folder.file("qcm_reviews.jsonl");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    const ReviewLogFile log(link);
    log.append({review(1)});
    log.append({review(2)});
    struct stat info {};
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReviewLogFile(real).read().entries.size(), 2u);
}

}  // namespace
}  // namespace qcm
