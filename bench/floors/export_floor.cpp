// The export's floor: one scan of every row, each column read as what it holds, and one write
// of as many bytes as the export writes, synced.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "floors.h"
#include "sqlite_rows.h"

namespace zubrel::bench::floors {
namespace {

constexpr std::size_t kChunkBytes = 256 * 1024;

// Every column of every row, numbers as numbers and blobs as their bytes; the bytes read.
bool ScanEveryRow(sqlite3* db, std::size_t& bytes) {
    const auto readRow = [&](sqlite3_stmt* row) {
        for (int i = 0, columns = sqlite3_column_count(row); i < columns; ++i) {
            if (sqlite3_column_type(row, i) == SQLITE_INTEGER) {
                bytes += static_cast<std::size_t>(sqlite3_column_int64(row, i) & 1);
            } else {
                bytes += BlobColumn(row, i).size();
            }
        }
    };
    return ForEachRow(db, "SELECT id, parent, name, class FROM keys", readRow) &&
           ForEachRow(db, "SELECT key, seq, name, type, data FROM vals", readRow);
}

bool WriteSynced(const char* path, std::size_t total) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const std::string chunk(kChunkBytes, 'x');
    bool ok = true;
    for (std::size_t left = total; ok && left > 0;) {
        const std::size_t piece = left < chunk.size() ? left : chunk.size();
        const ssize_t done = ::write(fd, chunk.data(), piece);
        ok = done > 0;
        left -= ok ? static_cast<std::size_t>(done) : 0;
    }
    ok = ok && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

int ExportFloor(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor export DATABASE BYTES OUTPUT\n");
        return kFloorFailed;
    }
    sqlite3* db = OpenDatabase(argv[0], SQLITE_OPEN_READONLY);
    std::size_t scanned = 0;
    const bool read = db != nullptr && ScanEveryRow(db, scanned);
    sqlite3_close(db);
    const std::size_t total = std::strtoull(argv[1], nullptr, 10);
    if (!read || !WriteSynced(argv[2], total)) {
        std::fprintf(stderr, "floor export: cannot scan %s or write %s\n", argv[0], argv[2]);
        return kFloorFailed;
    }
    std::printf("%zu\n", scanned);
    return 0;
}

}  // namespace zubrel::bench::floors
