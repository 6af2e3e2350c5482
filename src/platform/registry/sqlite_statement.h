// A prepared SQLite statement that finalizes itself, with the few bind and column calls used.
#pragma once

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <span>
#include <string_view>

namespace zubrel::platform::registry {

class SqliteStatement {
  public:
    SqliteStatement() = default;
    ~SqliteStatement() { sqlite3_finalize(m_stmt); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void Finalize() {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }

    int Prepare(sqlite3* db, std::string_view sql) {
        Finalize();
        return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                                  SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
    }

    void BindInt(int index, std::int64_t value) { sqlite3_bind_int64(m_stmt, index, value); }
    void BindText(int index, std::string_view text) {
        sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    // The bytes must stay valid until the statement is reset.
    void BindBlob(int index, const void* bytes, std::size_t size) {
        // A zero-length blob, not NULL, for empty names and data.
        sqlite3_bind_blob64(m_stmt, index, size == 0 ? static_cast<const void*>("") : bytes, size,
                            SQLITE_STATIC);
    }
    void BindBlob(int index, std::span<const std::uint8_t> bytes) {
        BindBlob(index, bytes.data(), bytes.size());
    }

    // Both clear errno first, so that after a failure it holds the system's reason, if any.
    int Step() {
        errno = 0;
        return sqlite3_step(m_stmt);
    }
    // Runs the statement to its end and makes it ready for the next use.
    int Run() {
        errno = 0;
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return rc == SQLITE_ROW ? SQLITE_DONE : rc;
    }
    void Reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    std::int64_t ColumnInt(int column) const { return sqlite3_column_int64(m_stmt, column); }
    int ColumnType(int column) const { return sqlite3_column_type(m_stmt, column); }
    std::span<const std::uint8_t> ColumnBlob(int column) const {
        const void* bytes = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(bytes),
                                             bytes == nullptr ? 0 : static_cast<std::size_t>(size));
    }

    // The column's bytes when it holds a blob, read from one value; false for any other type.
    // Cheaper than ColumnType and ColumnBlob for a scan of many rows. The engine uses each
    // connection from one thread at a time, as the unguarded value asks.
    bool BlobColumn(int column, std::span<const std::uint8_t>* bytes) const {
        return BlobValue(sqlite3_column_value(m_stmt, column), bytes);
    }

    // The bytes of a value that holds a blob; false for any other type.
    static bool BlobValue(sqlite3_value* value, std::span<const std::uint8_t>* bytes) {
        if (sqlite3_value_type(value) != SQLITE_BLOB) {
            return false;
        }
        const void* data = sqlite3_value_blob(value);
        const int size = sqlite3_value_bytes(value);
        *bytes =
            std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data),
                                          data == nullptr ? 0 : static_cast<std::size_t>(size));
        return true;
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace zubrel::platform::registry
