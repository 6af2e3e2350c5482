// Walking every key as a search does, through the engine and through a plain in-memory tree.
#include <benchmark/benchmark.h>

#include "bench_registries.h"
#include "paired_timing.h"
#include "plain_tree.h"
#include "registry_walk.h"

namespace zubrel::bench {
namespace {

void WalkEveryKey(benchmark::State& state, const BenchRegistry& source) {
    auto registry = platform::registry::DeviceRegistry::Open(source.path).registry;
    PlainTree plain(*registry);
    std::uint64_t visited = 0;
    RunPaired(
        state, PairedOptions{.bound = 4},
        [&] { return SecondsOf([&] { visited = WalkAll(*registry); }); },
        [&] { return SecondsOf([&] { benchmark::DoNotOptimize(WalkAll(plain)); }); });
    state.counters["keys"] = static_cast<double>(visited);
}

void BM_WalkEveryKey_Engine_vs_PlainTree_10k(benchmark::State& state) {
    WalkEveryKey(state, Registry10k());
}
void BM_WalkEveryKey_Engine_vs_PlainTree_100k(benchmark::State& state) {
    WalkEveryKey(state, Registry100k());
}

// The first walk over a freshly opened registry, which reads each key's values from the file
// on the way; shown for its ratio, with no bound of its own.
void BM_WalkEveryKeyFirstPass_Engine_vs_PlainTree_100k(benchmark::State& state) {
    const BenchRegistry& source = Registry100k();
    PlainTree plain(*platform::registry::DeviceRegistry::Open(source.path).registry);
    std::uint64_t visited = 0;
    RunPaired(
        state, PairedOptions{},
        [&] {
            auto registry = platform::registry::DeviceRegistry::Open(source.path).registry;
            return SecondsOf([&] { visited = WalkAll(*registry); });
        },
        [&] { return SecondsOf([&] { benchmark::DoNotOptimize(WalkAll(plain)); }); });
    state.counters["keys"] = static_cast<double>(visited);
}

BENCHMARK(BM_WalkEveryKey_Engine_vs_PlainTree_10k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkEveryKey_Engine_vs_PlainTree_100k)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkEveryKeyFirstPass_Engine_vs_PlainTree_100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace
}  // namespace zubrel::bench
