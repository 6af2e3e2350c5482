// New key and value rows of a write transaction, held back and written a group at a time.
//
// A copy or an import makes keys and values one after another, and one statement a row costs
// far more than the row. So the rows wait here and go up to kGroupRows to a statement. The file
// never answers around them: RegistryRows writes them (Write) before anything reads or changes
// rows they might touch, and before the commit. Invariants:
// - Rows wait only inside a write transaction; Drop forgets them when it ends, whichever way.
// - The key ids given out grow by one from what the file has ever used (its largest id or the
//   highest the table's AUTOINCREMENT counter recorded), as SQLite would have given them, and
//   are read again in every transaction.
// - A failed write leaves nothing waiting, and every later call fails the same way until the
//   transaction ends: the commit fails even where a caller let the first failure pass.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/sqlite_statement.h"
#include "platform/status.h"

namespace zubrel::platform::registry {

class WaitingRows {
  public:
    explicit WaitingRows(sqlite3* db) : m_db(db) {}
    WaitingRows(const WaitingRows&) = delete;
    WaitingRows& operator=(const WaitingRows&) = delete;

    Status Prepare();
    void Finalize();

    // A key row to write; `id` receives the id it will have.
    Status AddKey(std::int64_t parent, std::u16string_view name, std::u16string_view keyClass,
                  std::int64_t* id);
    // A value row to write. A big one is written at once, with every row waiting before it.
    Status AddValue(std::int64_t key, std::uint32_t seq, std::u16string_view name,
                    std::uint32_t type, std::span<const std::uint8_t> data);
    bool Empty() const { return m_keyCount == 0 && m_valueCount == 0; }
    // Whether a value row of a key from `first` to `last` (ids, both included) waits.
    bool HoldsValuesOf(std::int64_t first, std::int64_t last) const;
    // Writes every waiting row.
    Status Write();
    // The transaction ends: the waiting rows, the ids counted and a failure are forgotten.
    void Drop();

  private:
    static constexpr std::size_t kGroupRows = 32;
    // Statements for 32, 16, ..., 1 rows: what waits goes in at most that many statements.
    static constexpr std::size_t kGroupSizes = 6;
    static_assert(kGroupRows == std::size_t{1} << (kGroupSizes - 1));
    // Values waiting hold no more data than this, so that the memory held stays small.
    static constexpr std::size_t kWaitingBytes = 64 * 1024;

    struct KeyRow {
        std::int64_t id = 0;
        std::int64_t parent = 0;
        std::u16string name;
        std::u16string keyClass;
    };
    struct ValueRow {
        std::int64_t key = 0;
        std::uint32_t seq = 0;
        std::uint32_t type = 0;
        std::u16string name;
        std::vector<std::uint8_t> data;
    };

    Status Fail(int resultCode);
    // A write failed: nothing waits any more, and the failure stays.
    Status WriteFailed(int resultCode);
    // Writes the first `count` rows through `inserts`, the biggest groups first; `bind(insert,
    // first, row)` binds row `row` from parameter `first` on.
    template <typename Bind>
    Status WriteRows(std::array<SqliteStatement, kGroupSizes>& inserts, std::size_t count,
                     int columns, Bind&& bind);
    Status WriteKeys();
    Status WriteValues();
    // Bind a row from parameter `first` on.
    static void BindKey(SqliteStatement& statement, int first, const KeyRow& row);
    static void BindValue(SqliteStatement& statement, int first, std::int64_t key,
                          std::uint32_t seq, std::u16string_view name, std::uint32_t type,
                          std::span<const std::uint8_t> data);

    sqlite3* m_db;
    SqliteStatement m_lastKeyId;
    // [i] inserts kGroupRows >> i rows.
    std::array<SqliteStatement, kGroupSizes> m_insertKeys;
    std::array<SqliteStatement, kGroupSizes> m_insertValues;
    std::int64_t m_nextKeyId = 0;  // 0: not read yet in this transaction
    // Slots are reused, so their strings keep their memory from one group to the next (for the
    // data at most kWaitingBytes a slot).
    std::array<KeyRow, kGroupRows> m_keys;
    std::size_t m_keyCount = 0;
    std::array<ValueRow, kGroupRows> m_values;
    std::size_t m_valueCount = 0;
    std::size_t m_valueBytes = 0;
    Status m_failure = ERROR_SUCCESS;
};

}  // namespace zubrel::platform::registry
