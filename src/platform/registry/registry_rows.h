// Reading and writing the rows of a registry file, on the file's connection, inside the
// transactions the file begins and ends.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"
#include "platform/registry/key_image.h"
#include "platform/registry/sqlite_statement.h"
#include "platform/registry/waiting_rows.h"
#include "platform/status.h"

namespace zubrel::platform::registry {

class RegistryRows {
  public:
    explicit RegistryRows(sqlite3* db);
    RegistryRows(const RegistryRows&) = delete;
    RegistryRows& operator=(const RegistryRows&) = delete;

    // The statements, made once the file is connected and let go before it closes.
    Status Prepare();
    void Finalize();
    // Told by the file: a transaction ends or begins, and whether it is a read transaction, in
    // which no row changes under the value scans.
    void TransactionEnds();
    // Writes the new rows that wait (see WaitingRows); the file's commit begins with it.
    Status WriteWaiting() { return m_waiting.Write(); }
    void SetReading(bool reading) { m_reading = reading; }
    // Whether levels can be read one index range at a time; Load finds out.
    bool HasParentIndex() const { return m_parentIndex; }
    void SetParentIndex() { m_parentIndex = true; }
    // The largest key id the last Load saw: at least as many as the file's keys.
    std::int64_t LastKeyId() const { return m_lastKeyId; }

    // Fills `tree` with the file's roots, checking the file's header, the roots and the ends of
    // the values; keys below are read a level at a time by LoadLevels. With `whole`, or from a
    // file without the index on parents, every key is read now, checking every row. Values stay
    // in the file until LoadValues reads them. Inside a transaction.
    Status Load(KeyImage& tree, std::string* message, bool whole = false);
    // Reads the children of every child of `node` (of every root when `node` is kNoItem) whose
    // children are not in `tree` yet, so that a list of keys can tell which have subkeys without
    // a read per key. With `readAhead`, keys further below whose ids lie among those children's
    // come along, up to a bound, as a subtree made in one go numbers them: a walk then finds
    // them read.
    // ERROR_BADDB for a damaged row, with nothing added and `why` (when given) saying what is
    // wrong. `levels` (when given) receives as many levels as reads of one level at a time would
    // have taken. With `around`, a child of `node`, only the run of children around it that lack
    // theirs is read (in the order of their ids): a walk that comes back to a level after the
    // image was let go reads no sibling it has passed. Inside a transaction of the snapshot
    // `tree` was loaded from.
    Status LoadLevels(KeyImage& tree, std::uint32_t node, std::string* why = nullptr,
                      std::uint32_t* levels = nullptr, std::uint32_t around = kNoItem,
                      bool readAhead = false);
    // Reads the children of `node` alone; otherwise as LoadLevels.
    Status LoadChildren(KeyImage& tree, std::uint32_t node);
    // Reads every key below `node` that is not in `tree` yet; otherwise as LoadLevels.
    Status LoadSubtree(KeyImage& tree, std::uint32_t node);
    // The ids from the key `id` up to its root, or none when there is no such key.
    Status FindAncestors(std::int64_t id, std::vector<std::int64_t>* chain);
    // Reads the values of `node` into `tree`, checking every row (ERROR_BADDB for a damaged
    // one, with nothing added). Inside a transaction of the snapshot `tree` was loaded from.
    // With `budget`, the bytes of names and data the values may take: when they take more,
    // nothing is added and the budget drops to 0; otherwise it shrinks by what they took.
    Status LoadValues(KeyImage& tree, std::uint32_t node, std::size_t* budget = nullptr);
    // Reads in one statement the values of the keys of `tree` whose ids follow that of `node`,
    // up to `keys` ids past it, that it holds without their values, as long as they take no
    // more than `budget` bytes: a copy walks a subtree made in one go in the order of its ids.
    // A row that cannot be read ends it without a word, its key left to be read alone when
    // used. A failure comes back only from writing the rows that wait (WriteWaiting).
    Status LoadValuesAfter(KeyImage& tree, std::uint32_t node, std::int64_t keys,
                           std::size_t budget);
    // Hands the values of `node`, whose values `tree` does not hold, to `visit` newest first,
    // straight from the file, checking every row as LoadValues does; none is kept in `tree`
    // unless two names might differ only in case, which LoadValues then settles. Inside a
    // transaction of the snapshot `tree` was loaded from; not reentrant. In a read transaction
    // a walk that visits keys from higher ids to lower (as a tree the loader filled lists
    // them) reads the rows in one scan instead of looking up each key.
    Status VisitValues(KeyImage& tree, std::uint32_t node, const ValueVisitor& visit);

