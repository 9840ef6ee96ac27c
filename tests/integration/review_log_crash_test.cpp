// Windows killed at any moment while they add reviews to the log: every review a window was told
// is kept comes back once, and the log stays readable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data/progress_data.h"
#include "support/temp_dir.h"

namespace qcm {
namespace {

// Records reviews of "w<writer>-<n>" for n = 0, 1, ... and writes n to `acknowledged` once
// record_reviews has returned. Never returns.
[[noreturn]] void keep_recording(const std::string& progress, int writer, int acknowledged) {
    ProgressData store(progress);
    for (int n = 0;; ++n) {
        store.record_reviews({{"w" + std::to_string(writer) + "-" + std::to_string(n),
                               n % 3 == 0 ? fsrs::Grade::again : fsrs::Grade::good}});
        const std::string line = std::to_string(n) + "\n";
        if (::write(acknowledged, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ::_exit(1);
    }
}

std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(ReviewLogCrash, EveryAcknowledgedReviewIsKeptOnceWhateverTheKill) {
    const testing::TempDir folder("qcm-review-crash");
    const std::string progress = folder.file("qcm_progress.json");
    std::mt19937 random(2512);
    std::map<std::string, int> acknowledged;  // question id -> times acknowledged (once)
    std::size_t acknowledged_total = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    int kills = 0;
    for (int round = 0; round < 60 && std::chrono::steady_clock::now() < deadline; ++round) {
        pid_t writers[2];
        int pipes[2][2];
        for (int w = 0; w < 2; ++w) {
            ASSERT_EQ(::pipe(pipes[w]), 0);
            writers[w] = ::fork();
            ASSERT_GE(writers[w], 0);
            if (writers[w] == 0) {
                ::close(pipes[w][0]);
                keep_recording(progress, round * 2 + w, pipes[w][1]);
            }
            ::close(pipes[w][1]);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(1000, 30000)(random));
        for (int w = 0; w < 2; ++w) {
            ::kill(writers[w], SIGKILL);
            int status = 0;
            ::waitpid(writers[w], &status, 0);
            ++kills;
            const std::string said = drain(pipes[w][0]);
            ::close(pipes[w][0]);
            for (std::size_t start = 0; start < said.size();) {
                const std::size_t end = said.find('\n', start);
                ASSERT_NE(end, std::string::npos);
                ++acknowledged["w" + std::to_string(round * 2 + w) + "-" +
                               said.substr(start, end - start)];
                ++acknowledged_total;
                start = end + 1;
            }
        }

        const ReviewLogFile::Contents contents = ReviewLogFile(review_log_path(progress)).read();
        ASSERT_FALSE(contents.problem) << *contents.problem;
        std::set<std::string> client_ids;
        std::map<std::string, int> kept;
        for (const ReviewEntry& entry : contents.entries) {
            EXPECT_TRUE(client_ids.insert(entry.client_id).second) << "doubled " << entry.client_id;
            ++kept[entry.question_id];
        }
        for (const auto& [question, times] : acknowledged) {
            ASSERT_EQ(times, 1);
            EXPECT_EQ(kept[question], 1) << question << " after round " << round;
        }
        // At most the review a writer was killed while adding, not yet acknowledged.
        EXPECT_LE(contents.entries.size(), acknowledged_total + 2 * (round + 1));
    }
    EXPECT_GE(kills, 40);
    EXPECT_GT(acknowledged_total, 100u);

    // The next window's memory holds them all.
    ProgressData reopened(progress);
    EXPECT_GE(reopened.review_memory().review_count(), acknowledged_total);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"qcm_reviews.jsonl"}));
}

}  // namespace
}  // namespace qcm
