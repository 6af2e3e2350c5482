// The import benchmark's baseline: bare SQLite writing the rows an import writes. Reads every
// row of SOURCE (a registry file an import made), then creates DESTINATION with SOURCE's schema
// (tables and indexes) and the engine's settings (WAL, synchronous FULL) and inserts the rows in
// one transaction. Not a benchmark itself: it lives outside the bench folder, where bench/run runs
// everything.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Column {
    int type = SQLITE_NULL;
    sqlite3_int64 number = 0;
    std::string bytes;
};

bool Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "import_baseline: %s: %s\n", what, sqlite3_errmsg(db));
        return false;
    }
    return true;
}

// Every row of `table`, `columns` columns each, in the order of its key.
bool ReadRows(sqlite3* db, const std::string& table, int columns,
              std::vector<std::vector<Column>>& rows) {
    sqlite3_stmt* select = nullptr;
    if (!Check(db, sqlite3_prepare_v2(db, ("SELECT * FROM " + table).c_str(), -1, &select, nullptr),
               "select")) {
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        std::vector<Column>& row = rows.emplace_back(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            Column& column = row[static_cast<std::size_t>(i)];
            column.type = sqlite3_column_type(select, i);
            if (column.type == SQLITE_INTEGER) {
                column.number = sqlite3_column_int64(select, i);
            } else {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(select, i));
                column.bytes.assign(data != nullptr ? data : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(select, i)));
            }
        }
    }
    sqlite3_finalize(select);
    return Check(db, rc, "select");
}

bool InsertRows(sqlite3* db, const std::string& table, int columns,
                const std::vector<std::vector<Column>>& rows) {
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
                sqlite3_bind_blob(insert, i + 1, column.bytes.data(),
                                  static_cast<int>(column.bytes.size()), SQLITE_STATIC);
            }
        }
        if (!Check(db, sqlite3_step(insert), "insert")) {
            sqlite3_finalize(insert);
            return false;
        }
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
    // The two tables, then their indexes, which the inserts keep up as an import's do.
    std::vector<std::string> schema;
    int tables = 0;
    {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(source,
                           "SELECT sql, type = 'table' FROM sqlite_master WHERE tbl_name IN"
                           " ('keys', 'vals') AND type IN ('table', 'index') AND sql IS NOT NULL"
                           " ORDER BY type = 'index'",
                           -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
            tables += sqlite3_column_int(select, 1);
        }
        sqlite3_finalize(select);
    }
    std::vector<std::vector<Column>> keys;
    std::vector<std::vector<Column>> values;
    if (tables != 2 || !ReadRows(source, "keys", 4, keys) || !ReadRows(source, "vals", 5, values)) {
        std::fprintf(stderr, "import_baseline: %s is not a registry file\n", argv[1]);
        return 1;
    }
    sqlite3_close(source);

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[2], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "import_baseline: cannot create %s\n", argv[2]);
        return 1;
    }
    bool ok = Check(db,
                    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;",
                                 nullptr, nullptr, nullptr),
                    "settings");
    for (const std::string& create : schema) {
        ok = ok && Check(db, sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), "schema");
    }
    ok = ok && Check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin") &&
         InsertRows(db, "keys", 4, keys) && InsertRows(db, "vals", 5, values) &&
         Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    sqlite3_close(db);
    return ok ? 0 : 1;
}
