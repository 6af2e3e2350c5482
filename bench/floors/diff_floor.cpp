// The diff's floor: both files' keys matched by path, then each matched key's values matched
// by name (letter case counts) and compared, each difference written as one line. Values are
// read in key order by one scan per file when the matched keys come in the same order in both
// (as in files made alike); otherwise B's are looked up key by key.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "floors.h"
#include "sqlite_rows.h"

namespace zubrel::bench::floors {
namespace {

struct KeyRow {
    sqlite3_int64 id = 0;
    std::string path;  // every name from the root down, each after a backslash
};

// Every key with its path, in id order. A parent's id is below its children's, so each
// parent's path is known before its children's.
bool ReadKeys(sqlite3* db, std::vector<KeyRow>& keys) {
    std::unordered_map<sqlite3_int64, std::size_t> byId;
    bool complete = true;
    const bool read =
        ForEachRow(db, "SELECT id, parent, name FROM keys ORDER BY id", [&](sqlite3_stmt* row) {
            KeyRow key{sqlite3_column_int64(row, 0), {}};
            if (const sqlite3_int64 parent = sqlite3_column_int64(row, 1); parent != 0) {
                const auto found = byId.find(parent);
                complete = complete && found != byId.end();
                if (found != byId.end()) {
                    key.path = keys[found->second].path;
                }
            }
            key.path.append("\\\0", 2);
            key.path.append(BlobColumn(row, 2));
            byId.emplace(key.id, keys.size());
            keys.push_back(std::move(key));
        });
    return read && complete;
}

struct Value {
    std::string name;
    sqlite3_int64 type = 0;
    std::string data;
};

// The values of one key, their storage kept from one key to the next.
struct ValueGroup {
    std::vector<Value> values;
    std::size_t count = 0;

    void Add(sqlite3_stmt* row, int first) {
        if (count == values.size()) {
            values.emplace_back();
        }
        Value& value = values[count++];
        value.name.assign(BlobColumn(row, first));
        value.type = sqlite3_column_int64(row, first + 1);
        value.data.assign(BlobColumn(row, first + 2));
    }
};

// A scan of every value in key order, read one key's group at a time.
class ValueScan {
  public:
    explicit ValueScan(sqlite3* db) {
        sqlite3_prepare_v2(db, "SELECT key, name, type, data FROM vals", -1, &m_rows, nullptr);
        Step();
    }
    ~ValueScan() { sqlite3_finalize(m_rows); }
    ValueScan(const ValueScan&) = delete;
    ValueScan& operator=(const ValueScan&) = delete;

    bool Failed() const { return m_rc != SQLITE_ROW && m_rc != SQLITE_DONE; }
    bool AtEnd() const { return m_rc != SQLITE_ROW; }
    sqlite3_int64 Key() const { return sqlite3_column_int64(m_rows, 0); }
    // Reads the values of `key`; the rows of keys before it are handed to `skipped`.
    template <typename Skipped>
    void Read(sqlite3_int64 key, ValueGroup& group, Skipped&& skipped) {
        group.count = 0;
        for (; !AtEnd() && Key() < key; Step()) {
            skipped(m_rows);
        }
        for (; !AtEnd() && Key() == key; Step()) {
            group.Add(m_rows, 1);
        }
    }

  private:
    void Step() { m_rc = m_rows != nullptr ? sqlite3_step(m_rows) : SQLITE_ERROR; }

    sqlite3_stmt* m_rows = nullptr;
    int m_rc = SQLITE_DONE;
};

class DifferenceWriter {
  public:
    explicit DifferenceWriter(std::FILE* out) : m_out(out) {}
    std::size_t Count() const { return m_count; }
    void Write(const char* mark, std::string_view path, std::string_view name = {}) {
        ++m_count;
        std::fputs(mark, m_out);
        std::fwrite(path.data(), 1, path.size(), m_out);
        std::fputc(' ', m_out);
        std::fwrite(name.data(), 1, name.size(), m_out);
        std::fputc('\n', m_out);
    }

