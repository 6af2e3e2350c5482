// The whole `regtool export` of a 100,000-key generated registry file, in each flavour, against
// the export's floor (bench/floors: one scan of every row plus one synced write of as many
// bytes), each a process (bounded); export of the registry held in memory, written without
// syncing, beside one scan plus one unsynced write of the same bytes (shown; the ratio to the
// write alone beside it); how the memory of an export from a freshly opened file grows with the
// values; and loading the file back against reading it once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_registries.h"
#include "generate/generate.h"
#include "million_keys.h"
#include "paired_timing.h"
#include "peak_growth.h"
#include "platform/files/byte_sink.h"
#include "platform/registry/device_registry.h"
#include "platform/regload/reg_loader.h"
#include "process_run.h"
#include "regfile/reg_exporter.h"
#include "registry/registry_store.h"
#include "registry_walk.h"

namespace {

using zubrel::platform::registry::DeviceRegistry;
using zubrel::platform::registry::FileAccess;
using zubrel::regfile::ExportFormat;
using Clock = std::chrono::steady_clock;

constexpr std::u16string_view kBase = u"\\Bench";
// `regtool export` may take a fifth longer than scanning the rows and writing the bytes.
constexpr double kExportBound = 1.2;

class Workspace {
  public:
    Workspace() {
        std::string pattern = std::filesystem::temp_directory_path() / "zubrel-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_dir = pattern;
        auto opened = DeviceRegistry::Open(m_dir / "generated.reg.db");
        if (!opened.registry) {
            std::fprintf(stderr, "cannot open the registry: %s\n", opened.message.c_str());
            std::exit(1);
        }
        m_registry = std::move(opened.registry);
        zubrel::generate::GenerateParams params;
        params.keys = 100000;
        params.values = 500000;
        if (zubrel::generate::Generate(*m_registry, zubrel::platform::registry::kLocalMachineHandle,
                                       kBase, params) != zubrel::platform::ERROR_SUCCESS) {
            std::fprintf(stderr, "cannot generate the registry\n");
            std::exit(1);
        }
        // The generator's batch leaves the values it wrote to the file; one walk brings them
        // into memory, where the in-memory export finds them.
        zubrel::bench::WalkAll(*m_registry);
        m_store = std::make_unique<zubrel::registry::RegistryStore>(*m_registry);
    }

    // The same number of keys with a fifth of the values, made when first asked for.
    std::filesystem::path FewerValuesPath() {
        const auto path = m_dir / "fewer.reg.db";
        if (!std::filesystem::exists(path)) {
            auto opened = DeviceRegistry::Open(path);
            zubrel::generate::GenerateParams params;
            params.keys = 100000;
            params.values = 100000;
            if (!opened.registry ||
                zubrel::generate::Generate(*opened.registry,
                                           zubrel::platform::registry::kLocalMachineHandle, kBase,
                                           params) != zubrel::platform::ERROR_SUCCESS) {
                std::fprintf(stderr, "cannot generate the registry of fewer values\n");
                std::exit(1);
            }
        }
        return path;
    }
    ~Workspace() {
        m_store.reset();
        m_registry.reset();
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

    const zubrel::registry::RegistryStore& Store() const { return *m_store; }
    std::filesystem::path RegistryPath() const { return m_dir / "generated.reg.db"; }
    std::filesystem::path File(const std::string& name) const { return m_dir / name; }

  private:
    std::filesystem::path m_dir;
    std::unique_ptr<DeviceRegistry> m_registry;
    std::unique_ptr<zubrel::registry::RegistryStore> m_store;
};

Workspace& Shared() {
    static Workspace workspace;
    return workspace;
}

// The whole file in one read.
std::string ReadWhole(const std::filesystem::path& path) {
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The baseline: the same bytes, one write, synced as the export syncs its file.
void WriteOnce(const std::filesystem::path& path, const std::string& bytes, bool sync = true) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        (sync && ::fsync(fd) != 0)) {
        std::perror("baseline write");
        std::exit(1);
    }
    ::close(fd);
}

std::filesystem::path ExportTo(ExportFormat format) {
    const auto path = Shared().File("export-" + std::to_string(static_cast<int>(format)) + ".reg");
    const auto result =
        zubrel::regfile::RegExporter(Shared().Store())
            .ExportFile(path, zubrel::registry::RootKey::HKEY_LOCAL_MACHINE, kBase, format);
    if (result.status != zubrel::platform::ERROR_SUCCESS) {
        std::fprintf(stderr, "export failed: %s\n", result.reason.c_str());
        std::exit(1);
    }
    return path;
}

// Every row of the registry file read once with bare SQLite, each column as what it holds:
// numbers as numbers, blobs as their bytes, so that nothing is left unread and nothing is
// converted that an export does not convert.
std::size_t ScanEveryRow(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    std::size_t bytes = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        for (const char* sql : {"SELECT id, parent, name, class FROM keys ORDER BY id",
                                "SELECT key, seq, name, type, data FROM vals"}) {
            sqlite3_stmt* select = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &select, nullptr);
            const int columns = sqlite3_column_count(select);
            while (sqlite3_step(select) == SQLITE_ROW) {
                for (int i = 0; i < columns; ++i) {
                    if (sqlite3_column_type(select, i) == SQLITE_INTEGER) {
                        benchmark::DoNotOptimize(sqlite3_column_int64(select, i));
                        continue;
                    }
                    benchmark::DoNotOptimize(sqlite3_column_blob(select, i));
                    bytes += static_cast<std::size_t>(sqlite3_column_bytes(select, i));
                }
            }
            sqlite3_finalize(select);
        }
    }
    sqlite3_close(db);
    return bytes;
}

