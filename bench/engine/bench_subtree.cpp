// Writable registry copies, bare SQLite access and the subtree of the write benchmarks.
#include "bench_subtree.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench_registries.h"

namespace zubrel::bench {

namespace {

using platform::registry::KeyHandle;

// Supplies database files that may be written to and the keys written into them. WritableCopy
// clones the 10k registry under a scratch name, OpenBare opens such a file with SQLite alone, and
// MakeSubtree adds keys through the engine. Failures caught here print to stderr and abort, so
// callers have no status to check.
constexpr KeyHandle HKLM = platform::registry::kLocalMachineHandle;

// Widens char by char, which is right for ASCII only; the callers here pass decimal digits.
std::u16string Widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

}  // namespace

sqlite3* OpenBare(const std::string& path) {
    sqlite3* db = nullptr;
    // Without SQLite's per-call mutex, as the engine opens its file.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;", nullptr, nullptr,
                     nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "engine bench: %s\n", sqlite3_errmsg(db));
        std::abort();
    }
    return db;
}

void Exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "engine bench: %s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
}

std::string WritableCopy(const std::string& name) {
    const std::string path = ScratchPath(name);
    // VACUUM INTO fails on a target that already has content, and a leftover -wal would belong to
    // the previous copy. Names that do not exist are simply passed over.
    for (const char* suffix : {"", "-wal", "-shm", "-gen"}) {
        unlink((path + suffix).c_str());
    }
    sqlite3* source = nullptr;
    sqlite3_open(Registry10k().path.c_str(), &source);
    // VACUUM INTO also picks up committed pages still in the source's WAL, which copying the main
    // file alone would miss.
    Exec(source, ("VACUUM INTO '" + path + "'").c_str());
    sqlite3_close(source);
    return path;
}

void MakeSubtree(platform::registry::DeviceRegistry& registry, std::u16string_view name,
                 int branches, int leaves) {
    const platform::Status status = registry.RunBatch([&] {
        const std::uint8_t data[8] = {};
        for (int i = 0; i < branches; ++i) {
            for (int j = 0; j < leaves; ++j) {
                // Branch keys come into being only as parents of their leaves: 2 branches of 3
                // leaves take 6 CreateKey calls, and 0 leaves create nothing.
                const std::u16string path = std::u16string(name) + u"\\Branch" +
                                            Widen(std::to_string(i)) + u"\\Leaf" +
                                            Widen(std::to_string(j));
                KeyHandle key{};
                platform::Status made = registry.CreateKey(HKLM, path, u"", &key, nullptr);
                if (made == platform::ERROR_SUCCESS) {
                    made = registry.SetValue(key, u"Value", 3, data, sizeof data);
                    // Closing before the status is tested releases the handle even when SetValue
                    // failed.
                    registry.CloseKey(key);
                }
                if (made != platform::ERROR_SUCCESS) {
                    return made;
                }
            }
        }
        return platform::ERROR_SUCCESS;
    });
    if (status != platform::ERROR_SUCCESS) {
        std::fprintf(stderr, "engine bench: making the subtree failed: %u\n", status);
        std::abort();
    }
}

}  // namespace zubrel::bench
