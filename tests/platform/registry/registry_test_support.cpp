// Helpers of the engine tests.
#include "registry_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zubrel::platform::registry::testing {

// Some of these helpers work on a file by its path, through SQLite or plain streams; OpenOrDie
// opens an engine on one, and the rest drive an engine that is already open. Those that open a key
// close it again before they return. Where the result is text, a failed call comes back inside it
// as "!" and the status number, so a test can compare failures like ordinary results; SetString
// and CreatePath return the status itself.
void RunSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // EXPECT, not ASSERT, so a failed statement still reaches the free and close below. The null
    // `error` of a successful run is not printed, as the message is streamed only on failure.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
}

std::int64_t CountRows(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    std::int64_t count = -1;
    // Each step runs only if the one before it succeeded, so a failed open, prepare or step leaves
    // -1. Read-only mode keeps a missing file from being created.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        count = sqlite3_column_int64(query, 0);
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one;
    // finalizing a null statement does nothing.
    sqlite3_finalize(query);
    sqlite3_close(db);
    return count;
}

std::string ReadBytes(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::unique_ptr<DeviceRegistry> OpenOrDie(const std::string& path) {
    auto opened = DeviceRegistry::Open(path);
    // ASSERT cannot be used in a function that returns a value, so a failed open marks the test
    // failed and still returns.
    EXPECT_EQ(opened.status, ERROR_SUCCESS) << opened.message;
    return std::move(opened.registry);
}

namespace {

std::u16string StatusName(Status status) {
    std::u16string text = u"!";
    for (char c : std::to_string(status)) {
        text += static_cast<char16_t>(c);
    }
    return text;
}

template <typename Enumerate>
std::vector<std::u16string> Names(DeviceRegistry& registry, KeyHandle parent,
                                  std::u16string_view subpath, Enumerate enumerate) {
    KeyHandle key{};
    const Status opened = registry.OpenKey(parent, subpath, &key);
    if (opened != ERROR_SUCCESS) {
        return {StatusName(opened)};
    }
    std::vector<std::u16string> names;
    std::vector<char16_t> buffer(kEngineMaxNameUnits + 1);
    for (std::uint32_t index = 0;; ++index) {
        // Goes in as the buffer's capacity and comes back as the name's length, so it is set anew
        // for each index.
        std::uint32_t units = static_cast<std::uint32_t>(buffer.size());
        const Status status = enumerate(key, index, buffer.data(), &units);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            // Names read before the failure stay, with the status as the last element; leaving by
            // `break` lets the key be closed.
            names.push_back(StatusName(status));
            break;
        }
        names.emplace_back(buffer.data(), units);
    }
    registry.CloseKey(key);
    return names;
}

}  // namespace

std::vector<std::u16string> SubkeyNames(DeviceRegistry& registry, KeyHandle parent,
                                        std::u16string_view subpath) {
    return Names(registry, parent, subpath,
                 [&](KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* units) {
                     return registry.EnumKey(key, index, name, units, nullptr, nullptr);
                 });
}

std::vector<std::u16string> ValueNames(DeviceRegistry& registry, KeyHandle parent,
                                       std::u16string_view subpath) {
    return Names(registry, parent, subpath,
                 [&](KeyHandle key, std::uint32_t index, char16_t* name, std::uint32_t* units) {
                     return registry.EnumValue(key, index, name, units, nullptr, nullptr, nullptr);
                 });
}

Status SetString(DeviceRegistry& registry, KeyHandle key, std::u16string_view name,
                 std::u16string_view text) {
    // The copy adds the closing NUL, which counts in the size: "after" is 6 units or 12 bytes, and
    // empty text is 2 bytes.
    std::u16string withNul(text);
    withNul.push_back(u'\0');
    return registry.SetValue(key, name, 1, reinterpret_cast<const std::uint8_t*>(withNul.data()),
                             static_cast<std::uint32_t>(withNul.size() * sizeof(char16_t)));
}

std::string ValueBytes(DeviceRegistry& registry, KeyHandle parent, std::u16string_view subpath,
                       std::u16string_view name) {
    KeyHandle key{};
    Status status = registry.OpenKey(parent, subpath, &key);
    std::string bytes(kEngineMaxDataBytes, '\0');
    std::uint32_t size = kEngineMaxDataBytes;
    if (status == ERROR_SUCCESS) {
        status = registry.QueryValue(key, name, nullptr,
                                     reinterpret_cast<std::uint8_t*>(bytes.data()), &size);
        // Closed whether or not the query worked; `status` then tells of a failed open or a failed
        // query alike.
        registry.CloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        return "!" + std::to_string(status);
    }
    bytes.resize(size);
    return bytes;
}

Status CreatePath(DeviceRegistry& registry, KeyHandle parent, std::u16string_view subpath) {
    KeyHandle key{};
    const Status status = registry.CreateKey(parent, subpath, u"", &key, nullptr);
    if (status == ERROR_SUCCESS) {
        registry.CloseKey(key);
    }
    return status;
}

}  // namespace zubrel::platform::registry::testing
