// One SetValue against one bare SQLite insert transaction, and deleting a 10,000-key subtree
// against deleting its rows with SQLite, on the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_registries.h"
#include "paired_timing.h"
#include "platform/registry/device_registry.h"

namespace zubrel::bench {
namespace {

using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

constexpr KeyHandle HKLM = platform::registry::kLocalMachineHandle;

sqlite3* OpenBare(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "engine bench: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return db;
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "engine bench: %s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
}

// A copy of the 10k registry that the writes may change.
std::string WritableCopy(const std::string& name) {
    const std::string path = ScratchPath(name);
    for (const char* suffix : {"", "-wal", "-shm", "-gen"}) {
        unlink((path + suffix).c_str());
    }
    sqlite3* source = nullptr;
    sqlite3_open(Registry10k().path.c_str(), &source);
    Exec(source, ("VACUUM INTO '" + path + "'").c_str());
    sqlite3_close(source);
    return path;
}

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

void MakeSubtree(DeviceRegistry& registry) {
    registry.RunBatch([&] {
        const std::uint8_t data[8] = {};
        for (int i = 0; i < kSubtreeFanOut; ++i) {
            for (int j = 0; j < kSubtreeFanOut; ++j) {
                const std::string text =
                    "Doomed\\Branch" + std::to_string(i) + "\\Leaf" + std::to_string(j);
                KeyHandle key{};
                registry.CreateKey(HKLM, std::u16string(text.begin(), text.end()), u"", &key,
                                   nullptr);
                registry.SetValue(key, u"Value", 3, data, sizeof data);
                registry.CloseKey(key);
            }
        }
        return platform::ERROR_SUCCESS;
    });
}

// The ids of HKLM\Doomed and every key below it, as rows of the file.
std::vector<std::int64_t> SubtreeIds(sqlite3* db) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent = 3 AND"
                       " name = CAST(? AS BLOB) UNION ALL SELECT keys.id FROM keys JOIN sub ON"
                       " keys.parent = sub.id) SELECT id FROM sub",
                       -1, &query, nullptr);
    const char16_t name[] = u"Doomed";
    sqlite3_bind_blob(query, 1, name, 12, SQLITE_STATIC);
    std::vector<std::int64_t> ids;
    while (sqlite3_step(query) == SQLITE_ROW) {
        ids.push_back(sqlite3_column_int64(query, 0));
    }
    sqlite3_finalize(query);
    return ids;
}

void BM_DeleteKey10000KeySubtree_vs_SqliteDeleteRows(benchmark::State& state) {
    const std::string path = WritableCopy("delete.db");
    auto registry = DeviceRegistry::Open(path).registry;
    sqlite3* bare = OpenBare(path);
    sqlite3_stmt* deleteValues = nullptr;
    sqlite3_stmt* deleteKey = nullptr;
    sqlite3_prepare_v2(bare, "DELETE FROM vals WHERE key = ?", -1, &deleteValues, nullptr);
    sqlite3_prepare_v2(bare, "DELETE FROM keys WHERE id = ?", -1, &deleteKey, nullptr);
    std::size_t keys = 0;
    RunPaired(
        state, PairedOptions{.bound = 2},
        [&] {
            MakeSubtree(*registry);
            platform::Status status = platform::ERROR_SUCCESS;
            const double seconds =
                SecondsOf([&] { status = registry->DeleteKey(HKLM, u"Doomed"); });
            if (status != platform::ERROR_SUCCESS) {
                state.SkipWithError("DeleteKey failed");
            }
            return seconds;
        },
        [&] {
            MakeSubtree(*registry);
            const std::vector<std::int64_t> ids = SubtreeIds(bare);
            keys = ids.size();
            return SecondsOf([&] {
                Exec(bare, "BEGIN IMMEDIATE");
                for (const std::int64_t id : ids) {
                    for (sqlite3_stmt* statement : {deleteValues, deleteKey}) {
                        sqlite3_bind_int64(statement, 1, id);
                        sqlite3_step(statement);
                        sqlite3_reset(statement);
                    }
                }
                Exec(bare, "COMMIT");
            });
        });
    state.counters["keys"] = static_cast<double>(keys);
    sqlite3_finalize(deleteValues);
    sqlite3_finalize(deleteKey);
    sqlite3_close(bare);
}

BENCHMARK(BM_SetValue_vs_SqliteInsertTransaction)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeleteKey10000KeySubtree_vs_SqliteDeleteRows)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
}  // namespace zubrel::bench
