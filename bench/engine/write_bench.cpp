// One SetValue against one bare SQLite insert transaction, and deleting a 10,000-key subtree
// against deleting its rows by id range with SQLite, on the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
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

// The engine's side reads serial and the floor's side advances it, so when a floor run follows
// each engine run, both write the same name: Value0, then Value1.
void BM_SetValue_vs_SqliteInsertTransaction(benchmark::State& state) {
    const std::string path = WritableCopy("set.db");
    auto registry = DeviceRegistry::Open(path).registry;
    KeyHandle key{};
    registry->CreateKey(HKLM, u"Bench\\Writes", u"", &key, nullptr);
    // The bare insert goes into an identical copy, so both write the same kind of file.
    sqlite3* bare = OpenBare(WritableCopy("set-bare.db"));
    sqlite3_stmt* insert = nullptr;
    // The three parameters are the value's seq, name and data. Key id 3 is fixed, and so is type
    // 3, the type SetValue is given too.
    sqlite3_prepare_v2(bare, "INSERT INTO vals VALUES(3, ?, ?, 3, ?)", -1, &insert, nullptr);
    const std::uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    int serial = 0;
    RunPaired(
        state, PairedOptions{.bound = 2, .unitScale = 1e6},
        [&] {
            // The name is built before the clock starts, so that only the SetValue call is timed.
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
                // serial was already advanced above, so the first row gets 1000000001 and each
                // later run the next number.
                sqlite3_bind_int64(insert, 1, 1000000000 + serial);
                // SQLITE_STATIC makes SQLite keep the pointer without copying, so name must
                // outlive the step, as it does here. The length is in bytes: Value0 has 6 units,
                // 12 bytes.
                sqlite3_bind_blob(insert, 2, name.data(), static_cast<int>(name.size() * 2),
                                  SQLITE_STATIC);
                sqlite3_bind_blob(insert, 3, data, sizeof data, SQLITE_STATIC);
                sqlite3_step(insert);
                sqlite3_reset(insert);
                Exec(bare, "COMMIT");
            });
        });
    // The statement goes before its connection: sqlite3_close refuses with SQLITE_BUSY while a
    // prepared statement is left.
    sqlite3_finalize(insert);
    sqlite3_close(bare);
}

// It serves for both levels, so with the top key a subtree has 1 + 100 × (1 + 100) = 10,101 keys.
constexpr int kSubtreeFanOut = 100;  // 100 keys of 100 subkeys, each subkey with one value

// The ids of HKLM\Doomed and its subtree, as runs of consecutive ids [first, last]: what the
// engine knows of a subtree it has just made, so the floor is not timed for finding them.
std::vector<std::pair<std::int64_t, std::int64_t>> DoomedRuns(sqlite3_stmt* list) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    while (sqlite3_step(list) == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(list, 0);
        // This needs ascending ids, which the query's ORDER BY gives. Ids 5, 6, 7, 10 become [5,
        // 7] and [10, 10]: 6 and 7 extend the last run, 10 starts a new one.
        if (!runs.empty() && runs.back().second + 1 == id) {
            runs.back().second = id;
        } else {
            runs.emplace_back(id, id);
        }
    }
    // A reset keeps the bound parent and name, so the next call runs the same query from its
    // start.
    sqlite3_reset(list);
    return runs;
}

// The delete's floor: the subtree's value and key rows deleted by id range with bare SQLite in
// one transaction. Returns the keys deleted.
std::int64_t DeleteRowsBare(sqlite3* db, sqlite3_stmt* const (&deletes)[2],
                            const std::vector<std::pair<std::int64_t, std::int64_t>>& runs) {
    // One transaction spans all the runs, so the commit is paid for once, however many runs there
    // are.
    Exec(db, "BEGIN IMMEDIATE");
    std::int64_t keys = 0;
    for (const auto& [first, last] : runs) {
        for (sqlite3_stmt* statement : deletes) {
            sqlite3_bind_int64(statement, 1, first);
            sqlite3_bind_int64(statement, 2, last);
            // A DELETE returns no rows, so a single step carries it out and ends in SQLITE_DONE.
            if (sqlite3_step(statement) != SQLITE_DONE) {
                std::fprintf(stderr, "engine bench: bare delete: %s\n", sqlite3_errmsg(db));
                std::abort();
            }
            sqlite3_reset(statement);
        }
        // sqlite3_changes64 tells of the latest finished statement only, so the keys' DELETE must
        // stay last in the array; swapped, this would count values.
        keys += sqlite3_changes64(db);
    }
    Exec(db, "COMMIT");
    return keys;
}

// The caller owns the statement and finalizes it. SQL that does not compile ends the program, so
// callers need no check.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "engine bench: %s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
    return statement;
}

// The engine and the bare connection work on one file. Both sides make the subtree through the
// engine, untimed; the floor then looks up its ids by SQL, so the new rows must be visible to the
// second connection by then.
void BM_DeleteKey10000KeySubtree_vs_SqliteDeleteRows(benchmark::State& state) {
    const std::string path = WritableCopy("delete.db");
    auto registry = DeviceRegistry::Open(path).registry;
    sqlite3* bare = OpenBare(path);
    // The query starts from the child of ?1 named ?2 and keeps adding the children of what it has
    // found, down to the leaves.
    sqlite3_stmt* list = Prepare(
        bare,
        "WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent = ?1 AND name = CAST(?2 AS"
        " BLOB) UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id) SELECT id FROM"
        " sub ORDER BY id");
    sqlite3_stmt* const deletes[2] = {
        Prepare(bare, "DELETE FROM vals WHERE key BETWEEN ?1 AND ?2"),
        Prepare(bare, "DELETE FROM keys WHERE id BETWEEN ?1 AND ?2"),
    };
    constexpr std::u16string_view kDoomed = u"Doomed";
    // Bound once for all runs. kDoomed views a literal, so the pointer kept under SQLITE_STATIC
    // stays valid; its 6 units make 12 bytes.
    sqlite3_bind_int64(list, 1, kMachineRow);
    sqlite3_bind_blob(list, 2, kDoomed.data(), static_cast<int>(kDoomed.size() * sizeof(char16_t)),
                      SQLITE_STATIC);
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
            const auto runs = DoomedRuns(list);
            return SecondsOf([&] { keys = DeleteRowsBare(bare, deletes, runs); });
        });
    // The count comes from the floor's last run, and shows whether it deleted the whole subtree.
    state.counters["keys"] = static_cast<double>(keys);
    sqlite3_finalize(list);
    for (sqlite3_stmt* statement : deletes) {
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
