// Timing a figure and its baseline side by side, in the same iterations of one benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace zubrel::bench {

struct PairedOptions {
    double bound = 0;        // the largest figure/baseline ratio allowed
    double unitScale = 1e3;  // seconds to the benchmark's time unit (1e3: milliseconds)
    // The ratio is the median of the iterations' own ratios and the baseline the median
    // baseline, rather than totals over all of them: on a loaded machine one slow run of either
    // side then moves neither.
    bool medianOfRounds = false;
};

inline double MedianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Work>
double SecondsOf(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `figure` and `baseline` each do their untimed preparation and return the seconds of the part
// measured. Every iteration runs both, in alternating order so that neither always finds the
// caches warmed by the other. The iteration's time is the figure's; counters "baseline",
// "ratio" and "bound" follow bench/run's convention.
template <typename Figure, typename Baseline>
void RunPaired(benchmark::State& state, const PairedOptions& options, Figure figure,
               Baseline baseline) {
    double figureTotal = 0;
    double baselineTotal = 0;
    std::vector<double> ratios;
    std::vector<double> baselines;
    bool figureFirst = true;
    for (auto _ : state) {
        double figureSeconds = 0;
        double baselineSeconds = 0;
        if (figureFirst) {
            figureSeconds = figure();
            baselineSeconds = baseline();
        } else {
            baselineSeconds = baseline();
            figureSeconds = figure();
        }
        figureFirst = !figureFirst;
        state.SetIterationTime(figureSeconds);
        figureTotal += figureSeconds;
        baselineTotal += baselineSeconds;
        ratios.push_back(baselineSeconds > 0 ? figureSeconds / baselineSeconds : 0);
        baselines.push_back(baselineSeconds);
    }
    const double iterations = static_cast<double>(state.iterations());
    if (options.medianOfRounds) {
        state.counters["baseline"] = MedianOf(baselines) * options.unitScale;
        state.counters["ratio"] = MedianOf(ratios);
    } else {
        state.counters["baseline"] = baselineTotal / iterations * options.unitScale;
        state.counters["ratio"] = baselineTotal > 0 ? figureTotal / baselineTotal : 0;
    }
    state.counters["bound"] = options.bound;
}

}  // namespace zubrel::bench
