// The whole `regtool diff` of two 100,000-key / 500,000-value registry files that differ in 1%
// of their values, against the diff's floor (bench/floors: both files' rows read once and
// compared by path and name), each a process (bounded); and the comparison inside one process
// beside walking both registries once in the engine (shown).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "generate/generate.h"
#include "paired_timing.h"
#include "platform/registry/device_registry.h"
#include "process_run.h"
#include "regfile/reg_patch_writer.h"
#include "regfile/registry_diff.h"
#include "registry/registry_store.h"
#include "registry_walk.h"

namespace zubrel::bench {
namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

// The diff may take 1.3 times its floor.
constexpr double kDiffBound = 1.3;
// Counted over the whole tree, not per key: the 100th, 200th, 300th value met is changed,
// whichever key holds it.
constexpr std::uint32_t kChangeEvery = 100;  // 1% of the values

// Ends the whole benchmark program, not just the running benchmark, so callers need no path for
// going on after a failure.
[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "diff bench: %s\n", what);
    std::exit(1);
}

// Changes every `kChangeEvery`th value below `key`: one byte flipped, or a byte added to empty
// data. Returns the values changed.
std::uint64_t ChangeValues(DeviceRegistry& registry, KeyHandle key, std::uint64_t& seen) {
    std::uint64_t changed = 0;
    std::vector<char16_t> name(kNameCapacity);
    std::vector<std::uint8_t> data(kDataCapacity);
    for (std::uint32_t i = 0;; ++i) {
        // The lengths go in as capacities and come back as the sizes found, so they are set anew
        // for each value.
        std::uint32_t units = kNameCapacity;
        std::uint32_t type = 0;
        std::uint32_t bytes = kDataCapacity;
        if (registry.EnumValue(key, i, name.data(), &units, &type, data.data(), &bytes) !=
            ERROR_SUCCESS) {
            break;
        }
        // `seen` is shared by the whole recursion. If it stands at 98 when a key with three values
        // is entered, the second of them is the 100th and is changed; a count per key would never
        // reach a key with fewer than 100 values.
        if (++seen % kChangeEvery != 0) {
            continue;
        }
        // Empty data has no byte to flip, so it grows to length 1; the new length alone makes it
        // differ, whatever byte the buffer holds.
        if (bytes == 0) {
            bytes = 1;
        } else {
            // XOR with a nonzero constant cannot leave the byte as it was: 0x00 becomes 0x5A and
            // 0x5A becomes 0x00.
            data[0] ^= 0x5A;
        }
        // Name and type stay the same, so the difference is in the data and no value is added or
        // removed.
        if (registry.SetValue(key, {name.data(), units}, type, data.data(), bytes) !=
            ERROR_SUCCESS) {
            Die("cannot change a value");
        }
        ++changed;
    }
    // The names are gathered first, so the enumeration of `key` is over before anything below it
    // is opened or changed.
    std::vector<std::u16string> subkeys;
    for (std::uint32_t i = 0;; ++i) {
        std::uint32_t units = kNameCapacity;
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
        changed += ChangeValues(registry, child, seen);
        registry.CloseKey(child);
    }
    return changed;
}

// Two registry files in a temporary folder, generated with the same parameters, after which the
// second has some of its values changed. Only those changes should tell them apart, which relies
// on Generate giving the same content for the same parameters. Both registries stay open until the
// workspace goes, while the process benchmark passes the paths of the same files to other
// programs.
class Workspace {
  public:
    Workspace() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zubrel-diff-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the folder's name is known only after the call,
        // and Make needs it in m_dir.
        if (::mkdtemp(pattern.data()) == nullptr) {
            Die("cannot make a temporary folder");
        }
        m_dir = pattern;
        m_a = Make("a.reg.db");
        m_b = Make("b.reg.db");
        std::uint64_t seen = 0;
        // The callback can report success unconditionally because a failed change has already
        // ended the program through Die.
        const Status status = m_b->RunBatch([&] {
            m_changed = ChangeValues(*m_b, platform::registry::kLocalMachineHandle, seen);
            return ERROR_SUCCESS;
        });
        // With no value changed, both timed processes would find the files equal and exit 0, which
        // the benchmark counts as a failure.
        if (status != ERROR_SUCCESS || m_changed == 0) {
            Die("cannot change the second registry");
        }
    }
    ~Workspace() {
        // The registries are closed before their folder is removed; the error code keeps
        // remove_all from throwing out of a destructor.
        m_a.reset();
        m_b.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

    DeviceRegistry& A() { return *m_a; }
    DeviceRegistry& B() { return *m_b; }
    std::string File(const std::string& name) const { return (m_dir / name).string(); }
    std::uint64_t Changed() const { return m_changed; }

  private:
    std::unique_ptr<DeviceRegistry> Make(const std::string& name) {
        auto opened = DeviceRegistry::Open(File(name));
        if (!opened.registry) {
            Die("cannot open a registry");
        }
        generate::GenerateParams params;
        params.keys = 100000;
        params.values = 500000;
        if (generate::Generate(*opened.registry, platform::registry::kLocalMachineHandle,
                               u"\\Bench", params) != ERROR_SUCCESS) {
            Die("cannot generate a registry");
        }
        // The member of a local is not moved implicitly on return, and a unique_ptr cannot be
        // copied.
        return std::move(opened.registry);
    }

    std::filesystem::path m_dir;
    std::unique_ptr<DeviceRegistry> m_a;
    std::unique_ptr<DeviceRegistry> m_b;
    std::uint64_t m_changed = 0;
};

