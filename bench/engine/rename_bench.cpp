// Renaming a key of 10,101 keys against deleting it plus copying its rows with bare SQLite
// (bound 3: the rename does little more than that work), and the time a person waits for the
// rename of a 1,000-key subtree.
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

// The bare copy: the subtree's rows of keys and values copied by two statements in one
// transaction, as SQLite does it fastest. The keys to copy are listed in a temporary table first,
// untimed; the copy's ids are the originals' moved just past every id in use, so ids stay dense.
class BareCopy {
  public:
    explicit BareCopy(sqlite3* db) : m_db(db) {
        Exec(m_db, "CREATE TEMP TABLE moving(id INTEGER PRIMARY KEY)");
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO keys(id, parent, name, class) SELECT k.id + ?1, CASE WHEN"
                           " k.id = ?2 THEN k.parent ELSE k.parent + ?1 END, CASE WHEN k.id = ?2"
                           " THEN CAST(?3 AS BLOB) ELSE k.name END, k.class FROM keys k JOIN"
                           " moving USING(id)",
                           -1, &m_copyKeys, nullptr);
        sqlite3_prepare_v2(m_db,
                           "INSERT INTO vals(key, seq, name, type, data) SELECT v.key + ?1, v.seq,"
                           " v.name, v.type, v.data FROM vals v JOIN moving m ON v.key = m.id",
                           -1, &m_copyValues, nullptr);
        sqlite3_prepare_v2(m_db, "INSERT INTO moving VALUES(?)", -1, &m_list, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT max(id) FROM keys", -1, &m_maxId, nullptr);
    }
    ~BareCopy() {
        for (sqlite3_stmt* statement : {m_copyKeys, m_copyValues, m_list, m_maxId}) {
            sqlite3_finalize(statement);
        }
    }
    BareCopy(const BareCopy&) = delete;
    BareCopy& operator=(const BareCopy&) = delete;

    // Untimed: lists the keys `ids`, the top one first.
    void Prepare(const std::vector<std::int64_t>& ids) {
        Exec(m_db, "DELETE FROM moving");
        for (const std::int64_t id : ids) {
            sqlite3_bind_int64(m_list, 1, id);
            sqlite3_step(m_list);
            sqlite3_reset(m_list);
        }
        sqlite3_step(m_maxId);
        m_offset = sqlite3_column_int64(m_maxId, 0) + 1 - *std::min_element(ids.begin(), ids.end());
        sqlite3_reset(m_maxId);
        m_top = ids.front();
    }

    // Timed: the copy, its top key under the name `to`.
    void Run(std::u16string_view to) {
        Exec(m_db, "BEGIN IMMEDIATE");
        sqlite3_bind_int64(m_copyKeys, 1, m_offset);
        sqlite3_bind_int64(m_copyKeys, 2, m_top);
        sqlite3_bind_blob(m_copyKeys, 3, to.data(), static_cast<int>(to.size() * 2), SQLITE_STATIC);
        sqlite3_bind_int64(m_copyValues, 1, m_offset);
        for (sqlite3_stmt* statement : {m_copyKeys, m_copyValues}) {
            if (sqlite3_step(statement) != SQLITE_DONE) {
                std::fprintf(stderr, "engine bench: bare copy: %s\n", sqlite3_errmsg(m_db));
                std::abort();
            }
            sqlite3_reset(statement);
        }
        Exec(m_db, "COMMIT");
    }

  private:
    sqlite3* m_db;
    sqlite3_stmt* m_copyKeys = nullptr;
    sqlite3_stmt* m_copyValues = nullptr;
    sqlite3_stmt* m_list = nullptr;
    sqlite3_stmt* m_maxId = nullptr;
    std::int64_t m_offset = 0;
    std::int64_t m_top = 0;
};

constexpr int kBranches = 100;  // 1 + 100 × (1 + 100) = 10,101 keys, each leaf with one value

void BM_RenameKey10101KeySubtree_vs_DeleteKeyPlusBareRowCopy(benchmark::State& state) {
    const std::string path = WritableCopy("rename.db");
    Device device(path);
    sqlite3* bare = OpenBare(path);
    std::size_t keys = 0;
    {
        BareCopy copier(bare);
        RunPaired(
            state, PairedOptions{.bound = 3},
            [&] {
                MakeSubtree(device.Registry(), u"Moving", kBranches, kBranches);
                device.Reopen();
                return TimeRename(state, device, u"Moving", u"Moved");
            },
            [&] {
                MakeSubtree(device.Registry(), u"Moving", kBranches, kBranches);
                device.Reopen();
                const std::vector<std::int64_t> ids = SubtreeIds(bare, u"Moving");
                keys = ids.size();
                copier.Prepare(ids);
                const double copySeconds = SecondsOf([&] { copier.Run(u"Copied"); });
                // The engine takes in the bare rows here, untimed, before its delete is measured.
                device.Registry().RunSnapshot([] { return platform::ERROR_SUCCESS; });
                platform::Status status = platform::ERROR_SUCCESS;
                const double deleteSeconds =
                    SecondsOf([&] { status = device.Registry().DeleteKey(HKLM, u"Moving"); });
                if (status != platform::ERROR_SUCCESS ||
                    device.Registry().DeleteKey(HKLM, u"Copied") != platform::ERROR_SUCCESS) {
                    state.SkipWithError("the baseline's delete failed");
                }
                return copySeconds + deleteSeconds;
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

BENCHMARK(BM_RenameKey10101KeySubtree_vs_DeleteKeyPlusBareRowCopy)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_RenameKey1000KeySubtree)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

}  // namespace
}  // namespace zubrel::bench
