// The import's floor: the same rows inserted from memory in one transaction, same settings.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "floors.h"
#include "sqlite_rows.h"

namespace zubrel::bench::floors {
namespace {

// Copies the key and value rows of one registry file into another and times only the writing.
// ReadImage loads the schema and all rows into a RowImage, whose rows point into one shared buffer
// through Spans. ImportFloor closes the source, creates the destination with its settings and
// schema, and only then starts the clock around InsertImage, the commit and the close. The image
// must be complete before the first insert, because bound blobs point straight into its buffer.
struct Span {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct KeyRow {
    sqlite3_int64 id = 0;
    sqlite3_int64 parent = 0;
    Span name;
    Span keyClass;
};

struct ValueRow {
    sqlite3_int64 key = 0;
    sqlite3_int64 seq = 0;
    Span name;
    sqlite3_int64 type = 0;
    Span data;
};

// Every row of a registry file, its texts and data packed in one buffer.
struct RowImage {
    // Rows refer to this buffer by offset, not by pointer, since each append may move it.
    std::string bytes;
    std::vector<KeyRow> keys;
    std::vector<ValueRow> values;

    Span Keep(std::string_view blob) {
        // The offset is the size before the append: with 10 bytes held, a blob of 4 gives {10, 4}.
        const Span kept{bytes.size(), blob.size()};
        bytes.append(blob);
        return kept;
    }
    void Bind(sqlite3_stmt* insert, int column, Span span) const {
        // SQLITE_STATIC makes SQLite use the buffer without a copy, so `bytes` must stay unchanged
        // while the binding is in use. An empty span still gives a non-null pointer, so it is
        // stored as an empty blob, not as NULL.
        sqlite3_bind_blob(insert, column, bytes.data() + span.offset, static_cast<int>(span.size),
                          SQLITE_STATIC);
    }
};

bool ReadImage(sqlite3* source, RowImage& image, std::vector<std::string>& schema) {
    // Indexes SQLite makes by itself have no SQL and come back with their table. `type = 'index'`
    // is 0 for tables and 1 for indexes, so every table is created before an index needs it.
    const bool schemaRead = ForEachRow(
        source,
        "SELECT sql FROM sqlite_master WHERE tbl_name IN ('keys', 'vals') AND sql IS NOT NULL"
        " ORDER BY type = 'index', rowid",
        [&](sqlite3_stmt* row) {
            schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
        });
    return schemaRead &&
           ForEachRow(source, "SELECT id, parent, name, class FROM keys",
                      [&](sqlite3_stmt* row) {
                          image.keys.push_back(
                              {sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1),
                               image.Keep(BlobColumn(row, 2)), image.Keep(BlobColumn(row, 3))});
                      }) &&
           ForEachRow(source, "SELECT key, seq, name, type, data FROM vals",
                      [&](sqlite3_stmt* row) {
                          image.values.push_back(
                              {sqlite3_column_int64(row, 0), sqlite3_column_int64(row, 1),
                               image.Keep(BlobColumn(row, 2)), sqlite3_column_int64(row, 3),
                               image.Keep(BlobColumn(row, 4))});
                      });
}

bool InsertImage(sqlite3* db, const RowImage& image) {
    // Both start null so that the finalizing below is harmless when a prepare fails or is skipped.
    sqlite3_stmt* insertKey = nullptr;
    sqlite3_stmt* insertValue = nullptr;
    bool ok =
        Succeeded(
            db,
            sqlite3_prepare_v2(db, "INSERT INTO keys(id, parent, name, class) VALUES(?,?,?,?)", -1,
                               &insertKey, nullptr),
            "insert key") &&
        Succeeded(
            db,
            sqlite3_prepare_v2(db, "INSERT INTO vals(key, seq, name, type, data) VALUES(?,?,?,?,?)",
                               -1, &insertValue, nullptr),
            "insert value");
    for (std::size_t i = 0; ok && i < image.keys.size(); ++i) {
        const KeyRow& key = image.keys[i];
        sqlite3_bind_int64(insertKey, 1, key.id);
        sqlite3_bind_int64(insertKey, 2, key.parent);
        image.Bind(insertKey, 3, key.name);
        image.Bind(insertKey, 4, key.keyClass);
        ok = Succeeded(db, sqlite3_step(insertKey), "insert key");
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(insertKey);
    }
    for (std::size_t i = 0; ok && i < image.values.size(); ++i) {
        const ValueRow& value = image.values[i];
        sqlite3_bind_int64(insertValue, 1, value.key);
        sqlite3_bind_int64(insertValue, 2, value.seq);
        image.Bind(insertValue, 3, value.name);
        sqlite3_bind_int64(insertValue, 4, value.type);
        image.Bind(insertValue, 5, value.data);
        ok = Succeeded(db, sqlite3_step(insertValue), "insert value");
        sqlite3_reset(insertValue);
    }
    // Finalized on failure too: sqlite3_close refuses a connection that still has statements, and
    // the caller counts that as a failed floor.
    sqlite3_finalize(insertKey);
    sqlite3_finalize(insertValue);
    return ok;
}

}  // namespace

int ImportFloor(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor import SOURCE DESTINATION\n");
        return kFloorFailed;
    }
    RowImage image;
    std::vector<std::string> schema;
    sqlite3* source = OpenDatabase(argv[0], SQLITE_OPEN_READONLY);
    const bool read = source != nullptr && ReadImage(source, image, schema);
    sqlite3_close(source);
    // The destination is not even created when the source could not be read.
    sqlite3* db =
        read ? OpenDatabase(argv[1], SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : nullptr;
    if (db == nullptr ||
        !Succeeded(db,
                   sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;",
                                nullptr, nullptr, nullptr),
                   "settings")) {
        sqlite3_close(db);
        return kFloorFailed;
    }
    // A destination that already has these tables fails here, so it has to be a new file.
    for (const std::string& create : schema) {
        if (!Succeeded(db, sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), "schema")) {
            sqlite3_close(db);
            return kFloorFailed;
        }
    }

    const auto start = std::chrono::steady_clock::now();
    const bool inserted =
        Succeeded(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), "begin") &&
        InsertImage(db, image) &&
        Succeeded(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    // The close is timed because the last connection to leave a WAL database moves the log into
    // the main file. It also runs after a failed insert, where it rolls back the open transaction.
    const bool closed = sqlite3_close(db) == SQLITE_OK;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!inserted || !closed) {
        return kFloorFailed;
    }
    std::printf("%.9f\n", seconds);
    return 0;
}

}  // namespace zubrel::bench::floors
