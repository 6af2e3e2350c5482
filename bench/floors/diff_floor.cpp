// The diff's floor: the rows of both files read once, keys matched by path and values by path
// and name (letter case counts), and each difference written as one line.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "floors.h"
#include "sqlite_rows.h"

namespace zubrel::bench::floors {
namespace {

// A NUL unit, which no name holds, parts a value's path from its name.
constexpr std::string_view kNameMark("\0\0", 2);

struct ValueData {
    sqlite3_int64 type = 0;
    std::string data;
};

struct Rows {
    std::unordered_set<std::string> keyPaths;
    std::unordered_map<std::string, ValueData> values;  // by path, mark, name
};

// Every key's path (its ancestors' names and its own, each after a backslash) by id. A parent's
// id is below its children's, so one scan in id order finds each parent's path before its
// children.
bool ReadKeyPaths(sqlite3* db, std::unordered_map<sqlite3_int64, std::string>& paths) {
    bool complete = true;
    const bool read =
        ForEachRow(db, "SELECT id, parent, name FROM keys ORDER BY id", [&](sqlite3_stmt* row) {
            std::string path;
            if (const sqlite3_int64 parent = sqlite3_column_int64(row, 1); parent != 0) {
                const auto found = paths.find(parent);
                complete = complete && found != paths.end();
                path = found != paths.end() ? found->second : std::string();
            }
            path.append("\\\0", 2);
            path.append(BlobColumn(row, 2));
            paths.emplace(sqlite3_column_int64(row, 0), std::move(path));
        });
    return read && complete;
}

// Reads the values of `db`, handing each to `value(path-and-name, type, data)`.
template <typename Value>
bool ReadValues(sqlite3* db, const std::unordered_map<sqlite3_int64, std::string>& paths,
                Value&& value) {
    bool complete = true;
    std::string pathAndName;
    const bool read =
        ForEachRow(db, "SELECT key, name, type, data FROM vals", [&](sqlite3_stmt* row) {
            const auto path = paths.find(sqlite3_column_int64(row, 0));
            if (path == paths.end()) {
                complete = false;
                return;
            }
            pathAndName.assign(path->second).append(kNameMark).append(BlobColumn(row, 1));
            value(pathAndName, sqlite3_column_int64(row, 2), BlobColumn(row, 3));
        });
    return read && complete;
}

void WriteDifference(std::FILE* out, const char* mark, std::string_view what,
                     std::size_t& differences) {
    ++differences;
    std::fputs(mark, out);
    std::fwrite(what.data(), 1, what.size(), out);
    std::fputc('\n', out);
}

bool ReadA(sqlite3* db, Rows& rows) {
    std::unordered_map<sqlite3_int64, std::string> paths;
    if (!ReadKeyPaths(db, paths)) {
        return false;
    }
    for (const auto& [id, path] : paths) {
        rows.keyPaths.insert(path);
    }
    return ReadValues(
        db, paths, [&](const std::string& pathAndName, sqlite3_int64 type, std::string_view data) {
            rows.values.emplace(pathAndName, ValueData{type, std::string(data)});
        });
}

// Matches B's rows against A's, writing a line per difference; what is left of `a` is what B
// lacks.
bool CompareB(sqlite3* db, Rows& a, std::FILE* out, std::size_t& differences) {
    std::unordered_map<sqlite3_int64, std::string> paths;
    if (!ReadKeyPaths(db, paths)) {
        return false;
    }
    for (const auto& [id, path] : paths) {
        if (a.keyPaths.erase(path) == 0) {
            WriteDifference(out, "+key ", path, differences);
        }
    }
    const bool read = ReadValues(
        db, paths, [&](const std::string& pathAndName, sqlite3_int64 type, std::string_view data) {
            const auto found = a.values.find(pathAndName);
            if (found == a.values.end()) {
                WriteDifference(out, "+value ", pathAndName, differences);
                return;
            }
            if (found->second.type != type || found->second.data != data) {
                WriteDifference(out, "~value ", pathAndName, differences);
            }
            a.values.erase(found);
        });
    for (const std::string& path : a.keyPaths) {
        WriteDifference(out, "-key ", path, differences);
    }
    for (const auto& [pathAndName, value] : a.values) {
        WriteDifference(out, "-value ", pathAndName, differences);
    }
    return read;
}

}  // namespace

int DiffFloor(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor diff A B OUTPUT\n");
        return kFloorFailed;
    }
    Rows a;
    sqlite3* dbA = OpenDatabase(argv[0], SQLITE_OPEN_READONLY);
    const bool readA = dbA != nullptr && ReadA(dbA, a);
    sqlite3_close(dbA);
    std::FILE* out = readA ? std::fopen(argv[2], "w") : nullptr;
    sqlite3* dbB = out != nullptr ? OpenDatabase(argv[1], SQLITE_OPEN_READONLY) : nullptr;
    std::size_t differences = 0;
    const bool compared = dbB != nullptr && CompareB(dbB, a, out, differences);
    sqlite3_close(dbB);
    const bool written = out != nullptr && std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
    if (out != nullptr) {
        std::fclose(out);
    }
    if (!compared || !written) {
        std::fprintf(stderr, "floor diff: cannot compare %s with %s\n", argv[0], argv[1]);
        return kFloorFailed;
    }
    return differences > 0 ? 1 : 0;
}

}  // namespace zubrel::bench::floors