    // New rows wait to be written in groups; a failure may come back from a later call on the
    // rows, or from the commit, and spoils the transaction just the same.
    Status InsertKey(std::int64_t parent, std::u16string_view name, std::u16string_view keyClass,
                     std::int64_t* id);
    Status InsertValue(std::int64_t key, std::uint32_t seq, std::u16string_view name,
                       std::uint32_t type, std::span<const std::uint8_t> data);
    Status UpdateValue(std::int64_t key, std::uint32_t seq, std::uint32_t type,
                       std::span<const std::uint8_t> data);
    Status DeleteValue(std::int64_t key, std::uint32_t seq);
    // Deletes the rows of the keys `first` to `last` (ids, both included) and, when
    // `withValues`, their values' rows. A subtree made in one go has consecutive ids, so it
    // goes in one range instead of a statement per key.
    Status DeleteKeys(std::int64_t first, std::int64_t last, bool withValues);

  private:
    Status Fail(int resultCode);
    // Adds the keys `query` gives, grouped by parent, below parents whose children are not in
    // `tree` yet; all or nothing.
    Status AddLevelRows(KeyImage& tree, SqliteStatement& query, std::string* why);
    // The checks of a whole load on the key row `query` stands on, then the key added below
    // `parentNode`; false for a damaged row, with `why` (when given) saying what is wrong.
    bool AddCheckedKey(KeyImage& tree, const SqliteStatement& query, std::int64_t id,
                       std::int64_t parent, std::uint32_t parentNode, std::string* why);
    // Fills, from one range of the index on parents, every key of `tree` whose id lies in
    // [first, last] and whose children it lacks, as far as `rows` rows go (a parent's rows are
    // read whole); `*covered` receives the last id so settled. Damage adds nothing.
    Status AddParentRange(KeyImage& tree, std::int64_t first, std::int64_t last, int rows,
                          std::int64_t* covered);
    // The two ways VisitValues reads the rows of the key `id`.
    Status VisitLookedUp(std::int64_t id, const ValueVisitor& visit);
    Status VisitScanned(std::int64_t id, const ValueVisitor& visit);

    sqlite3* m_db;
    bool m_parentIndex = false;
    std::int64_t m_lastKeyId = 0;
    SqliteStatement m_selectValues;
    SqliteStatement m_selectLevels;
    SqliteStatement m_selectParentRange;
    SqliteStatement m_selectChildren;
    SqliteStatement m_selectSubtree;
    SqliteStatement m_selectAncestors;
    SqliteStatement m_selectValuesNewest;
    SqliteStatement m_selectValuesAfter;
    SqliteStatement m_updateValue;
    SqliteStatement m_deleteValue;
    SqliteStatement m_deleteKeysValues;
    SqliteStatement m_deleteKeys;
    WaitingRows m_waiting;
    // A key row's class on its way to the image, reused from row to row.
    std::u16string m_keyClass;
    bool m_reading = false;  // in a read transaction: no row changes under the scans
    // Rows of keys from ?1 down, each key's newest first, kept going from one visit to the next
    // while a read transaction's walk asks for the key a scan stands on. There are two: a walk
    // down a tree whose keys were made parent first jumps up into a key's children and comes
    // back down to the rows after the key, where the other scan waits.
    struct ValueScan {
        SqliteStatement rows;
        bool running = false;
        // Stands on a row of the key `at` (0 at the end); the keys between it and `above`, the
        // key last visited through it, have no values.
        std::int64_t at = 0;
        std::int64_t above = 0;
        void End();
    };
    ValueScan m_scans[2];
    std::size_t m_lastScan = 0;  // the one that served the last visit
    // The name of the row being visited, room for the longest; read in place, never resized.
    std::unique_ptr<char16_t[]> m_valueName =
        std::make_unique_for_overwrite<char16_t[]>(kEngineMaxNameUnits);
    std::vector<std::uint64_t> m_visitedHashes;  // folded names of the key being visited

    // A key row's name on its way to the image: read here, copied once into the image's text.
    std::unique_ptr<char16_t[]> m_keyName =
        std::make_unique_for_overwrite<char16_t[]>(kEngineMaxNameUnits);
};

}  // namespace zubrel::platform::registry
