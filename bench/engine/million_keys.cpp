// Whole-process figures at 1,000,000 keys.
#include "million_keys.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench_registries.h"
#include "paired_timing.h"
#include "process_run.h"

namespace zubrel::bench {
namespace {

// Cost per key may grow by a tenth from 100,000 keys to 1,000,000.
constexpr double kPerKeyBound = 1.1;
// A walk that only reads holds a working set that does not grow with the registry.
constexpr double kPeakBoundMiB = 64;
// Pairs of runs (100,000 keys, then 1,000,000, or the other way) whose ratios' median is the
// figure: the machine's load moves a lone pair's ratio by a tenth and more.
constexpr int kPerKeyRounds = 5;

}  // namespace

void RegisterMillionKeyBenchmarks(const std::string& name, CommandLine command, int exitCode) {
    if (!MillionKeysWanted()) {
        return;
    }
    benchmark::RegisterBenchmark(
        (name + "PerKey_1M_vs_100k").c_str(),
        [command, exitCode](benchmark::State& state) {
            const BenchRegistry& small = Registry100k();
            const BenchRegistry& large = Registry1M();
            const double keyRatio =
                static_cast<double>(large.keys) / static_cast<double>(small.keys);
            std::vector<double> smallSeconds;
            std::vector<double> largeSeconds;
            std::vector<double> ratios;
            double peak = 0;
            for (auto _ : state) {
                for (int round = 0; round < kPerKeyRounds; ++round) {
                    // Each round's pair in turn, so that neither size always runs first; the
                    // ratio is taken within a round, whose two runs see about the same load.
                    ProcessRun few;
                    ProcessRun many;
                    if (round % 2 == 0) {
                        few = RunProcess(command(small.path), false);
                        many = RunProcess(command(large.path), false);
                    } else {
                        many = RunProcess(command(large.path), false);
                        few = RunProcess(command(small.path), false);
                    }
                    if (few.exitCode != exitCode || many.exitCode != exitCode) {
                        state.SkipWithError("the command failed");
                        return;
                    }
                    smallSeconds.push_back(few.seconds);
                    largeSeconds.push_back(many.seconds);
                    ratios.push_back(many.seconds / keyRatio / few.seconds);
                    peak = std::max(peak, many.peakMiB);
                }
                state.SetIterationTime(MedianOf(largeSeconds));
            }
            state.counters["baseline"] = MedianOf(smallSeconds) * keyRatio * 1e3;  // 100k scaled
            state.counters["ratio"] = MedianOf(ratios);
            state.counters["bound"] = kPerKeyBound;
            state.counters["s_100k"] = MedianOf(smallSeconds);
            state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
            state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
            state.counters["peak_mib_1m"] = peak;
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark((name + "PeakMiB_1M_vs_64MiB").c_str(),
                                 [command, exitCode](benchmark::State& state) {
                                     double peak = 0;
                                     for (auto _ : state) {
                                         const ProcessRun run =
                                             RunProcess(command(Registry1M().path), false);
                                         if (run.exitCode != exitCode) {
                                             state.SkipWithError("the command failed");
                                             return;
                                         }
                                         peak = std::max(peak, run.peakMiB);
                                         state.SetIterationTime(run.seconds);
                                     }
                                     state.counters["figure"] = peak;
                                     state.counters["baseline"] = kPeakBoundMiB;
                                     state.counters["ratio"] = peak / kPeakBoundMiB;
                                     state.counters["bound"] = 1;
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

}  // namespace zubrel::bench
