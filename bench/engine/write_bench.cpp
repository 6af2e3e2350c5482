// One SetValue against one bare SQLite insert transaction, and deleting a 10,000-key subtree
// against listing and deleting its rows with SQLite, on the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench_registries.h"
#include "bench_subtree.h"
#include "paired_timing.h"
#include "platform/registry/device_registry.h"

namespace zubrel::bench {
namespace {

using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

constexpr KeyHandle HKLM = platform::registry::kLocalMachineHandle;

void BM_SetValue_vs_SqliteInsertTransaction(benchmark::State& state) {
    const std::string path = WritableCopy("set.db");
    auto registry = DeviceRegistry::Open(path).registry;
    KeyHandle key{};
    registry->CreateKey(HKLM, u"Bench\\Writes", u"", &key, nullptr);
    // The bare insert goes into an identical copy, so both write the same kind of file.
    sqlite3* bare = OpenBare(WritableCopy("set-bare.db"));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(bare, "INSERT INTO vals VALUES(3, ?, ?, 3, ?)", -1, &insert, nullptr);
    const std::uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    int serial = 0;
    RunPaired(
        state, PairedOptions{.bound = 2, .unitScale = 1e6},
        [&] {
            const std::string text = "Value" + std::to_string(serial);
            const std::u16string name(text.begin(), text.end());
            platform::Status status = platform::ERROR_SUCCESS;
            const double seconds =
                SecondsOf([&] { status = registry->SetValue(key, name, 3, data, sizeof data); });
            if (status != platform::ERROR_SUCCESS) {
                state.SkipWithError("SetValue failed");
            }
            return seconds;
        },
        [&] {
            const std::string text = "Value" + std::to_string(serial++);
            const std::u16string name(text.begin(), text.end());
            return SecondsOf([&] {
                Exec(bare, "BEGIN IMMEDIATE");
                sqlite3_bind_int64(insert, 1, 1000000000 + serial);
                sqlite3_bind_blob(insert, 2, name.data(), static_cast<int>(name.size() * 2),
                                  SQLITE_STATIC);
                sqlite3_bind_blob(insert, 3, data, sizeof data, SQLITE_STATIC);
                sqlite3_step(insert);
                sqlite3_reset(insert);
                Exec(bare, "COMMIT");
            });
        });
    sqlite3_finalize(insert);
    sqlite3_close(bare);
}

constexpr int kSubtreeFanOut = 100;  // 100 keys of 100 subkeys, each subkey with one value

// The delete's floor: the rows of HKLM\Doomed and its subtree listed and deleted by bare SQLite
// in one transaction, all of it timed. Returns the keys deleted.
std::int64_t DeleteRowsBare(sqlite3* db, sqlite3_stmt* const (&statements)[3]) {
    Exec(db, "BEGIN IMMEDIATE");
    Exec(db, "DELETE FROM doomed");
    std::int64_t keys = 0;
    for (sqlite3_stmt* statement : statements) {
        if (sqlite3_step(statement) != SQLITE_DONE) {
            std::fprintf(stderr, "engine bench: bare delete: %s\n", sqlite3_errmsg(db));
            std::abort();
        }
        keys = keys == 0 ? sqlite3_changes64(db) : keys;
        sqlite3_reset(statement);
    }
    Exec(db, "COMMIT");
    return keys;
}

void BM_DeleteKey10000KeySubtree_vs_SqliteDeleteRows(benchmark::State& state) {
    const std::string path = WritableCopy("delete.db");
    auto registry = DeviceRegistry::Open(path).registry;
    sqlite3* bare = OpenBare(path);
    Exec(bare, "CREATE TEMP TABLE doomed(id INTEGER PRIMARY KEY)");
    const char* const sql[3] = {
        "INSERT INTO doomed WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent = ?1 AND"
        " name = CAST(?2 AS BLOB) UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent ="
        " sub.id) SELECT id FROM sub",
        "DELETE FROM vals WHERE key IN (SELECT id FROM doomed)",
        "DELETE FROM keys WHERE id IN (SELECT id FROM doomed)",
    };
    sqlite3_stmt* statements[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (sqlite3_prepare_v2(bare, sql[i], -1, &statements[i], nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "engine bench: %s: %s\n", sql[i], sqlite3_errmsg(bare));
            std::abort();
        }
    }
    constexpr std::u16string_view kDoomed = u"Doomed";
    sqlite3_bind_int64(statements[0], 1, kMachineRow);
    sqlite3_bind_blob(statements[0], 2, kDoomed.data(),
                      static_cast<int>(kDoomed.size() * sizeof(char16_t)), SQLITE_STATIC);
    std::int64_t keys = 0;
    RunPaired(
        state, PairedOptions{.bound = 2},
        [&] {
            MakeSubtree(*registry, u"Doomed", kSubtreeFanOut, kSubtreeFanOut);
            platform::Status status = platform::ERROR_SUCCESS;
            const double seconds =
                SecondsOf([&] { status = registry->DeleteKey(HKLM, u"Doomed"); });
            if (status != platform::ERROR_SUCCESS) {
                state.SkipWithError("DeleteKey failed");
            }
            return seconds;
        },
        [&] {
            MakeSubtree(*registry, u"Doomed", kSubtreeFanOut, kSubtreeFanOut);
            return SecondsOf([&] { keys = DeleteRowsBare(bare, statements); });
        });
    state.counters["keys"] = static_cast<double>(keys);
    for (sqlite3_stmt* statement : statements) {
        sqlite3_finalize(statement);
    }
    sqlite3_close(bare);
}

BENCHMARK(BM_SetValue_vs_SqliteInsertTransaction)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteKey10000KeySubtree_vs_SqliteDeleteRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace zubrel::bench
