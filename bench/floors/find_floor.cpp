// Find's floor: one scan of the key names and one of the value names and text data, each
// searched for the text.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "floors.h"
#include "sqlite_rows.h"

namespace zubrel::bench::floors {
namespace {

// Counts the keys and values that hold an ASCII text, straight from the SQLite rows. FindFloor
// widens the text to UTF-16LE once, then passes every name to FindUnits and the data of the two
// types below to TextHolds. Both search views into SQLite's own row memory, which last only until
// the next step, so nothing is copied. The count is printed and also decides the exit status.
constexpr sqlite3_int64 kRegSz = 1;
constexpr sqlite3_int64 kRegExpandSz = 2;

// Where `needle` (UTF-16LE) starts in `haystack` (UTF-16LE) on a unit boundary, or npos.
std::size_t FindUnits(std::string_view haystack, std::string_view needle) {
    for (std::size_t from = 0; from + needle.size() <= haystack.size();) {
        const void* hit =
            ::memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
        if (hit == nullptr) {
            return std::string_view::npos;
        }
        // A hit at an odd byte joins halves of two units, so the search resumes one byte later. In
        // 61 00 00 00 the needle 00 00 hits first at 1, then at 2, which is returned.
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
        if (at % 2 == 0) {
            return at;
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

// Text data is searched up to its first NUL unit.
bool TextHolds(std::string_view data, std::string_view needle) {
    // The first hit settles it: a NUL unit in front of it is in front of every later hit too.
    const std::size_t at = FindUnits(data, needle);
    return at != std::string_view::npos &&
           FindUnits(data.substr(0, at), std::string_view("\0\0", 2)) == std::string_view::npos;
}

}  // namespace

int FindFloor(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor find DATABASE TEXT\n");
        return kFloorFailed;
    }
    std::string needle;
    for (const char* c = argv[1]; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80) {
            std::fprintf(stderr, "floor find: the text must be ASCII\n");
            return kFloorFailed;
        }
        // An ASCII character in UTF-16LE is its byte and a zero: "ab" becomes 61 00 62 00.
        needle += *c;
        needle += '\0';
    }
    sqlite3* db = OpenDatabase(argv[0], SQLITE_OPEN_READONLY);
    if (db == nullptr) {
        return kFloorFailed;
    }
    std::size_t matches = 0;
    const bool read =
        ForEachRow(db, "SELECT name FROM keys",
                   [&](sqlite3_stmt* row) {
                       matches += FindUnits(BlobColumn(row, 0), needle) != std::string_view::npos;
                   }) &&
        ForEachRow(db, "SELECT name, type, data FROM vals", [&](sqlite3_stmt* row) {
            const sqlite3_int64 type = sqlite3_column_int64(row, 1);
            // A row adds at most 1, even when its name and its data both match.
            matches +=
                FindUnits(BlobColumn(row, 0), needle) != std::string_view::npos ||
                ((type == kRegSz || type == kRegExpandSz) && TextHolds(BlobColumn(row, 2), needle));
        });
    sqlite3_close(db);
    if (!read) {
        return kFloorFailed;
    }
    std::printf("%zu\n", matches);
    return matches > 0 ? 0 : 1;
}

}  // namespace zubrel::bench::floors
