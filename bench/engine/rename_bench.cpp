// Renaming a key of 10,101 keys against the rename's floor: its rows copied and deleted with
// bare SQLite, all of it timed (bound 1.5); and the time a person waits for the rename of a
// 1,000-key subtree.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_subtree.h"
#include "paired_timing.h"
#include "platform/registry/device_registry.h"
#include "registry/registry_store.h"
#include "registry/rename.h"

namespace zubrel::bench {
namespace {

using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

constexpr KeyHandle HKLM = platform::registry::kLocalMachineHandle;
constexpr registry::RootKey kMachine = registry::RootKey::HKEY_LOCAL_MACHINE;
// The rename may take half as long again as its floor.
constexpr double kRenameBound = 1.5;

// A registry that is opened afresh before each measure, as an editor finds a key whose values
// it has not read yet.
class Device {
  public:
    explicit Device(std::string path) : m_path(std::move(path)) { Reopen(); }
    void Reopen() {
        m_store.reset();
        m_registry.reset();
        auto opened = DeviceRegistry::Open(m_path);
        if (!opened.registry) {
            std::fprintf(stderr, "engine bench: %s\n", opened.message.c_str());
            std::abort();
        }
        m_registry = std::move(opened.registry);
        m_store = std::make_unique<registry::RegistryStore>(*m_registry);
    }
    DeviceRegistry& Registry() { return *m_registry; }
    const registry::RegistryStore& Store() const { return *m_store; }

  private:
    std::string m_path;
    std::unique_ptr<DeviceRegistry> m_registry;
    std::unique_ptr<registry::RegistryStore> m_store;
};

// Times the rename of HKLM\`from` to `to`; the renamed key is deleted afterwards, untimed.
double TimeRename(benchmark::State& state, Device& device, std::u16string_view from,
                  std::u16string_view to) {
    registry::KeyRenameResult result;
    const double seconds = SecondsOf([&] {
        result = registry::RenameKey(device.Store(), {kMachine, u""}, from, to);
    });
    if (result.outcome != registry::KeyRenameOutcome::Renamed ||
        device.Registry().DeleteKey(HKLM, to) != platform::ERROR_SUCCESS) {
        state.SkipWithError("the rename failed");
    }
    return seconds;
}

// The rename's floor: the rows of HKLM\`from` and its subtree listed, copied (the top one under
// the name `to`) and the originals deleted, by bare SQLite in one transaction. The copies' ids
// are the originals' moved just past every id in use, so ids stay dense and parents stay below
// their children.
class BareRowRename {
  public:
    explicit BareRowRename(sqlite3* db) : m_db(db) {
        Exec(m_db, "CREATE TEMP TABLE moving(id INTEGER PRIMARY KEY)");
        const char* const sql[kStatements] = {
            "DELETE FROM moving",
            "INSERT INTO moving WITH RECURSIVE sub(id) AS (SELECT id FROM keys WHERE parent = ?1"
            " AND name = CAST(?2 AS BLOB) UNION ALL SELECT k.id FROM keys k JOIN sub ON"
            " k.parent = sub.id) SELECT id FROM sub",
            // Values first: the offset, read from the keys, is the same for both copies.
            "INSERT INTO vals(key, seq, name, type, data) SELECT v.key + o.offset, v.seq, v.name,"
            " v.type, v.data FROM vals v JOIN moving m ON v.key = m.id, (SELECT (SELECT max(id)"
            " FROM keys) + 1 - min(id) AS offset FROM moving) o",
            "INSERT INTO keys(id, parent, name, class) SELECT k.id + o.offset, CASE WHEN k.id ="
            " o.top THEN k.parent ELSE k.parent + o.offset END, CASE WHEN k.id = o.top THEN"
            " CAST(?3 AS BLOB) ELSE k.name END, k.class FROM keys k JOIN moving USING(id),"
            " (SELECT (SELECT max(id) FROM keys) + 1 - min(id) AS offset, min(id) AS top FROM"
            " moving) o",
            "DELETE FROM vals WHERE key IN (SELECT id FROM moving)",
            "DELETE FROM keys WHERE id IN (SELECT id FROM moving)",
        };
        for (int i = 0; i < kStatements; ++i) {
            if (sqlite3_prepare_v2(m_db, sql[i], -1, &m_statements[i], nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "engine bench: %s: %s\n", sql[i], sqlite3_errmsg(m_db));
                std::abort();
            }
        }
    }
    ~BareRowRename() {
        for (sqlite3_stmt* statement : m_statements) {
            sqlite3_finalize(statement);
        }
    }
    BareRowRename(const BareRowRename&) = delete;
    BareRowRename& operator=(const BareRowRename&) = delete;

