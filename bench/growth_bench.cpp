// The local progress as it grows: records of 100, 1000 and 10,000 sessions made from the real
// bank's texts (bench/real_history.h), and for each
//   start_ms_<n>: `qcm-orvel --training` as a child process, from its start to its window
//     painted (offscreen), against a loopback qcm-backend serving the real bank; start_ms_none
//     with no progress file, start_ratio_<n> the ratio to it;
//   open_ms_<n>: the store opening the file (read and parse);
//   save_ms_<n>: one session of five mistakes recorded (the whole file written and synced);
//   rss_mb_<n>: the child's resident memory once its window is painted, peak_rss_mb_<n> its
//     highest; rss_goal_mb_<n> = 3 x the file's size + 60 MB.
// Medians of `runs` (default 7) runs, the cases of a run taken in turn so that a change in the
// machine's load falls on all of them. Run on demand:
//   build/<dir>/bench/growth_bench [runs]
//   taskset -c 0,1 build/<dir>/bench/growth_bench [runs]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "data/log.h"
#include "data/progress_data.h"
#include "data/question.h"
#include "real_history.h"
#include "support/backend_process.h"
#include "support/temp_dir.h"

namespace {

using qcm::bench::Clock;
using qcm::bench::median;
using qcm::bench::ms_since;
using qcm::bench::print_figure;
namespace fs = std::filesystem;

const int kSizes[] = {100, 1000, 10000};

// Kilobytes of a "VmRSS:"-like line of /proc/<pid>/status.
double status_mb(int pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0.0;
}

struct Start {
    double ms = 0.0;
    double rss_mb = 0.0;
    double peak_mb = 0.0;
};

// `qcm-orvel --training` in `work`, until its first window is painted.
Start start_training(const std::string& work, const qcm::testing::BackendProcess& backend,
                     bool with_memory) {
    const std::string painted = work + "/painted.txt";
    fs::remove(painted);
    const std::string config = work + "/no-config";
    fs::create_directories(config);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork impossible");
    if (pid == 0) {
        if (chdir(work.c_str()) != 0)
            _exit(126);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QCM_ORVEL_PAINT_LOG", painted.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("SUPABASE_URL", backend.url().c_str(), 1);
        setenv("SUPABASE_ANON_KEY", backend.anon_key().c_str(), 1);
        execl(QCM_ORVEL_BIN, QCM_ORVEL_BIN, "--training", static_cast<char*>(nullptr));
        _exit(127);
    }
    Start result;
    for (;;) {
        std::error_code error;
        if (fs::file_size(painted, error) > 0 && !error)
            break;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            throw std::runtime_error("qcm-orvel --training s'est arrêté avant d'être affiché");
        if (ms_since(start) > 60000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            throw std::runtime_error("qcm-orvel --training n'a rien affiché en 60 s");
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    result.ms = ms_since(start);
    if (with_memory) {
        // What stays once the window is up, the file's text and the parser's work given back.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        result.rss_mb = status_mb(pid, "VmRSS");
        result.peak_mb = status_mb(pid, "VmHWM");
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return result;
}

double open_ms(const std::string& path) {
    const auto start = Clock::now();
    qcm::ProgressData store(path);
    const double elapsed = ms_since(start);
    if (store.unreadable_reason())
        throw std::runtime_error("fichier illisible : " + *store.unreadable_reason());
    return elapsed;
}

std::vector<qcm::MistakeEntry> five_mistakes(const qcm::ModuleBank& bank) {
    const auto& [module, questions] = bank.modules().front();
    std::vector<qcm::MistakeEntry> mistakes;
    for (int i = 0; i < 5; ++i)
        mistakes.push_back({module, i * 7, (*questions)[static_cast<std::size_t>(i) * 11]});
    return mistakes;
}

// One session recorded on a store holding the file's sessions; the session is taken back
// afterwards (untimed), so that every sample writes the same size.
std::vector<double> save_samples(const std::string& path, const qcm::ModuleBank& bank, int runs) {
    qcm::ProgressData store(path);
    const auto mistakes = five_mistakes(bank);
    const std::string module = bank.modules().front().first;
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        store.add_session(module, 15, 20, 321.5, mistakes);
        samples.push_back(ms_since(start));
        qcm::Json& sessions = store.data["sessions"];
        sessions.erase(sessions.size() - 1);
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    qcm::LogCapture quiet;
    const std::string bank_dir = std::string(QCM_REPO_DIR) + "/bank";
    const qcm::ModuleBank bank = qcm::bench::read_bank(bank_dir);
    qcm::testing::BackendProcess backend({bank_dir, false, 0, {}, {}});

    qcm::testing::TempDir root("qcm-growth");
    std::map<int, std::string> works;  // sessions -> its working folder (0: no file)
    std::map<int, double> file_mb;
    works[0] = root.file("none");
    fs::create_directories(works[0]);
    for (int size : kSizes) {
        const std::string work = root.file(std::to_string(size));
        fs::create_directories(work);
        const std::string text = qcm::progress_file_text(qcm::bench::real_history(bank, size));
        qcm::testing::write_file(work + "/qcm_progress.json", text);
        works[size] = work;
        file_mb[size] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
        print_figure("file_mb_" + std::to_string(size), file_mb[size], "MB");
    }

    // Started to painted, all cases in turn at each run; the first run warms the caches.
    std::map<int, std::vector<double>> starts;
    std::map<int, Start> memory;
    for (int run = 0; run <= runs; ++run) {
        for (const auto& [size, work] : works) {
            const bool measure_memory = run == 1;
            const Start start = start_training(work, backend, measure_memory);
            if (run == 0)
                continue;
            starts[size].push_back(start.ms);
            if (measure_memory)
                memory[size] = start;
        }
    }
    const double none = median(starts[0]);
    print_figure("start_ms_none", none, "ms");
    print_figure("rss_mb_none", memory[0].rss_mb, "MB");
    for (int size : kSizes) {
        const std::string n = std::to_string(size);
        const double ms = median(starts[size]);
        print_figure("start_ms_" + n, ms, "ms");
        print_figure("start_ratio_" + n, ms / none, "x");
    }

    for (int size : kSizes) {
        const std::string n = std::to_string(size);
        const std::string path = works[size] + "/qcm_progress.json";
        std::vector<double> opens;
        for (int run = 0; run < runs; ++run) opens.push_back(open_ms(path));
        print_figure("open_ms_" + n, median(opens), "ms");
    }
    for (int size : kSizes) {
        const std::string n = std::to_string(size);
        const std::string path = works[size] + "/qcm_progress.json";
        print_figure("save_ms_" + n, median(save_samples(path, bank, std::max(runs, 5))), "ms");
    }
    for (int size : kSizes) {
        const std::string n = std::to_string(size);
        print_figure("rss_mb_" + n, memory[size].rss_mb, "MB");
        print_figure("peak_rss_mb_" + n, memory[size].peak_mb, "MB");
        print_figure("rss_goal_mb_" + n, 3 * file_mb[size] + 60, "MB");
    }
    return 0;
}