// Writes every piece as it comes, unsynced: the export's own cost beside a bare write.
class UnsyncedFileSink final : public zubrel::platform::files::ByteSink {
  public:
    explicit UnsyncedFileSink(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~UnsyncedFileSink() override {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UnsyncedFileSink(const UnsyncedFileSink&) = delete;
    UnsyncedFileSink& operator=(const UnsyncedFileSink&) = delete;

    zubrel::platform::Status Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t done = ::write(m_fd, bytes.data(), bytes.size());
            if (done <= 0) {
                return zubrel::platform::ERROR_WRITE_FAULT;
            }
            bytes.remove_prefix(static_cast<std::size_t>(done));
        }
        return zubrel::platform::ERROR_SUCCESS;
    }

  private:
    int m_fd;
};

double Seconds(Clock::duration time) {
    return std::chrono::duration<double>(time).count();
}

void BM_Export(benchmark::State& state) {
    const auto format = static_cast<ExportFormat>(state.range(0));
    const std::string bytes = ReadWhole(ExportTo(format));
    const auto exportPath = Shared().File("unsynced.reg");
    const auto baselinePath = Shared().File("baseline.reg");
    const zubrel::regfile::RegExporter exporter(Shared().Store());
    Clock::duration exportTime{};
    Clock::duration baselineTime{};
    Clock::duration writeTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            UnsyncedFileSink sink(exportPath);
            if (exporter.Export(sink, zubrel::registry::RootKey::HKEY_LOCAL_MACHINE, kBase,
                                format) != zubrel::platform::ERROR_SUCCESS) {
                state.SkipWithError("export failed");
                return;
            }
        }
        exportTime += Clock::now() - start;
        state.PauseTiming();
        auto mark = Clock::now();
        benchmark::DoNotOptimize(ScanEveryRow(Shared().RegistryPath()));
        const auto scanned = Clock::now();
        WriteOnce(baselinePath, bytes, false);
        baselineTime += Clock::now() - mark;
        writeTime += Clock::now() - scanned;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["baseline"] =
        Seconds(baselineTime) / static_cast<double>(state.iterations()) * 1e3;
    state.counters["ratio"] = Seconds(exportTime) / Seconds(baselineTime);
    state.counters["ratio_to_write"] = Seconds(exportTime) / Seconds(writeTime);
}

const char* FormatName(ExportFormat format) {
    switch (format) {
        case ExportFormat::WinCE:
            return "wince";
        case ExportFormat::RegEdit4:
            return "regedit4";
        case ExportFormat::RegEdit5:
            return "regedit5";
        case ExportFormat::RemoteRegEdit:
            return "remote";
    }
    return "";
}

void BM_ExportProcess_vs_ScanAndWriteFloor(benchmark::State& state) {
    const auto format = static_cast<ExportFormat>(state.range(0));
    const std::string registry = Shared().RegistryPath();
    const std::string exported = Shared().File("process.reg");
    const std::vector<std::string> exportArgs = {
        ZUBREL_REGTOOL_PATH, "-f", registry, "export", "\\", exported, "--format",
        FormatName(format)};
    const zubrel::bench::ProcessRun first = zubrel::bench::RunProcess(exportArgs);
    if (!first.started || first.exitCode != 0) {
        state.SkipWithError("regtool export failed");
        return;
    }
    const std::string bytes = std::to_string(std::filesystem::file_size(exported));
    bool failed = false;
    double peak = 0;
    const auto timed = [&](const std::vector<std::string>& argv) {
        const zubrel::bench::ProcessRun run = zubrel::bench::RunProcess(argv);
        failed = failed || !run.started || run.exitCode != 0;
        if (argv.front() == ZUBREL_REGTOOL_PATH) {
            peak = std::max(peak, run.peakMiB);
        }
        return run.seconds;
    };
    zubrel::bench::RunPaired(
        state, zubrel::bench::PairedOptions{.bound = kExportBound, .medianOfRounds = true},
        [&] { return timed(exportArgs); },
        [&] {
            return timed(
                {ZUBREL_FLOOR_PATH, "export", registry, bytes, Shared().File("floor.reg")});
        });
    if (failed) {
        state.SkipWithError("regtool export or its floor failed");
    }
    state.counters["bytes"] = std::stod(bytes);
    state.counters["peak_mib"] = peak;
}

