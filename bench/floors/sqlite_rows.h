// What the floors share: opening a file with bare SQLite and stepping a query to its end.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <span>
#include <string_view>

namespace zubrel::bench::floors {

// Exit status of a floor that could not do its work.
inline constexpr int kFloorFailed = 2;

// One thread uses the connection, as in the engine: no mutex around every call.
inline sqlite3* OpenDatabase(const char* path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "floor: cannot open %s: %s\n", path, sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

inline bool Succeeded(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "floor: %s: %s\n", what, sqlite3_errmsg(db));
        return false;
    }
    return true;
}

inline std::string_view BlobColumn(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return {bytes != nullptr ? bytes : "",
            static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

// Calls `row(statement)` for every row `sql` gives; false when the query fails.
template <typename Row>
bool ForEachRow(sqlite3* db, const char* sql, Row&& row) {
    sqlite3_stmt* statement = nullptr;
    if (!Succeeded(db, sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), sql)) {
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        row(statement);
    }
    sqlite3_finalize(statement);
    return Succeeded(db, rc, sql);
}

}  // namespace zubrel::bench::floors
