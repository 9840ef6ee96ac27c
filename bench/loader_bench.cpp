// Wall time of loading the whole question bank through a 50 ms round trip, and that time
// counted in round trips: the 39-question sample (argument 0), the real bank (1) and a bank of
// 10,000 questions made from the real one (2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/curl_backend_client.h"
#include "data/json.h"
#include "data/log.h"
#include "data/supabase_qcm_loader.h"
#include "support/backend_process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLatencyMs = 50;
constexpr std::size_t kLargeBank = 10000;

std::string real_bank_dir() {
    return std::string(QCM_REPO_DIR) + "/bank";
}

// The real bank's questions over again, each copy with ids of its own, up to `count`
// questions, in a folder that lasts as long as the program.
std::string large_bank_dir(std::size_t count) {
    static qcm::testing::TempDir folder("qcm-large-bank");
    std::map<std::string, qcm::Json> files;
    for (const auto& entry : fs::directory_iterator(real_bank_dir())) {
        if (entry.path().extension() != ".json")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        files[entry.path().filename().string()] = qcm::Json::parse(text.str());
    }
    std::map<std::string, qcm::Json> copies;
    std::size_t made = 0;
    for (int copy = 0; made < count; ++copy) {
        for (const auto& [name, questions] : files) {
            for (qcm::Json question : questions) {
                if (made == count)
                    break;
                if (question.contains("id") && question["id"].is_string())
                    question["id"] = question["id"].get<std::string>() + "-" + std::to_string(copy);
                copies[name].push_back(std::move(question));
                ++made;
            }
        }
    }
    for (const auto& [name, questions] : copies) folder.write(name, questions.dump(2));
    return folder.path();
}

qcm::testing::BackendProcess& backend(int bank) {
    static std::map<int, std::unique_ptr<qcm::testing::BackendProcess>> processes;
    auto& process = processes[bank];
    if (!process) {
        const std::string dir = bank == 0   ? std::string()
                                : bank == 1 ? real_bank_dir()
                                            : large_bank_dir(kLargeBank);
        process = std::make_unique<qcm::testing::BackendProcess>(
            qcm::testing::BackendOptions{dir, false, kLatencyMs, {}, {}});
    }
    return *process;
}

// A fresh loader and client each time, as the training window makes them.
qcm::SupabaseQCMLoader fresh_loader(int bank) {
    return qcm::SupabaseQCMLoader(
        std::make_shared<qcm::CurlBackendClient>(backend(bank).url(), backend(bank).anon_key()));
}

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, std::size_t modules, std::size_t questions,
            Clock::duration elapsed) {
    const double ms_per_load =
        std::chrono::duration<double, std::milli>(elapsed).count() / state.iterations();
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["questions"] = static_cast<double>(questions);
    state.counters["round_trips"] = ms_per_load / kLatencyMs;
}

void BM_LoadAllModules(benchmark::State& state) {
    qcm::LogCapture quiet;
    const int bank = static_cast<int>(state.range(0));
    backend(bank);
    std::size_t modules = 0;
    std::size_t questions = 0;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto loader = fresh_loader(bank);
        const qcm::ModuleBank loaded = loader.load_all_modules();
        elapsed += Clock::now() - start;
        modules = loaded.size();
        questions = 0;
        for (const auto& module : loaded.modules()) questions += module.second->size();
    }
    report(state, modules, questions, elapsed);
}

void BM_LoadModulesOneAfterAnother(benchmark::State& state) {
    qcm::LogCapture quiet;
    const int bank = static_cast<int>(state.range(0));
    backend(bank);
    std::size_t modules = 0;
    std::size_t questions = 0;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto loader = fresh_loader(bank);
        modules = 0;
        questions = 0;
        for (const auto& entry : qcm::SupabaseQCMLoader::MODULE_MAPPING) {
            const auto loaded = loader.load_module(entry.first);
            modules += loaded->empty() ? 0 : 1;
            questions += loaded->size();
        }
        elapsed += Clock::now() - start;
    }
    report(state, modules, questions, elapsed);
}

}  // namespace

BENCHMARK(BM_LoadAllModules)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK(BM_LoadModulesOneAfterAnother)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_MAIN();
