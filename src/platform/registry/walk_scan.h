// One pass over every key and value row of a registry file, for a walk that tests every key
// name and value: the rows come in the order of their keys' ids, two scans side by side with no
// index seek per key, and none is kept in the key image. The pass checks what the walk's own
// reads would check (each row, names of one key that differ only in case, depth), so its marks
// are the whole truth: where anything would make the walk meet a damaged row, it gives none,
// and the walk visits every key as it always did.
//
// The way down from a root to the last key read is kept as a path, so that a key finds its
// parent, its depth and its brothers' names there. Keys made in the order a walk lists them
// (parents first, as an import or a generator makes them) always do; a key made later below an
// older one looks its parent's line up in the file, and after kOutOfOrderKeys of those the pass
// gives up.
//
// The whole pass runs inside one step of the value scan: the SQL function it calls for each
// value row (TakeValueRow) reads the key rows up to that row's key, then checks and tests the
// row. Handing every row back through a step of its own would cost about as much again as
// reading it.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/registry/registry_rows.h"
#include "platform/registry/registry_schema.h"
#include "platform/registry/sqlite_statement.h"
#include "platform/registry/stored_rows.h"
#include "platform/registry/walk_marks.h"
#include "platform/status.h"

namespace zubrel::platform::registry {

class WalkScan {
  public:
    // A key of up to so many values has their names compared with each other; beyond, their
    // hashes.
    static constexpr std::size_t kFewValues = 16;

    WalkScan(sqlite3* db, RegistryRows& rows) : m_db(db), m_rows(rows) {}
    WalkScan(const WalkScan&) = delete;
    WalkScan& operator=(const WalkScan&) = delete;

    Status Prepare();
    void Finalize();

    // Inside a read transaction. ERROR_SUCCESS with `marks` filled; ERROR_MORE_DATA when more
    // than `limit` keys would be marked; ERROR_BADDB when a row, or the shape of the tree, is not
    // as the engine keeps it; a storage failure as it comes. `marks` is empty after a failure.
    Status Run(const WalkTests& tests, std::size_t limit, WalkMarks* marks);

  private:
    // A key on the path, with what is known of its children's names (folded hashes).
    struct Entry {
        enum class Children {
            Tracked,   // every child so far came while the key was on the path: all are here
            Complete,  // read from the file, every child there is: nothing to add
            Unknown,   // on the path by a look-up: its children are not known yet
        };
        std::int64_t id = 0;
        std::uint32_t depth = 0;
        bool marked = false;  // in the marks' leads already
        Children children = Children::Tracked;
        std::vector<std::uint64_t> childNames;
    };

    struct Pass;
    Status Fail(int resultCode);
    Status Scan(Pass& pass);
    // Makes the key whose parent is `parent` find it on the path, the path cut or rebuilt to end
    // there, its children's names known.
    Status ParentOf(Pass& pass, std::int64_t parent, Entry** entry);
    // Rebuilds the path as the way down to `parent`, looked up in the file.
    Status LookUpPath(std::int64_t parent);
    // The names of every child of `entry`, read from the file and checked against each other.
    Status ReadChildNames(Entry& entry);
    // Takes the last key off the path, its children's names checked against each other.
    Status Pop();
    // Marks the key at the end of the path and every key above it.
    Status MarkPath(Pass& pass);
    // Reads the key rows up to the first whose id is at least `key` (every one, for
    // kPastLastKey), each its values' key in turn.
    Status ReadKeysTo(Pass& pass, std::int64_t key);
    // Checks the key row the key scan stands on and puts it on the path, marked if its name
    // passed the test.
    Status TakeKey(Pass& pass);
    // The SQL function of the value scan, given the row's key, seq, name, type and data. It sets
    // no result (NULL), which passes over the row, unless something failed: then 1, which ends
    // the step at this row.
    static void TakeValueRow(sqlite3_context* context, int count, sqlite3_value** columns) noexcept;
    // Checks and tests one value row of the last key read.
    Status TakeValue(Pass& pass, std::span<const std::uint8_t> name, const ValueRow& row);
    // The values of the last key read are over: their names are checked against each other.
    Status EndValues();
    void ForgetValues();
    // Reads a value's name into m_valueName, checked; false when it is damaged or names a value
    // of the key read before it, but for case (equal hashes of a key of many values count as
    // equal names).
    bool ReadValueName(std::span<const std::uint8_t> bytes);

    // Reads a stored name into m_nameUnits, checked; Name() is the last one read.
    bool ReadName(std::span<const std::uint8_t> bytes, bool keyName = true) {
        return registry::ReadName(bytes, keyName, m_nameUnits.data(), &m_nameLength);
    }
    std::u16string_view Name() const { return {m_nameUnits.data(), m_nameLength}; }

    sqlite3* m_db;
    RegistryRows& m_rows;
    SqliteStatement m_keys;
    SqliteStatement m_values;
    SqliteStatement m_children;
    std::vector<Entry> m_path;  // entries past m_depth keep their memory for the next key
    std::size_t m_depth = 0;    // entries in use below the root
    Entry m_roots[kRootNodes];
    std::vector<char16_t> m_nameUnits = std::vector<char16_t>(kEngineMaxNameUnits);
    std::size_t m_nameLength = 0;
    std::u16string m_keyClass;
    // The names of the key's values read so far: the first few whole, one after another with
    // where each ends; then the folded hashes of all of them.
    std::unique_ptr<char16_t[]> m_fewNames =
        std::make_unique_for_overwrite<char16_t[]>(kFewValues * kEngineMaxNameUnits);
    std::size_t m_fewNamesEnd = 0;
    std::array<std::size_t, kFewValues> m_fewNameEnds{};
    std::size_t m_fewNameCount = 0;
    std::uint64_t m_fewNameLengths = 0;  // a bit for each length among them (63: any longer)
    std::vector<std::uint64_t> m_valueNames;
    std::u16string_view m_valueName;  // of the row being read
    std::vector<std::int64_t> m_chain;
    // The pass under way, for the value scan's function; whether the key read last has
    // values, and whether one of them passed a test.
    Pass* m_pass = nullptr;
    bool m_keyHasValues = false;
    bool m_valuePassed = false;
};

}  // namespace zubrel::platform::registry
