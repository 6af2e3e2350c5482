// What every part of the engine agrees on about the registry file: its schema, its marks and
// how names are stored.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

namespace zubrel::platform::registry {

// Names are kept in the file as UTF-16LE bytes and bound straight from memory.
static_assert(std::endian::native == std::endian::little, "names are stored as UTF-16LE");

inline constexpr std::uint32_t kApplicationId = 0x5A524547;  // "ZREG"
inline constexpr std::uint32_t kSchemaVersion = 1;

inline constexpr const char* kSchema =
    "PRAGMA application_id = 1515341127;"
    "PRAGMA user_version = 1;"
    "CREATE TABLE keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL,"
    " name BLOB NOT NULL, class BLOB NOT NULL);"
    "CREATE TABLE vals(key INTEGER NOT NULL, seq INTEGER NOT NULL, name BLOB NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL, PRIMARY KEY(key, seq)) WITHOUT ROWID;"
    "CREATE INDEX keys_parent ON keys(parent);";
static_assert(kApplicationId == 1515341127u && kSchemaVersion == 1);

// Node numbers of the roots in every loaded tree; their rows are the first four of the file.
inline constexpr std::uint32_t kRootNodes = 4;
inline constexpr std::array<std::u16string_view, kRootNodes> kRootRowNames = {
    u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};

inline const void* UnitBytes(std::u16string_view text) {
    return text.data();
}
inline std::size_t UnitByteCount(std::u16string_view text) {
    return text.size() * sizeof(char16_t);
}

}  // namespace zubrel::platform::registry
