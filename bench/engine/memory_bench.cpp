// Peak memory with the 100k registry open, and after a walk of every key and value, against
// the bytes of its names and data (in MiB; the time shown is the open's, or the open and walk's).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench_registries.h"
#include "paired_timing.h"
#include "peak_growth.h"
#include "platform/registry/device_registry.h"
#include "registry_walk.h"

namespace zubrel::bench {
namespace {

struct OpenCost {
    double seconds = 0;
    std::uint64_t peakGrowth = 0;
};

// In a fresh process, so that nothing the benchmarks did before counts: the growth of the
// resident set's peak from just before the open to just after the first read, or after the
// walk of everything when `walk`.
OpenCost MeasureOpen(const std::string& path, bool walk) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const PeakGrowth peak;
        OpenCost cost;
        std::unique_ptr<platform::registry::DeviceRegistry> registry;
        cost.seconds = SecondsOf([&] {
            registry = platform::registry::DeviceRegistry::Open(path).registry;
            char16_t name[260];
            std::uint32_t units = 260;
            registry->EnumKey(platform::registry::kLocalMachineHandle, 0, name, &units, nullptr,
                              nullptr);
            if (walk) {
                benchmark::DoNotOptimize(WalkAll(*registry));
            }
        });
        cost.peakGrowth = peak.Bytes();
        const bool sent = write(fds[1], &cost, sizeof cost) == sizeof cost;
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    OpenCost cost;
    if (read(fds[0], &cost, sizeof cost) != sizeof cost) {
        cost = {};
    }
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return cost;
}

// Bound 4 for both: opening reads only what the first read needs, and a walk leaves every key
// and value in memory.
void PeakMemory(benchmark::State& state, bool walk) {
    const BenchRegistry& registry = Registry100k();
    OpenCost cost;
    for (auto _ : state) {
        cost = MeasureOpen(registry.path, walk);
        state.SetIterationTime(cost.seconds);
    }
    if (cost.peakGrowth == 0) {
        state.SkipWithError("the measuring process failed");
        return;
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["figure"] = static_cast<double>(cost.peakGrowth) / mib;
    state.counters["baseline"] = static_cast<double>(registry.nameAndDataBytes) / mib;
    state.counters["ratio"] =
        static_cast<double>(cost.peakGrowth) / static_cast<double>(registry.nameAndDataBytes);
    state.counters["bound"] = 4;
}

void BM_PeakMemoryMiB_Open100k_vs_NameAndDataMiB(benchmark::State& state) {
    PeakMemory(state, false);
}
BENCHMARK(BM_PeakMemoryMiB_Open100k_vs_NameAndDataMiB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_PeakMemoryMiB_OpenAndWalk100k_vs_NameAndDataMiB(benchmark::State& state) {
    PeakMemory(state, true);
}
BENCHMARK(BM_PeakMemoryMiB_OpenAndWalk100k_vs_NameAndDataMiB)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace zubrel::bench
