#pragma once

// What the benchmarks share: wall-clock milliseconds and the figures of a set of samples
// (header only, for any benchmark), and, from qcm_bench_support, the Google Benchmark counters,
// the event loop's due work and the main of a Qt benchmark program over the offscreen platform.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace qcm::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The sample at `fraction` (0 to 1) of the sorted samples, by rank, none interpolated; 0 when
// there is none.
inline double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const double rank = std::clamp(fraction, 0.0, 1.0) * static_cast<double>(samples.size() - 1);
    return samples[static_cast<std::size_t>(std::floor(rank))];
}
inline double median(const std::vector<double>& samples) {
    return percentile(samples, 0.5);
}
inline double worst(const std::vector<double>& samples) {
    return percentile(samples, 1.0);
}

// One figure on a line of its own, "name: value unit", the form every benchmark prints.
inline void print_figure(const std::string& name, double value, const std::string& unit) {
    std::printf("%s: %.*f %s\n", name.c_str(), std::fabs(value) >= 100 ? 0 : 2, value,
                unit.c_str());
    std::fflush(stdout);
}

// The counters median_ms and p90_ms of samples in milliseconds.
void report_spread(benchmark::State& state, const std::vector<double>& samples_ms);

// Posted events and deferred deletions, so that a rebuilt view is in place.
void settle();

// A QApplication on the offscreen platform (unless QT_QPA_PLATFORM says otherwise) with the
// toolkit's start-up settings, then the benchmarks the command line selects.
int run_benchmarks(int argc, char** argv);

}  // namespace qcm::bench
