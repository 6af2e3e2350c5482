// Export of a 100,000-key generated registry in each flavour against one large write of the
// same bytes; export from a freshly opened registry file (as `regtool export` and the Export
// command do) against one SQLite scan of every row plus one write of the same bytes, with the
// write synced as the export syncs and without; and loading that file back against reading it
// once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "generate/generate.h"
#include "platform/registry/device_registry.h"
#include "platform/regload/reg_loader.h"
#include "regfile/reg_exporter.h"
#include "registry/registry_store.h"

namespace {

using zubrel::platform::registry::DeviceRegistry;
using zubrel::regfile::ExportFormat;
using Clock = std::chrono::steady_clock;

constexpr std::u16string_view kBase = u"\\Bench";
// Formatting may at most double the cost of writing the bytes.
constexpr double kExportBound = 2.0;
// From a freshly opened file, the export may take half as long again as reading its rows and
// writing its bytes.
constexpr double kFreshExportBound = 1.5;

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
        m_store = std::make_unique<zubrel::registry::RegistryStore>(*m_registry);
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

void BM_Export(benchmark::State& state) {
    const auto format = static_cast<ExportFormat>(state.range(0));
    const std::string bytes = ReadWhole(ExportTo(format));
    const auto baselinePath = Shared().File("baseline.reg");
    Clock::duration exportTime{};
    Clock::duration baselineTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        ExportTo(format);
        const auto exported = Clock::now();
        state.PauseTiming();
        const auto baselineStart = Clock::now();
        WriteOnce(baselinePath, bytes);
        baselineTime += Clock::now() - baselineStart;
        state.ResumeTiming();
        exportTime += exported - start;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["ratio"] = std::chrono::duration<double>(exportTime).count() /
                              std::chrono::duration<double>(baselineTime).count();
    state.counters["bound"] = kExportBound;
}

// Every row of the registry file read once with bare SQLite; the bytes of its blobs, so that
// nothing is left unread.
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

void BM_ExportFromFreshFile_vs_ScanAndWrite(benchmark::State& state) {
    const auto format = static_cast<ExportFormat>(state.range(0));
    const std::string bytes = ReadWhole(ExportTo(format));
    const auto path = Shared().File("fresh-" + std::to_string(static_cast<int>(format)) + ".reg");
    const auto baselinePath = Shared().File("baseline.reg");
    Clock::duration exportTime{};
    Clock::duration syncedTime{};
    Clock::duration unsyncedTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            auto opened = DeviceRegistry::Open(Shared().RegistryPath(), false);
            if (!opened.registry) {
                state.SkipWithError("cannot open the registry");
                return;
            }
            const zubrel::registry::RegistryStore store(*opened.registry);
            const auto result = zubrel::regfile::RegExporter(store).ExportFile(
                path, zubrel::registry::RootKey::HKEY_LOCAL_MACHINE, kBase, format);
            if (result.status != zubrel::platform::ERROR_SUCCESS) {
                state.SkipWithError(result.reason.c_str());
                return;
            }
        }
        const auto exported = Clock::now();
        state.PauseTiming();
        for (const bool sync : {true, false}) {
            const auto baselineStart = Clock::now();
            benchmark::DoNotOptimize(ScanEveryRow(Shared().RegistryPath()));
            WriteOnce(baselinePath, bytes, sync);
            (sync ? syncedTime : unsyncedTime) += Clock::now() - baselineStart;
        }
        state.ResumeTiming();
        exportTime += exported - start;
    }
    const auto seconds = [](Clock::duration time) {
        return std::chrono::duration<double>(time).count();
    };
    const double runs = static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["baseline_synced_ms"] = seconds(syncedTime) / runs * 1e3;
    state.counters["baseline_unsynced_ms"] = seconds(unsyncedTime) / runs * 1e3;
    state.counters["ratio_unsynced"] = seconds(exportTime) / seconds(unsyncedTime);
    state.counters["ratio"] = seconds(exportTime) / seconds(syncedTime);
    state.counters["bound"] = kFreshExportBound;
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
BENCHMARK(BM_ExportFromFreshFile_vs_ScanAndWrite)->Apply(Flavours)->Iterations(3);
BENCHMARK(BM_Load)->Apply(Flavours)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
