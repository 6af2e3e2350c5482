// One SetValue against one bare SQLite insert transaction, and deleting a 10,000-key subtree
// against deleting its rows with SQLite, on the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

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
            const std::vector<std::int64_t> ids = SubtreeIds(bare, u"Doomed");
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
