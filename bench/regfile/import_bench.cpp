// Whole-process `regtool import` of generated RegEdit4 files (n keys, 5n values) against the
// import's floor (bench/floors: the same rows inserted from memory into the same schema with
// the same settings in one transaction, only the insert and commit timed); the import's peak
// memory against the file's size; and, with ZUBREL_BENCH_MILLION_KEYS=1 in the environment, the
// cost per key at 1,000,000 keys against that at 100,000 and the peak memory there, also of the
// file imported over itself (that file is 440 MB and takes a minute to make, so it is not made
// by default).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generate/generate.h"
#include "paired_timing.h"
#include "platform/registry/device_registry.h"
#include "process_run.h"
#include "regfile/reg_exporter.h"
#include "registry/registry_store.h"

namespace {

using zubrel::bench::MedianOf;
using zubrel::bench::ProcessRun;
using zubrel::bench::RunProcess;
using zubrel::platform::registry::DeviceRegistry;

constexpr std::u16string_view kBase = u"\\Bench";
// The import, parsing included, may take 1.3 times what SQLite needs to write its rows.
constexpr double kImportBound = 1.3;
// Peak memory at 100,000 keys may reach twice the file's size; at 1,000,000 half of it.
constexpr double kMemoryBound = 2.0;
constexpr double kMemoryBound1M = 0.5;
// Cost per key may grow by a tenth from 100,000 keys to 1,000,000.
constexpr double kPerItemBound = 1.1;

std::filesystem::path MakeTempDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "zubrel-import-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

bool Succeeded(const ProcessRun& run) {
    return run.started && run.exitCode == 0;
}

void RemoveDatabase(const std::filesystem::path& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-gen"}) {
        std::filesystem::remove(path.string() + suffix);
    }
}

