// The new rows of a write transaction, written kGroupRows to a statement.
#include "platform/registry/waiting_rows.h"

#include <algorithm>
#include <limits>

#include "platform/registry/registry_schema.h"
#include "platform/registry/sqlite_status.h"

namespace zubrel::platform::registry {

namespace {

// "INSERT INTO table(columns) VALUES(?, ...), ..." for `rows` rows of `columns` parameters.
std::string InsertOf(const char* table, std::size_t columns, std::size_t rows) {
    // Builds one group and repeats it: 4 columns and 2 rows end in `VALUES(?, ?, ?, ?), (?, ?, ?,
    // ?)`. Both counts must be at least 1, since the first parameter and the first row are written
    // without a test.
    std::string row = "(?";
    for (std::size_t i = 1; i < columns; ++i) {
        row += ", ?";
    }
    row += ')';
    std::string sql = std::string("INSERT INTO ") + table + " VALUES" + row;
    for (std::size_t i = 1; i < rows; ++i) {
        sql += ", " + row;
    }
    return sql;
}

// These must match the column lists in Prepare and the number of binds in BindKey and BindValue,
// because WriteRows uses them to find where each row's parameters start.
constexpr int kKeyColumns = 4;
constexpr int kValueColumns = 5;

}  // namespace

Status WaitingRows::Prepare() {
    for (std::size_t i = 0; i < kGroupSizes; ++i) {
        // Each size is half the one before. The last has to come out at one row: AddValue uses
        // that statement for a single row, and WriteRows needs it to use up any remainder.
        const std::size_t rows = kGroupRows >> i;
        int rc = m_insertKeys[i].Prepare(
            m_db, InsertOf("keys(id, parent, name, class)", kKeyColumns, rows));
        if (rc == SQLITE_OK) {
            rc = m_insertValues[i].Prepare(
                m_db, InsertOf("vals(key, seq, name, type, data)", kValueColumns, rows));
        }
        if (rc != SQLITE_OK) {
            return Fail(rc);
        }
    }
    // Without AUTOINCREMENT's counter (a file made by another program) ids follow the largest.
    if (m_lastKeyId.Prepare(m_db,
                            "SELECT max(ifnull((SELECT seq FROM sqlite_sequence WHERE name ="
                            " 'keys'), 0), ifnull((SELECT max(id) FROM keys), 0))") == SQLITE_OK) {
        return ERROR_SUCCESS;
    }
    // Preparing the query above fails when the file has no sqlite_sequence table. In an empty
    // table max(id) is NULL, which ifnull turns into 0, so the first id is 1.
    const int rc = m_lastKeyId.Prepare(m_db, "SELECT ifnull(max(id), 0) FROM keys");
    return rc == SQLITE_OK ? ERROR_SUCCESS : Fail(rc);
}

void WaitingRows::Finalize() {
    m_lastKeyId.Finalize();
    for (std::size_t i = 0; i < kGroupSizes; ++i) {
        m_insertKeys[i].Finalize();
        m_insertValues[i].Finalize();
    }
}

Status WaitingRows::Fail(int resultCode) {
    return FailureStatus(m_db, resultCode);
}

// Forgets the waiting rows and keeps the failure, which AddKey, AddValue and Write then return
// until Drop clears it.
Status WaitingRows::WriteFailed(int resultCode) {
    m_keyCount = 0;
    m_valueCount = 0;
    m_valueBytes = 0;
    m_failure = Fail(resultCode);
    return m_failure;
}

// Ids are handed out here rather than by SQLite, so a caller can add subkeys and values under a
// key whose row is still waiting. `id` is set only on success.
Status WaitingRows::AddKey(std::int64_t parent, std::u16string_view name,
                           std::u16string_view keyClass, std::int64_t* id) {
    if (m_failure != ERROR_SUCCESS) {
        return m_failure;
    }
    // Zero means the file has not been asked since the last Drop. The first key asks it and later
    // ones count on in memory: a last id of 4 gives 5, then 6.
    if (m_nextKeyId == 0) {
        const int rc = m_lastKeyId.Step();
        const std::int64_t last = rc == SQLITE_ROW ? m_lastKeyId.ColumnInt(0) : 0;
        // The column is read before this, since its value is gone once the statement is reset.
        m_lastKeyId.Reset();
        if (rc != SQLITE_ROW) {
            return Fail(rc);
        }
        m_nextKeyId = last + 1;
    }
    // As AUTOINCREMENT does when no id is left.
    if (m_nextKeyId == std::numeric_limits<std::int64_t>::max()) {
        return Fail(SQLITE_FULL);
    }
    // Writing the full group sets the count back to 0, which frees a slot for the new row.
    if (m_keyCount == kGroupRows) {
        const Status status = WriteKeys();
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    KeyRow& row = m_keys[m_keyCount++];
    row.id = m_nextKeyId++;
    row.parent = parent;
    // Slots keep their strings after a write, so assign can reuse the memory they already have.
    row.name.assign(name);
    row.keyClass.assign(keyClass);
    *id = row.id;
    return ERROR_SUCCESS;
}

Status WaitingRows::AddValue(std::int64_t key, std::uint32_t seq, std::u16string_view name,
                             std::uint32_t type, std::span<const std::uint8_t> data) {
    if (m_failure != ERROR_SUCCESS) {
        return m_failure;
    }
    const std::size_t bytes = UnitByteCount(name) + data.size();
    // A group is written when either its rows or its bytes run out, before the new row is added.
    if (m_valueCount == kGroupRows || m_valueBytes + bytes > kWaitingBytes) {
        const Status status = WriteValues();
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    // A row above the byte limit on its own is written straight from the caller's memory without a
    // copy. The test above has already written the waiting values. Its key's row may still be
    // waiting, which the schema allows because vals declares no foreign key.
    if (bytes > kWaitingBytes) {
        SqliteStatement& single = m_insertValues[kGroupSizes - 1];
        BindValue(single, 1, key, seq, name, type, data);
        const int rc = single.Run();
        return rc == SQLITE_DONE ? ERROR_SUCCESS : WriteFailed(rc);
    }
    ValueRow& row = m_values[m_valueCount++];
    row.key = key;
    row.seq = seq;
    row.type = type;
    row.name.assign(name);
    row.data.assign(data.begin(), data.end());
    m_valueBytes += bytes;
    return ERROR_SUCCESS;
}

// Both ends of the range count. Only the first `m_valueCount` slots are searched, as those after
// them may hold rows already written.
bool WaitingRows::HoldsValuesOf(std::int64_t first, std::int64_t last) const {
    return std::any_of(m_values.begin(),
                       m_values.begin() + static_cast<std::ptrdiff_t>(m_valueCount),
                       [&](const ValueRow& row) { return row.key >= first && row.key <= last; });
}

Status WaitingRows::Write() {
    // With nothing waiting and no failure this returns ERROR_SUCCESS, the value `m_failure` then
    // has.
    if (m_failure != ERROR_SUCCESS || Empty()) {
        return m_failure;
    }
    const Status status = WriteKeys();
    return status == ERROR_SUCCESS ? WriteValues() : status;
}

void WaitingRows::Drop() {
    m_keyCount = 0;
    m_valueCount = 0;
    m_valueBytes = 0;
    // Makes the next AddKey ask the file again, since after a rollback the ids counted here may
    // never have been stored.
    m_nextKeyId = 0;
    m_failure = ERROR_SUCCESS;
}

void WaitingRows::BindKey(SqliteStatement& statement, int first, const KeyRow& row) {
    statement.BindInt(first, row.id);
    statement.BindInt(first + 1, row.parent);
    statement.BindBlob(first + 2, UnitBytes(row.name), UnitByteCount(row.name));
    statement.BindBlob(first + 3, UnitBytes(row.keyClass), UnitByteCount(row.keyClass));
}

void WaitingRows::BindValue(SqliteStatement& statement, int first, std::int64_t key,
                            std::uint32_t seq, std::u16string_view name, std::uint32_t type,
                            std::span<const std::uint8_t> data) {
    statement.BindInt(first, key);
    statement.BindInt(first + 1, seq);
    statement.BindBlob(first + 2, UnitBytes(name), UnitByteCount(name));
    statement.BindInt(first + 3, type);
    statement.BindBlob(first + 4, data);
}

// Uses the largest statement as often as it fits, then the next size down. With sizes 8, 4, 2 and
// 1, 13 rows would go out as 8, 4 and 1. `count` is a copy, so WriteFailed may clear the member it
// came from.
template <typename Bind>
Status WaitingRows::WriteRows(std::array<SqliteStatement, kGroupSizes>& inserts, std::size_t count,
                              int columns, Bind&& bind) {
    std::size_t done = 0;
    for (std::size_t i = 0; i < kGroupSizes; ++i) {
        const std::size_t rows = kGroupRows >> i;
        for (; count - done >= rows; done += rows) {
            for (std::size_t row = 0; row < rows; ++row) {
                // SQLite numbers parameters from 1, so with 5 columns the third row of a statement
                // starts at 2 * 5 + 1 = 11.
                bind(inserts[i], static_cast<int>(row) * columns + 1, done + row);
            }
            // The blobs are bound without a copy, so the rows must not change before this returns;
            // Run then clears the bindings, and the slots can be reused.
            const int rc = inserts[i].Run();
            if (rc != SQLITE_DONE) {
                return WriteFailed(rc);
            }
        }
    }
    return ERROR_SUCCESS;
}

Status WaitingRows::WriteKeys() {
    const Status status = WriteRows(m_insertKeys, m_keyCount, kKeyColumns,
                                    [&](SqliteStatement& insert, int first, std::size_t row) {
                                        BindKey(insert, first, m_keys[row]);
                                    });
    m_keyCount = 0;
    return status;
}

Status WaitingRows::WriteValues() {
    const Status status = WriteRows(m_insertValues, m_valueCount, kValueColumns,
                                    [&](SqliteStatement& insert, int first, std::size_t row) {
                                        const ValueRow& value = m_values[row];
                                        BindValue(insert, first, value.key, value.seq, value.name,
                                                  value.type, value.data);
                                    });
    m_valueCount = 0;
    // Cleared together with the count; a leftover sum would make AddValue write later groups too
    // early.
    m_valueBytes = 0;
    return status;
}

}  // namespace zubrel::platform::registry
