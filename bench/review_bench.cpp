// The review memory at the size of years of practice: 100,000 reviews over a bank of 1038
// questions replayed, the same read from the local log, the due questions chosen, the memory
// panel's figures, and one review recorded in the local log (synced to the disk). Prints one
// `name: value unit` line per figure; exits 1 when a goal is missed (replay over 100 ms, choice
// over 10 ms, a review recorded in over 5 ms).
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/pending_sessions.h"
#include "data/progress_data.h"
#include "data/review_log_file.h"
#include "data/review_memory.h"
#include "data/review_summary.h"
#include "support/temp_dir.h"

namespace {

using qcm::bench::median;
using qcm::bench::ms_since;
using qcm::bench::percentile;
using Clock = qcm::bench::Clock;

constexpr int kQuestions = 1038;
constexpr int kModules = 8;
constexpr int kReviews = 100'000;
constexpr qcm::fsrs::UnixMillis kDay = qcm::fsrs::kMillisPerDay;
// 2026-12-23T09:00:00Z
constexpr qcm::fsrs::UnixMillis kNow = 1798016400000;

std::string question_id(int n) {
    char id[32];
    std::snprintf(id, sizeof id, "module%d-%03d", n % kModules + 1, n / kModules);
    return id;
}

qcm::ModuleBank bank() {
    std::vector<qcm::QuestionList> lists(kModules);
    for (int n = 0; n < kQuestions; ++n) {
        qcm::QuestionRecord question;
        question.question = "Question " + std::to_string(n);
        question.id = question_id(n);
        lists[static_cast<std::size_t>(n % kModules)].push_back(std::move(question));
    }
    qcm::ModuleBank modules;
    for (int m = 0; m < kModules; ++m) {
        modules.add("Module 0" + std::to_string(m + 1),
                    std::make_shared<const qcm::QuestionList>(std::move(lists[m])));
    }
    return modules;
}

// Two years of answers, in time order, one wrong in four.
std::vector<qcm::ReviewEntry> reviews() {
    std::mt19937 random(25);
    std::vector<qcm::ReviewEntry> log;
    log.reserve(kReviews);
    const qcm::fsrs::UnixMillis start = kNow - 730 * kDay;
    for (int i = 0; i < kReviews; ++i) {
        const auto at = start + static_cast<qcm::fsrs::UnixMillis>(i) * (730 * kDay / kReviews);
        const int k = static_cast<int>(random() % 8);
        const auto grade = k < 2 ? qcm::fsrs::Grade::again
                                 : (k == 2 ? qcm::fsrs::Grade::hard : qcm::fsrs::Grade::good);
        log.push_back({question_id(static_cast<int>(random() % kQuestions)), at, grade,
                       qcm::new_client_id()});
    }
    return log;
}

template <class Run>
std::vector<double> timed(int runs, Run&& run) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const auto started = Clock::now();
        run();
        samples.push_back(ms_since(started));
    }
    return samples;
}

bool report(const char* name, double value, const char* unit, double goal) {
    const bool met = value <= goal;
    std::printf("%s: %.3f %s (goal %.0f %s%s)\n", name, value, unit, goal, unit,
                met ? "" : ", MISSED");
    return met;
}

}  // namespace

int main() {
    const std::vector<qcm::ReviewEntry> log = reviews();
    const qcm::ModuleBank modules = bank();
    const qcm::QuestionIndex index(modules);
    bool met = true;

    const std::vector<double> replay = timed(7, [&] {
        qcm::ReviewMemory memory;
        memory.add_all(log);
    });
    met &= report("review_replay_100000", median(replay), "ms", 100);

    const qcm::testing::TempDir folder("qcm-review-bench");
    const std::string progress = folder.file("qcm_progress.json");
    qcm::ReviewLogFile(qcm::review_log_path(progress)).append(log);
    const std::vector<double> opening = timed(5, [&] { qcm::ProgressData store(progress); });
    std::printf("review_log_open_100000: %.3f ms (the local store opening a log of 100000 lines)\n",
                median(opening));

    qcm::ReviewMemory memory;
    memory.add_all(log);
    qcm::ReviewPlan plan;
    const std::vector<double> choice =
        timed(50, [&] { plan = qcm::plan_review(memory, index, kNow); });
    met &= report("review_due_choice", median(choice), "ms", 10);
    std::printf("review_due_questions: %zu questions due, %zu taken\n", plan.due_total,
                plan.questions.size());
    const std::vector<double> panel =
        timed(50, [&] { qcm::summarize_memory(modules, memory, qcm::local_days_from(kNow, 7)); });
    std::printf("review_memory_figures: %.3f ms (the memory panel's counts and week)\n",
                median(panel));

    qcm::ProgressData store(progress);
    std::vector<double> recording;
    for (int i = 0; i < 200; ++i) {
        const auto started = Clock::now();
        store.record_reviews({{question_id(i % kQuestions), qcm::fsrs::Grade::good}});
        recording.push_back(ms_since(started));
    }
    met &= report("review_record_local", median(recording), "ms", 5);
    std::printf("review_record_local_p90: %.3f ms\n", percentile(recording, 0.9));
    return met ? 0 : 1;
}
