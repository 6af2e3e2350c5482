// `regtool diff a.reg b.reg -o p.reg` of two 100,000-key remote-flavour exports that differ in
// 1% of their keys, each a process, against what a person would otherwise run on the same
// files: iconv from UTF-16 on both and GNU diff on the texts (bounded at 1, median of three
// rounds taken in turn); and the diff's peak resident set against the two files' size
// (bounded at 2).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "generate/generate.h"
#include "platform/registry/device_registry.h"
#include "process_run.h"
#include "regfile/reg_exporter.h"
#include "registry/registry_store.h"

namespace zubrel::bench {
namespace {

using platform::ERROR_SUCCESS;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

// Neither bound is enforced here: each benchmark publishes its own as the `bound` counter beside
// `ratio`.
constexpr double kTimeBound = 1.0;
constexpr double kMemoryBound = 2.0;
constexpr std::uint32_t kChangeEvery = 100;  // 1% of the keys
// An odd count gives Median a true middle value; rounds 0 and 2 start with regtool, round 1 with
// the baseline.
constexpr int kRounds = 3;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "reg file diff bench: %s\n", what);
    std::exit(1);
}

// Gives every `kChangeEvery`th key below `key` one value more.
void ChangeKeys(DeviceRegistry& registry, KeyHandle key, std::uint64_t& seen) {
    // `seen` is shared by the whole recursion and counts a key before its subkeys, so the 100th,
    // 200th, 300th key of the walk is changed wherever it sits in the tree.
    if (++seen % kChangeEvery == 0) {
        // The text "1" and its terminating NUL as UTF-16LE, four bytes, stored as type 1, REG_SZ.
        const std::uint8_t data[] = {'1', 0, 0, 0};
        if (registry.SetValue(key, u"Changed", 1, data, sizeof data) != ERROR_SUCCESS) {
            Die("cannot change a key");
        }
    }
    // The names are gathered first, so that enumeration by index is over before the recursion
    // changes anything beneath this key.
    std::vector<std::u16string> subkeys;
    std::vector<char16_t> name(platform::registry::kEngineMaxNameUnits + 1);
    for (std::uint32_t i = 0;; ++i) {
        // Capacity on the way in and name length on the way out, so it is set afresh for each
        // call.
        auto units = static_cast<std::uint32_t>(name.size());
        if (registry.EnumKey(key, i, name.data(), &units, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        subkeys.emplace_back(name.data(), units);
    }
    for (const std::u16string& subkey : subkeys) {
        KeyHandle child{};
        if (registry.OpenKey(key, subkey, &child) != ERROR_SUCCESS) {
            Die("cannot open a key");
        }
        ChangeKeys(registry, child, seen);
        registry.CloseKey(child);
    }
}

// Owns a temporary folder with two registries and their exports. Both are generated from the same
// parameters and only "b" then goes through ChangeKeys, which is where the differences come from.
// The benchmarks' outputs land in the same folder and go with it.
class Workspace {
  public:
    Workspace() {
        // mkdtemp writes the final name over the X's in place, so `m_dir` can be set only after
        // the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zubrel-reg-diff-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            Die("cannot make a temporary folder");
        }
        m_dir = pattern;
        Make("a", false);
        Make("b", true);
    }
    ~Workspace() {
        // With an error code remove_all reports a failure there instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    std::string File(const std::string& name) const { return (m_dir / name).string(); }
    // In MiB like ProcessRun's peak, so that the two divide directly into a ratio.
    double BothFilesMiB() const {
        return static_cast<double>(std::filesystem::file_size(File("a.reg")) +
                                   std::filesystem::file_size(File("b.reg"))) /
               (1024.0 * 1024.0);
    }

  private:
    void Make(const std::string& name, bool changed) {
        auto opened = DeviceRegistry::Open(File(name + ".db"));
        if (!opened.registry) {
            Die("cannot open a registry");
        }
        generate::GenerateParams params;
        params.keys = 100000;
        params.values = 300000;
        if (generate::Generate(*opened.registry, platform::registry::kLocalMachineHandle,
                               u"\\Bench", params) != ERROR_SUCCESS) {
            Die("cannot generate a registry");
        }
        if (changed) {
            std::uint64_t seen = 0;
            // The lambda can return success unconditionally because ChangeKeys ends the process on
            // a failure; the status checked below is then the batch's own.
            const platform::Status status = opened.registry->RunBatch([&] {
                ChangeKeys(*opened.registry, platform::registry::kLocalMachineHandle, seen);
                return ERROR_SUCCESS;
            });
            if (status != ERROR_SUCCESS) {
                Die("cannot change the second registry");
            }
        }
        const registry::RegistryStore store(*opened.registry);
        // ConvertAndCompare has iconv read this export as UTF-16, so the format and that command
        // must change together.
        if (regfile::RegExporter(store)
                .ExportFile(File(name + ".reg"), registry::RootKey::None, u"",
                            regfile::ExportFormat::RemoteRegEdit)
                .status != ERROR_SUCCESS) {
            Die("cannot export a registry");
        }
    }

    std::filesystem::path m_dir;
};

// Built on the first call and shared by both benchmarks, so the registries are generated once.
// Diff calls it before starting its process, which keeps the generation out of the measured
// seconds.
Workspace& Shared() {
    static Workspace workspace;
    return workspace;
}

// A command run through the shell, its output in a file as a person would have it.
ProcessRun Shell(const std::string& command) {
    // `exec` puts the command in the shell's place, so the run measures the command itself; it
    // must therefore be one simple command, not a pipeline.
    return RunProcess({"/bin/sh", "-c", "exec " + command});
}

// Sorts its own copy and needs at least one value: {5, 2, 9} becomes {2, 5, 9}, and index 3 / 2 =
// 1 gives 5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

ProcessRun Diff() {
    Workspace& shared = Shared();
    return RunProcess({ZUBREL_REGTOOL_PATH, "diff", shared.File("a.reg"), shared.File("b.reg"),
                       "-o", shared.File("p.reg")});
}

// Both texts converted, then compared line by line: what the differences cost without regtool.
double ConvertAndCompare(bool* failed) {
    // The three processes run one after another and their times are added: 0.2 s and 0.2 s for
    // iconv and 0.5 s for diff make 0.9 s. `failed` is only ever set, so one bad step in any round
    // stays visible at the end.
    Workspace& shared = Shared();
    double seconds = 0;
    for (const char* name : {"a", "b"}) {
        const ProcessRun run =
            Shell("iconv -f UTF-16 -t UTF-8 " + shared.File(std::string(name) + ".reg") + " > " +
                  shared.File(std::string(name) + ".txt"));
        *failed = *failed || run.exitCode != 0;
        seconds += run.seconds;
    }
    // GNU diff exits with 1 when the files differ, which these must; 0 would mean equal texts and
    // 2 trouble.
    const ProcessRun compared = Shell("diff " + shared.File("a.txt") + " " + shared.File("b.txt") +
                                      " > " + shared.File("d.txt"));
    *failed = *failed || compared.exitCode != 1;
    return seconds + compared.seconds;
}

void BM_RegFileDiff_vs_IconvAndDiff_100k(benchmark::State& state) {
    bool failed = false;
    double figure = 0;
    double baseline = 0;
    for (auto _ : state) {
        std::vector<double> figures;
        std::vector<double> baselines;
        for (int round = 0; round < kRounds; ++round) {
            // In turn, so that neither always finds the caches the other warmed.
            if (round % 2 == 0) {
                const ProcessRun run = Diff();
                // The inputs are known to differ, so 1 is the expected exit code and even 0 counts
                // as a failure.
                failed = failed || run.exitCode != 1;
                figures.push_back(run.seconds);
                baselines.push_back(ConvertAndCompare(&failed));
            } else {
                baselines.push_back(ConvertAndCompare(&failed));
                const ProcessRun run = Diff();
                failed = failed || run.exitCode != 1;
                figures.push_back(run.seconds);
            }
        }
        figure = Median(figures);
        baseline = Median(baselines);
        // The loop body also runs the baseline, so the time reported is set by hand to regtool's
        // median alone.
        state.SetIterationTime(figure);
    }
    if (failed) {
        state.SkipWithError("regtool diff, iconv or diff did not do its work");
    }
    // Seconds to milliseconds, the unit the benchmark is registered with.
    state.counters["baseline"] = baseline * 1e3;
    // Below 1 regtool is the faster: 0.4 s against 0.8 s gives 0.5.
    state.counters["ratio"] = baseline > 0 ? figure / baseline : 0;
    state.counters["bound"] = kTimeBound;
}

void BM_RegFileDiffPeak_vs_BothFiles_100k(benchmark::State& state) {
    double peak = 0;
    bool failed = false;
    for (auto _ : state) {
        const ProcessRun run = Diff();
        failed = failed || run.exitCode != 1;
        peak = run.peakMiB;
    }
    if (failed) {
        state.SkipWithError("regtool diff did not find the differences");
    }
    const double files = Shared().BothFilesMiB();
    state.counters["figure"] = peak;
    state.counters["baseline"] = files;
    // A peak of 90 MiB over files of 60 MiB together gives 1.5, within the bound of 2.
    state.counters["ratio"] = files > 0 ? peak / files : 0;
    state.counters["bound"] = kMemoryBound;
}

// One iteration is enough, as it already holds all the rounds the medians are taken from.
BENCHMARK(BM_RegFileDiff_vs_IconvAndDiff_100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_RegFileDiffPeak_vs_BothFiles_100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zubrel::bench
