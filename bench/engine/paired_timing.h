// Timing a figure and its baseline side by side, in the same iterations of one benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace zubrel::bench {

struct PairedOptions {
    double bound = 0;        // the largest figure/baseline ratio allowed
    double unitScale = 1e3;  // seconds to the benchmark's time unit (1e3: milliseconds)
};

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
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["baseline"] = baselineTotal / iterations * options.unitScale;
    state.counters["ratio"] = baselineTotal > 0 ? figureTotal / baselineTotal : 0;
    state.counters["bound"] = options.bound;
}

}  // namespace zubrel::bench
