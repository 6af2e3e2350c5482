// The import benchmark's baseline: bare SQLite writing the rows an import writes. Reads every
// row of SOURCE (a registry file an import made), then creates DESTINATION with SOURCE's schema
// (its tables of keys and values and every index on them) and the engine's settings (WAL,
// synchronous FULL) and inserts the rows in one transaction. Not a benchmark itself: it lives
// outside the bench folder, where bench/run runs everything.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One cell held in memory, so it outlives the statement and connection it was read from. `type`
// decides which member counts: `number` for SQLITE_INTEGER, `bytes` for any other type.
struct Column {
    int type = SQLITE_NULL;
    sqlite3_int64 number = 0;
    std::string bytes;
};

// SQLITE_DONE and SQLITE_ROW pass as well as SQLITE_OK, so one check serves prepare, exec and
// step. The message is the connection's latest error, so call this before anything else uses `db`.
bool Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "import_baseline: %s: %s\n", what, sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Every row of `table`, in the order of its key.
bool ReadRows(sqlite3* db, const std::string& table, std::vector<std::vector<Column>>& rows) {
    sqlite3_stmt* select = nullptr;
    // A table name can't be a bound parameter, hence the concatenation; main passes only the
    // literals "keys" and "vals".
    if (!Check(db, sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &select, nullptr),
               "select")) {
        return false;
    }
    const int columns = sqlite3_column_count(select);
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        std::vector<Column>& row = rows.emplace_back(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            Column& column = row[static_cast<std::size_t>(i)];
            // The type is read before the value, because SQLite leaves it undefined once a column
            // access has converted the value.
            column.type = sqlite3_column_type(select, i);
            if (column.type == SQLITE_INTEGER) {
                column.number = sqlite3_column_int64(select, i);
            } else {
                // SQLite returns null for a zero-length blob, so "" stands in with length 0. The
                // bytes are copied because the pointer lasts only until the next step.
                const auto* data = static_cast<const char*>(sqlite3_column_blob(select, i));
                column.bytes.assign(data != nullptr ? data : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(select, i)));
            }
        }
    }
    sqlite3_finalize(select);
    // `rc` still holds the step that ended the loop: SQLITE_DONE after the last row, otherwise an
    // error that makes the read fail.
    return Check(db, rc, "select");
}

bool InsertRows(sqlite3* db, const std::string& table,
                const std::vector<std::vector<Column>>& rows) {
    // The column count comes from the first row, so an empty table has to leave here.
    if (rows.empty()) {
        return true;
    }
    const int columns = static_cast<int>(rows.front().size());
    // The first placeholder is already in the text and the loop adds the others: three columns
    // give VALUES(?,?,?).
    std::string sql = "INSERT INTO " + table + " VALUES(?";
    for (int i = 1; i < columns; ++i) {
        sql += ",?";
    }
    sql += ")";
    sqlite3_stmt* insert = nullptr;
    if (!Check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), "insert")) {
        return false;
    }
    for (const std::vector<Column>& row : rows) {
        for (int i = 0; i < columns; ++i) {
            const Column& column = row[static_cast<std::size_t>(i)];
            if (column.type == SQLITE_INTEGER) {
                sqlite3_bind_int64(insert, i + 1, column.number);
            } else {
                // Parameters count from 1, columns from 0. SQLITE_STATIC makes SQLite use the
                // row's own buffer without copying, which holds because `rows` stays unchanged
                // until the statement is finalized.
                sqlite3_bind_blob(insert, i + 1, column.bytes.data(),
                                  static_cast<int>(column.bytes.size()), SQLITE_STATIC);
            }
        }
        if (!Check(db, sqlite3_step(insert), "insert")) {
            sqlite3_finalize(insert);
            return false;
        }
        // A stepped statement refuses new bindings until it is reset. Old bindings survive the
        // reset, but the next row replaces every one.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_baseline SOURCE DESTINATION\n");
        return 2;
    }
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(argv[1], &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "import_baseline: cannot open %s\n", argv[1]);
        return 1;
    }
    // Every table and index the file was made with, tables first, as they were written.
    std::vector<std::string> schema;
    bool hasKeys = false;
    bool hasValues = false;
    {
        sqlite3_stmt* select = nullptr;
        // Indexes SQLite creates itself have null sql and come back with their table's statement.
        // `type = 'index'` sorts as 0 for tables and 1 for indexes. If the prepare fails, `select`
        // stays null, the loop reads nothing and both flags stay false, which ends in the error
        // below.
        sqlite3_prepare_v2(source,
                           "SELECT type, name, sql FROM sqlite_master WHERE sql IS NOT NULL AND "
                           "name NOT LIKE 'sqlite_%' AND type IN ('table', 'index') "
                           "ORDER BY type = 'index', rowid",
                           -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
            hasKeys = hasKeys || (type == "table" && name == "keys");
            hasValues = hasValues || (type == "table" && name == "vals");
            if (type == "table" && name != "keys" && name != "vals") {
                continue;  // only the rows of keys and vals are copied
            }
            schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
        }
        sqlite3_finalize(select);
    }
    std::vector<std::vector<Column>> keys;
    std::vector<std::vector<Column>> values;
    if (!hasKeys || !hasValues || !ReadRows(source, "keys", keys) ||
        !ReadRows(source, "vals", values)) {
        std::fprintf(stderr, "import_baseline: %s is not a registry file\n", argv[1]);
        return 1;
    }
    // All rows are in memory by now, so the inserts never wait on reading the source.
    sqlite3_close(source);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "import_baseline: cannot create %s\n", argv[2]);
        return 1;
    }
    // Both settings must come before BEGIN: SQLite can't switch to WAL or change synchronous
    // inside a transaction.
    bool ok = Check(db,
                    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;",
                                 nullptr, nullptr, nullptr),
                    "settings");
    // After the first failure `ok` short-circuits everything that follows, so only that error is
    // printed.
    for (const std::string& create : schema) {
        ok = ok && Check(db, sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), "schema");
    }
    ok = ok && Check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin") &&
         InsertRows(db, "keys", keys) && InsertRows(db, "vals", values) &&
         Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    // If an insert failed, COMMIT was skipped and closing rolls the open transaction back, leaving
    // the tables created but empty.
    sqlite3_close(db);
    return ok ? 0 : 1;
}
