// Whole-process figures at 1,000,000 keys.
#include "million_keys.h"

#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench_registries.h"
#include "process_run.h"

namespace zubrel::bench {
namespace {

// Cost per key may grow by a tenth from 100,000 keys to 1,000,000.
constexpr double kPerKeyBound = 1.1;
// A walk that only reads holds a working set that does not grow with the registry.
constexpr double kPeakBoundMiB = 64;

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
            double smallSeconds = 0;
            double largeSeconds = 0;
            double peak = 0;
            for (auto _ : state) {
                const ProcessRun few = RunProcess(command(small.path));
                const ProcessRun many = RunProcess(command(large.path));
                if (few.exitCode != exitCode || many.exitCode != exitCode) {
                    state.SkipWithError("the command failed");
                    return;
                }
                smallSeconds += few.seconds;
                largeSeconds += many.seconds;
                peak = std::max(peak, many.peakMiB);
                state.SetIterationTime(many.seconds);
            }
            const double runs = static_cast<double>(state.iterations());
            const double keyRatio =
                static_cast<double>(large.keys) / static_cast<double>(small.keys);
            state.counters["baseline"] = smallSeconds / runs * keyRatio * 1e3;  // 100k scaled
            state.counters["ratio"] = (largeSeconds / keyRatio) / smallSeconds;
            state.counters["bound"] = kPerKeyBound;
            state.counters["s_100k"] = smallSeconds / runs;
            state.counters["peak_mib_1m"] = peak;
        })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    benchmark::RegisterBenchmark((name + "PeakMiB_1M_vs_64MiB").c_str(),
                                 [command, exitCode](benchmark::State& state) {
                                     double peak = 0;
                                     for (auto _ : state) {
                                         const ProcessRun run =
                                             RunProcess(command(Registry1M().path));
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
