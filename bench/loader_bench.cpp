// Wall time of loading the whole question bank through a 50 ms round trip, and that time
// counted in round trips.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "data/curl_backend_client.h"
#include "data/log.h"
#include "data/supabase_qcm_loader.h"
#include "support/backend_process.h"

namespace {

constexpr int kLatencyMs = 50;

qcm::testing::BackendProcess& backend() {
    static qcm::testing::BackendProcess process(
        qcm::testing::BackendOptions{{}, false, kLatencyMs, {}, {}});
    return process;
}

// A fresh loader and client each time, as the training window makes them.
qcm::SupabaseQCMLoader fresh_loader() {
    return qcm::SupabaseQCMLoader(
        std::make_shared<qcm::CurlBackendClient>(backend().url(), backend().anon_key()));
}

using Clock = std::chrono::steady_clock;

void report(benchmark::State& state, std::size_t modules, Clock::duration elapsed) {
    const double ms_per_load =
        std::chrono::duration<double, std::milli>(elapsed).count() / state.iterations();
    state.counters["modules"] = static_cast<double>(modules);
    state.counters["round_trips"] = ms_per_load / kLatencyMs;
}

void BM_LoadAllModules(benchmark::State& state) {
    qcm::LogCapture quiet;
    std::size_t modules = 0;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto loader = fresh_loader();
        modules = loader.load_all_modules().size();
        elapsed += Clock::now() - start;
    }
    report(state, modules, elapsed);
}

void BM_LoadModulesOneAfterAnother(benchmark::State& state) {
    qcm::LogCapture quiet;
    std::size_t modules = 0;
    Clock::duration elapsed{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto loader = fresh_loader();
        modules = 0;
        for (const auto& entry : qcm::SupabaseQCMLoader::MODULE_MAPPING) {
            modules += loader.load_module(entry.first)->empty() ? 0 : 1;
        }
        elapsed += Clock::now() - start;
    }
    report(state, modules, elapsed);
}

}  // namespace

BENCHMARK(BM_LoadAllModules)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_LoadModulesOneAfterAnother)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK_MAIN();