// A generated registry of `keys` keys exported as RegEdit4, and the registry file an import
// of it makes (the baseline's rows).
class ImportInput {
  public:
    explicit ImportInput(std::uint32_t keys) : m_dir(MakeTempDir()) {
        auto opened = DeviceRegistry::Open(m_dir / "generated.reg.db");
        zubrel::generate::GenerateParams params;
        params.keys = keys;
        params.values = keys * 5;
        if (!opened.registry ||
            zubrel::generate::Generate(*opened.registry,
                                       zubrel::platform::registry::kLocalMachineHandle, kBase,
                                       params) != zubrel::platform::ERROR_SUCCESS) {
            std::fprintf(stderr, "cannot generate the registry\n");
            std::exit(1);
        }
        const zubrel::registry::RegistryStore store(*opened.registry);
        const auto exported = zubrel::regfile::RegExporter(store).ExportFile(
            File(), zubrel::registry::RootKey::HKEY_LOCAL_MACHINE, kBase,
            zubrel::regfile::ExportFormat::RegEdit4);
        if (exported.status != zubrel::platform::ERROR_SUCCESS) {
            std::fprintf(stderr, "export failed: %s\n", exported.reason.c_str());
            std::exit(1);
        }
        opened.registry.reset();
        RemoveDatabase(m_dir / "generated.reg.db");
        if (!Succeeded(Import(Rows()))) {
            std::fprintf(stderr, "regtool import failed\n");
            std::exit(1);
        }
    }
    ~ImportInput() {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

    std::filesystem::path File() const { return m_dir / "input.reg"; }
    std::filesystem::path Rows() const { return m_dir / "rows.reg.db"; }
    std::filesystem::path Target() const { return m_dir / "target.reg.db"; }
    double FileMiB() const {
        return static_cast<double>(std::filesystem::file_size(File())) / (1024.0 * 1024.0);
    }

    // One whole `regtool import` into a new empty registry at `target`.
    ProcessRun Import(const std::filesystem::path& target) const {
        RemoveDatabase(target);
        if (!Succeeded(RunProcess({ZUBREL_REGTOOL_PATH, "-f", target, "init", "--empty"}))) {
            return {};
        }
        return RunProcess({ZUBREL_REGTOOL_PATH, "-f", target, "import", File(), "--literal"});
    }

    // The same import again into a copy of the registry it made, whose keys and values all exist.
    ProcessRun Reimport(const std::filesystem::path& target) const {
        RemoveDatabase(target);
        std::error_code error;
        if (!std::filesystem::copy_file(Rows(), target, error)) {
            return {};
        }
        return RunProcess({ZUBREL_REGTOOL_PATH, "-f", target, "import", File(), "--literal"});
    }

    // The floor's insert and commit of the import's rows, in seconds; negative on failure.
    double FloorSeconds() const {
        const auto target = m_dir / "floor.db";
        RemoveDatabase(target);
        const ProcessRun run = RunProcess({ZUBREL_FLOOR_PATH, "import", Rows(), target});
        return Succeeded(run) ? std::strtod(run.output.c_str(), nullptr) : -1;
    }

  private:
    std::filesystem::path m_dir;
};

const ImportInput& Input(std::uint32_t keys) {
    static std::map<std::uint32_t, std::unique_ptr<ImportInput>> inputs;
    auto& input = inputs[keys];
    if (!input) {
        input = std::make_unique<ImportInput>(keys);
    }
    return *input;
}

struct ImportFigures {
    double importSeconds = 0;
    double baselineSeconds = 0;
    double peakMiB = 0;
};

// The import and the baseline alternating, `rounds` times each; means, and the largest peak.
bool Measure(const ImportInput& input, int rounds, ImportFigures& figures) {
    for (int round = 0; round < rounds; ++round) {
        const ProcessRun imported = input.Import(input.Target());
        const double floor = input.FloorSeconds();
        if (!Succeeded(imported) || floor < 0) {
            return false;
        }
        figures.importSeconds += imported.seconds / rounds;
        figures.baselineSeconds += floor / rounds;
        figures.peakMiB = std::max(figures.peakMiB, imported.peakMiB);
    }
    return true;
}

// Each iteration is one round, the import and the floor one after the other. The ratio is the
// median of the rounds' own ratios, the baseline the median floor: on a loaded machine one slow
// round of either side moves neither.
void BM_ImportProcess_vs_InsertFloor(benchmark::State& state) {
    const auto keys = static_cast<std::uint32_t>(state.range(0));
    const ImportInput& input = Input(keys);
    std::vector<double> ratios;
    std::vector<double> floors;
    double peakMiB = 0;
    for (auto _ : state) {
        ImportFigures round;
        if (!Measure(input, 1, round)) {
            state.SkipWithError("an import or the baseline failed");
            return;
        }
        state.SetIterationTime(round.importSeconds);
        ratios.push_back(round.importSeconds / round.baselineSeconds);
        floors.push_back(round.baselineSeconds);
        peakMiB = std::max(peakMiB, round.peakMiB);
    }
    state.counters["baseline"] = MedianOf(floors) * 1e3;
    state.counters["ratio"] = MedianOf(ratios);
    state.counters["bound"] = kImportBound;
    state.counters["peak_mib"] = peakMiB;
    state.counters["file_mib"] = input.FileMiB();
}
BENCHMARK(BM_ImportProcess_vs_InsertFloor)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

void ImportPeakMemory(benchmark::State& state, std::uint32_t keys, double bound,
                      bool again = false) {
    const ImportInput& input = Input(keys);
    double peak = 0;
    for (auto _ : state) {
        const ProcessRun imported =
            again ? input.Reimport(input.Target()) : input.Import(input.Target());
        if (!Succeeded(imported)) {
            state.SkipWithError("the import failed");
            return;
        }
        peak = std::max(peak, imported.peakMiB);
        state.SetIterationTime(imported.seconds);
    }
    state.counters["figure"] = peak;
    state.counters["baseline"] = input.FileMiB();
    state.counters["ratio"] = peak / input.FileMiB();
    state.counters["bound"] = bound;
}

void BM_ImportPeakMemoryMiB_vs_FileMiB_100k(benchmark::State& state) {
    ImportPeakMemory(state, 100000, kMemoryBound);
}
BENCHMARK(BM_ImportPeakMemoryMiB_vs_FileMiB_100k)->UseManualTime()->Iterations(1);

void BM_ImportPeakMemoryMiB_vs_FileMiB_1M(benchmark::State& state) {
    ImportPeakMemory(state, 1000000, kMemoryBound1M);
}

// The file imported over what it holds already: every key it names is read from the registry.
void BM_ReimportPeakMemoryMiB_vs_FileMiB_1M(benchmark::State& state) {
    ImportPeakMemory(state, 1000000, kMemoryBound1M, true);
}

// Each iteration is one round, 100,000 keys and then 1,000,000; the ratio is the median of the
// rounds' own per-key ratios, so that one slow run on a loaded machine moves it little.
void BM_ImportPerKey_1M_vs_100k(benchmark::State& state) {
    const ImportInput& small = Input(100000);
    const ImportInput& large = Input(1000000);
    std::vector<double> smallSeconds;
    std::vector<double> ratios;
    for (auto _ : state) {
        const ProcessRun few = small.Import(small.Target());
        const ProcessRun many = large.Import(large.Target());
        if (!Succeeded(few) || !Succeeded(many)) {
            state.SkipWithError("an import failed");
            return;
        }
        smallSeconds.push_back(few.seconds);
        ratios.push_back((many.seconds / 1000000) / (few.seconds / 100000));
        state.SetIterationTime(many.seconds);
        state.counters["peak_mib_1m"] = many.peakMiB;
    }
    ImportFigures baseline;
    ImportFigures smallBaseline;
    state.counters["s_100k"] = MedianOf(smallSeconds);
    state.counters["baseline"] = MedianOf(smallSeconds) * 10 * 1e3;  // 100k scaled to 1M keys
    state.counters["ratio"] = MedianOf(ratios);
    state.counters["bound"] = kPerItemBound;
    if (Measure(large, 1, baseline) && Measure(small, 1, smallBaseline)) {
        state.counters["vs_floor_1m"] = baseline.importSeconds / baseline.baselineSeconds;
        // How the floor's insert itself scales from 100,000 keys to 1,000,000: the floor
        // of the ratio above.
        state.counters["floor_per_key_1m_vs_100k"] =
            (baseline.baselineSeconds / 1000000) / (smallBaseline.baselineSeconds / 100000);
    }
    state.counters["file_mib_1m"] = large.FileMiB();
}
// Registered only when asked for.
const bool kMillionRegistered = [] {
    const char* wanted = std::getenv("ZUBREL_BENCH_MILLION_KEYS");
    if (wanted != nullptr && std::string(wanted) == "1") {
        benchmark::RegisterBenchmark("BM_ImportPerKey_1M_vs_100k", BM_ImportPerKey_1M_vs_100k)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        benchmark::RegisterBenchmark("BM_ImportPeakMemoryMiB_vs_FileMiB_1M",
                                     BM_ImportPeakMemoryMiB_vs_FileMiB_1M)
            ->UseManualTime()
            ->Iterations(1);
        benchmark::RegisterBenchmark("BM_ReimportPeakMemoryMiB_vs_FileMiB_1M",
                                     BM_ReimportPeakMemoryMiB_vs_FileMiB_1M)
            ->UseManualTime()
            ->Iterations(1);
    }
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