  private:
    std::FILE* m_out;
    std::size_t m_count = 0;
};

// The values of one key in A and in B, matched by name.
void CompareGroups(const std::string& path, ValueGroup& a, ValueGroup& b, DifferenceWriter& out) {
    const auto same = [](const Value& x, const Value& y) {
        return x.type == y.type && x.data == y.data;
    };
    bool alike = a.count == b.count;
    for (std::size_t i = 0; alike && i < a.count; ++i) {
        alike = a.values[i].name == b.values[i].name;
    }
    if (alike) {  // the same names in the same order: compared in place
        for (std::size_t i = 0; i < a.count; ++i) {
            if (!same(a.values[i], b.values[i])) {
                out.Write("~", path, a.values[i].name);
            }
        }
        return;
    }
    const auto byName = [](const Value& x, const Value& y) { return x.name < y.name; };
    std::sort(a.values.begin(), a.values.begin() + static_cast<std::ptrdiff_t>(a.count), byName);
    std::sort(b.values.begin(), b.values.begin() + static_cast<std::ptrdiff_t>(b.count), byName);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.count || j < b.count) {
        if (j == b.count || (i < a.count && a.values[i].name < b.values[j].name)) {
            out.Write("-", path, a.values[i++].name);
        } else if (i == a.count || b.values[j].name < a.values[i].name) {
            out.Write("+", path, b.values[j++].name);
        } else {
            if (!same(a.values[i], b.values[j])) {
                out.Write("~", path, a.values[i].name);
            }
            ++i;
            ++j;
        }
    }
}

bool Compare(sqlite3* dbA, sqlite3* dbB, DifferenceWriter& out) {
    std::vector<KeyRow> keysA;
    std::vector<KeyRow> keysB;
    if (!ReadKeys(dbA, keysA) || !ReadKeys(dbB, keysB)) {
        return false;
    }
    std::unordered_map<std::string_view, std::size_t> pathsA;
    for (std::size_t i = 0; i < keysA.size(); ++i) {
        pathsA.emplace(keysA[i].path, i);
    }
    // Matched keys as (A's index, B's index), in B's order; what B alone has is added.
    std::vector<std::pair<std::size_t, std::size_t>> matched;
    std::vector<bool> inB(keysA.size());
    std::vector<std::size_t> added;
    bool sameOrder = true;
    for (std::size_t j = 0; j < keysB.size(); ++j) {
        const auto found = pathsA.find(keysB[j].path);
        if (found == pathsA.end()) {
            added.push_back(j);
            out.Write("+key ", keysB[j].path);
            continue;
        }
        sameOrder = sameOrder && (matched.empty() || matched.back().first < found->second);
        matched.emplace_back(found->second, j);
        inB[found->second] = true;
    }
    for (std::size_t i = 0; i < keysA.size(); ++i) {
        if (!inB[i]) {
            out.Write("-key ", keysA[i].path);
        }
    }
    std::sort(matched.begin(), matched.end());

    ValueScan scanA(dbA);
    ValueGroup groupA;
    ValueGroup groupB;
    const auto ignore = [](sqlite3_stmt*) {};  // values of keys B lacks go with their keys
    if (sameOrder) {
        ValueScan scanB(dbB);
        std::size_t nextAdded = 0;
        // Values of keys A lacks are added with them.
        const auto addedValue = [&](sqlite3_stmt* row) {
            while (nextAdded < added.size() &&
                   keysB[added[nextAdded]].id < sqlite3_column_int64(row, 0)) {
                ++nextAdded;
            }
            out.Write("+", keysB[added[nextAdded]].path, BlobColumn(row, 1));
        };
        for (const auto& [i, j] : matched) {
            scanA.Read(keysA[i].id, groupA, ignore);
            scanB.Read(keysB[j].id, groupB, addedValue);
            CompareGroups(keysA[i].path, groupA, groupB, out);
        }
        scanB.Read(INT64_MAX, groupB, addedValue);
        return !scanA.Failed() && !scanB.Failed();
    }
    sqlite3_stmt* valuesOfB = nullptr;
    if (!Succeeded(dbB,
                   sqlite3_prepare_v2(dbB, "SELECT name, type, data FROM vals WHERE key = ?", -1,
                                      &valuesOfB, nullptr),
                   "values of B")) {
        return false;
    }
    const auto readB = [&](sqlite3_int64 key) {
        groupB.count = 0;
        sqlite3_bind_int64(valuesOfB, 1, key);
        while (sqlite3_step(valuesOfB) == SQLITE_ROW) {
            groupB.Add(valuesOfB, 0);
        }
        sqlite3_reset(valuesOfB);
    };
    for (const auto& [i, j] : matched) {
        scanA.Read(keysA[i].id, groupA, ignore);
        readB(keysB[j].id);
        CompareGroups(keysA[i].path, groupA, groupB, out);
    }
    for (const std::size_t j : added) {
        readB(keysB[j].id);
        for (std::size_t k = 0; k < groupB.count; ++k) {
            out.Write("+", keysB[j].path, groupB.values[k].name);
        }
    }
    sqlite3_finalize(valuesOfB);
    return !scanA.Failed();
}

}  // namespace

int DiffFloor(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor diff A B OUTPUT\n");
        return kFloorFailed;
    }
    sqlite3* dbA = OpenDatabase(argv[0], SQLITE_OPEN_READONLY);
    sqlite3* dbB = OpenDatabase(argv[1], SQLITE_OPEN_READONLY);
    std::FILE* out = std::fopen(argv[2], "w");
    bool compared = false;
    std::size_t differences = 0;
    if (dbA != nullptr && dbB != nullptr && out != nullptr) {
        DifferenceWriter writer(out);
        compared = Compare(dbA, dbB, writer);
        differences = writer.Count();
    }
    sqlite3_close(dbA);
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