const bool kMillionRegistered = [] {
    zubrel::bench::RegisterMillionKeyBenchmarks(
        "BM_ExportProcessRegEdit4",
        [](const std::string& registry) {
            return std::vector<std::string>{ZUBREL_REGTOOL_PATH,
                                            "-f",
                                            registry,
                                            "export",
                                            "\\",
                                            zubrel::bench::ScratchPath("million.reg"),
                                            "--format",
                                            "regedit4"};
        },
        0);
    return true;
}();

// How far the resident set's peak grows while a freshly opened registry file is exported whole.
std::uint64_t ExportPeakGrowth(const std::filesystem::path& registryPath) {
    auto opened = DeviceRegistry::Open(registryPath, FileAccess::Change);
    if (!opened.registry) {
        return 0;
    }
    const zubrel::registry::RegistryStore store(*opened.registry);
    ::malloc_trim(0);
    const zubrel::bench::PeakGrowth peak;
    const auto result = zubrel::regfile::RegExporter(store).ExportFile(
        Shared().File("memory.reg"), zubrel::registry::RootKey::None, u"", ExportFormat::RegEdit4);
    return result.status == zubrel::platform::ERROR_SUCCESS ? peak.Bytes() : 0;
}

// How the export's memory grows with the values: the peak growth of exporting the registry less
// that of the same keys with a fifth of the values (MiB), against the bytes of the value rows
// between the two (MiB). Values are handed over and forgotten, so more of them cost next to
// nothing; the keys' own image, read during the walk, is the same on both sides.
void BM_ExportPeakMemoryMiB_vs_RowMiB(benchmark::State& state) {
    constexpr double kMemoryBound = 0.1;
    const auto fewer = Shared().FewerValuesPath();
    std::uint64_t many = 0;
    std::uint64_t few = 0;
    for (auto _ : state) {
        many = ExportPeakGrowth(Shared().RegistryPath());
        few = ExportPeakGrowth(fewer);
    }
    const std::size_t manyRows = ScanEveryRow(Shared().RegistryPath());
    const std::size_t fewRows = ScanEveryRow(fewer);
    if (many == 0 || few == 0 || manyRows <= fewRows) {
        state.SkipWithError("cannot export the registries");
        return;
    }
    const double mib = 1024.0 * 1024.0;
    const double grown = many > few ? static_cast<double>(many - few) : 0.0;
    const auto rows = static_cast<double>(manyRows - fewRows);
    state.counters["figure"] = grown / mib;
    state.counters["baseline"] = rows / mib;
    state.counters["ratio"] = grown / rows;
    state.counters["bound"] = kMemoryBound;
    state.counters["all_values_mib"] = static_cast<double>(many) / mib;
    state.counters["fifth_of_values_mib"] = static_cast<double>(few) / mib;
}

void BM_Load(benchmark::State& state) {
    const auto format = static_cast<ExportFormat>(state.range(0));
    const auto path = ExportTo(format);
    zubrel::platform::regload::LoadOptions options;
    options.literal = format == ExportFormat::RegEdit4;
    Clock::duration loadTime{};
    Clock::duration readTime{};
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto target = Shared().File("load-" + std::to_string(round++) + ".reg.db");
        auto opened = DeviceRegistry::Open(target);
        state.ResumeTiming();
        const auto start = Clock::now();
        const auto result = zubrel::platform::regload::LoadRegFile(*opened.registry, path, options);
        const auto loaded = Clock::now();
        state.PauseTiming();
        if (result.status != zubrel::platform::ERROR_SUCCESS) {
            state.SkipWithError(result.error.c_str());
            break;
        }
        const auto readStart = Clock::now();
        benchmark::DoNotOptimize(ReadWhole(path));
        readTime += Clock::now() - readStart;
        opened.registry.reset();
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(target.string() + suffix);
        }
        state.ResumeTiming();
        loadTime += loaded - start;
    }
    state.counters["ratio"] = std::chrono::duration<double>(loadTime).count() /
                              std::chrono::duration<double>(readTime).count();
}

void Flavours(benchmark::internal::Benchmark* bench) {
    for (const ExportFormat format : {ExportFormat::WinCE, ExportFormat::RegEdit4,
                                      ExportFormat::RegEdit5, ExportFormat::RemoteRegEdit}) {
        bench->Arg(static_cast<int>(format));
    }
    bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Export)->Apply(Flavours)->MinTime(4);
// Eight rounds, each order four times; the ratio is the median of the rounds' own.
BENCHMARK(BM_ExportProcess_vs_ScanAndWriteFloor)->Apply(Flavours)->UseManualTime()->Iterations(8);
BENCHMARK(BM_ExportPeakMemoryMiB_vs_RowMiB)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Apply(Flavours)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