// Built on the first call and then used by both benchmarks. Each calls it before its timed rounds,
// so generating the files is in no measurement.
Workspace& Shared() {
    static Workspace workspace;
    return workspace;
}

// DoNotOptimize keeps the compiler from dropping walks whose results nobody uses.
double WalkBoth() {
    return SecondsOf([] {
        benchmark::DoNotOptimize(WalkAll(Shared().A()));
        benchmark::DoNotOptimize(WalkAll(Shared().B()));
    });
}

void BM_Diff_vs_WalkBoth_100k(benchmark::State& state) {
    Workspace& shared = Shared();
    const registry::RegistryStore a(shared.A());
    const registry::RegistryStore b(shared.B());
    std::size_t patchBytes = 0;
    RunPaired(
        state, PairedOptions{},
        [&] {
            // Each round starts with an empty sink and a new writer, made outside the timed part,
            // so that patches do not pile up in memory from round to round.
            platform::files::MemorySink sink;
            regfile::RegPatchWriter writer(sink, regfile::ExportFormat::RemoteRegEdit);
            const double seconds = SecondsOf([&] {
                if (regfile::DiffRegistries(a, b, registry::RootKey::None, u"", writer).status !=
                    ERROR_SUCCESS) {
                    Die("the comparison failed");
                }
            });
            patchBytes = sink.Bytes().size();
            return seconds;
        },
        WalkBoth);
    state.counters["changed_values"] = static_cast<double>(shared.Changed());
    state.counters["patch_bytes"] = static_cast<double>(patchBytes);
}

// The whole process a user waits for: start, open both files, compare, write the patch.
void BM_DiffProcess_vs_RowCompareFloor_100k(benchmark::State& state) {
    Workspace& shared = Shared();
    const std::string a = shared.File("a.reg.db");
    const std::string b = shared.File("b.reg.db");
    bool failed = false;
    double peak = 0;
    // Both must find the differences (exit 1, as diff(1)).
    const auto timed = [&](const std::vector<std::string>& argv) {
        const ProcessRun run = RunProcess(argv);
        // One bad round marks the whole run. Exit 0 would mean no difference was found, and
        // anything else but 1 that the program failed.
        failed = failed || !run.started || run.exitCode != 1;
        // Only regtool's memory is reported, as the largest peak of all its runs; the floor goes
        // through the same lambda but is left out.
        if (argv.front() == ZUBREL_REGTOOL_PATH) {
            peak = std::max(peak, run.peakMiB);
        }
        return run.seconds;
    };
    RunPaired(
        state, PairedOptions{.bound = kDiffBound},
        [&] {
            return timed({ZUBREL_REGTOOL_PATH, "diff", a, b, "-o", shared.File("patch.reg")});
        },
        [&] {
            return timed({ZUBREL_FLOOR_PATH, "diff", a, b, shared.File("floor.txt")});
        });
    if (failed) {
        state.SkipWithError("regtool diff or its floor did not find the differences");
    }
    state.counters["peak_mib"] = peak;
}

// The in-process pair repeats until it has enough measured time, while the process pair below has
// a fixed number of iterations.
BENCHMARK(BM_Diff_vs_WalkBoth_100k)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_DiffProcess_vs_RowCompareFloor_100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace
}  // namespace zubrel::bench