    // Renames HKLM\`from` to `to`; returns the keys moved.
    std::int64_t Run(std::u16string_view from, std::u16string_view to) {
        Exec(m_db, "BEGIN IMMEDIATE");
        sqlite3_bind_int64(m_statements[kList], 1, kMachineRow);
        sqlite3_bind_blob(m_statements[kList], 2, from.data(),
                          static_cast<int>(from.size() * sizeof(char16_t)), SQLITE_STATIC);
        sqlite3_bind_blob(m_statements[kCopyKeys], 3, to.data(),
                          static_cast<int>(to.size() * sizeof(char16_t)), SQLITE_STATIC);
        std::int64_t moved = 0;
        for (int i = 0; i < kStatements; ++i) {
            if (sqlite3_step(m_statements[i]) != SQLITE_DONE) {
                std::fprintf(stderr, "engine bench: bare rename: %s\n", sqlite3_errmsg(m_db));
                std::abort();
            }
            if (i == kList) {
                moved = sqlite3_changes64(m_db);
            }
            sqlite3_reset(m_statements[i]);
        }
        Exec(m_db, "COMMIT");
        return moved;
    }

  private:
    static constexpr int kList = 1;
    static constexpr int kCopyKeys = 3;
    static constexpr int kStatements = 6;
    sqlite3* m_db;
    sqlite3_stmt* m_statements[kStatements] = {};
};

constexpr int kBranches = 100;  // 1 + 100 × (1 + 100) = 10,101 keys, each leaf with one value

void BM_RenameKey10101KeySubtree_vs_BareRowRename(benchmark::State& state) {
    const std::string path = WritableCopy("rename.db");
    Device device(path);
    sqlite3* bare = OpenBare(path);
    std::int64_t keys = 0;
    {
        BareRowRename floor(bare);
        RunPaired(
            state, PairedOptions{.bound = kRenameBound},
            [&] {
                MakeSubtree(device.Registry(), u"Moving", kBranches, kBranches);
                device.Reopen();
                return TimeRename(state, device, u"Moving", u"Moved");
            },
            [&] {
                MakeSubtree(device.Registry(), u"Moving", kBranches, kBranches);
                const double seconds = SecondsOf([&] { keys = floor.Run(u"Moving", u"Copied"); });
                // The engine reads the file afresh to see the floor's rows and deletes them.
                device.Reopen();
                if (device.Registry().DeleteKey(HKLM, u"Copied") != platform::ERROR_SUCCESS) {
                    state.SkipWithError("the floor's rename left no key to delete");
                }
                return seconds;
            });
    }
    state.counters["keys"] = static_cast<double>(keys);
    sqlite3_close(bare);
}

// 1 + 9 × (1 + 110) = 1,000 keys: a subtree a person may well rename. Informational: how long
// the window waits.
void BM_RenameKey1000KeySubtree(benchmark::State& state) {
    Device device(WritableCopy("rename-1000.db"));
    for (auto _ : state) {
        MakeSubtree(device.Registry(), u"Moving", 9, 110);
        device.Reopen();
        state.SetIterationTime(TimeRename(state, device, u"Moving", u"Moved"));
    }
    state.counters["keys"] = 1000;
}

BENCHMARK(BM_RenameKey10101KeySubtree_vs_BareRowRename)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_RenameKey1000KeySubtree)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace zubrel::bench
