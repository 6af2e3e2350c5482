// Opening the 100k registry and making the first read, against reading every row with SQLite.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_registries.h"
#include "paired_timing.h"
#include "platform/registry/device_registry.h"

namespace zubrel::bench {
namespace {

using platform::registry::DeviceRegistry;

// Every column of every row once, as a plain reader of the file would.
void ReadEveryRow(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "engine bench: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    std::uint64_t checksum = 0;
    for (const char* sql : {"SELECT id, parent, name, class FROM keys",
                            "SELECT key, seq, name, type, data FROM vals"}) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        // Taking the column count from the statement lets one loop serve both queries, of four and
        // five columns.
        const int columns = sqlite3_column_count(stmt);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int column = 0; column < columns; ++column) {
                // The blob is fetched before its length because fetching may convert the value,
                // and sqlite3_column_bytes then gives the size of the converted form.
                const void* blob = sqlite3_column_blob(stmt, column);
                // Adds the pointer and the length, not the content, so the sum differs between
                // runs; it only gives the calls a used result.
                checksum += reinterpret_cast<std::uintptr_t>(blob) +
                            static_cast<std::uint64_t>(sqlite3_column_bytes(stmt, column));
            }
        }
        // sqlite3_close refuses to close a connection that still has unfinalized statements.
        sqlite3_finalize(stmt);
    }
    benchmark::DoNotOptimize(checksum);
    sqlite3_close(db);
}

void BM_OpenAndFirstRead_vs_SqliteReadEveryRow_100k(benchmark::State& state) {
    const std::string& path = Registry100k().path;
    RunPaired(
        state, PairedOptions{.bound = 3},
        [&] {
            // Declared outside the timed lambda so that closing the registry falls after the clock
            // has stopped.
            std::unique_ptr<DeviceRegistry> registry;
            const double seconds = SecondsOf([&] {
                registry = DeviceRegistry::Open(path).registry;
                char16_t name[260];
                std::uint32_t units = 260;
                registry->EnumKey(platform::registry::kLocalMachineHandle, 0, name, &units, nullptr,
                                  nullptr);
            });
            registry.reset();
            return seconds;
        },
        [&] { return SecondsOf([&] { ReadEveryRow(path); }); });
}

// RunPaired swaps the order on every iteration, so an even count lets each side go first equally
// often, here twice.
BENCHMARK(BM_OpenAndFirstRead_vs_SqliteReadEveryRow_100k)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace
}  // namespace zubrel::bench
