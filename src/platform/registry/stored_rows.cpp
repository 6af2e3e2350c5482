// The checks of a stored row.
#include "platform/registry/stored_rows.h"

#include <cstring>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::registry {

bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, char16_t* out,
              std::size_t* units) {
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxNameUnits) {
        return false;
    }
    *units = bytes.size() / 2;
    // Copied a unit at a time and looked at on the way: names are short.
    const char16_t backslash = keyName ? u'\\' : u'\0';
    for (std::size_t i = 0; i < *units; ++i) {
        char16_t unit;
        std::memcpy(&unit, bytes.data() + 2 * i, sizeof unit);
        if (unit == u'\0' || unit == backslash) {
            return false;
        }
        out[i] = unit;
    }
    return !keyName || *units != 0;
}

bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, std::u16string& out) {
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxNameUnits) {
        return false;
    }
    out.resize(bytes.size() / 2);
    std::size_t units = 0;
    return ReadName(bytes, keyName, out.data(), &units);
}

bool ReadClass(std::span<const std::uint8_t> bytes, std::u16string& out) {
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxClassUnits) {
        return false;
    }
    out.resize(bytes.size() / 2);
    if (!bytes.empty()) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
    }
    return out.find(u'\0') == std::u16string::npos;
}

bool ReadValueColumns(const SqliteStatement& select, ValueRow& row,
                      std::span<const std::uint8_t>* name) {
    const std::int64_t seq = select.ColumnInt(0);
    const std::int64_t type = select.ColumnInt(2);
    if (seq <= 0 || seq >= UINT32_MAX || type < 0 || type > UINT32_MAX ||
        !select.BlobColumn(1, name) || !select.BlobColumn(3, &row.data)) {
        return false;
    }
    row.seq = static_cast<std::uint32_t>(seq);
    row.type = static_cast<std::uint32_t>(type);
    return row.data.size() <= kEngineMaxDataBytes;
}

bool ReadValueRow(const SqliteStatement& select, std::u16string& name, ValueRow& row) {
    std::span<const std::uint8_t> nameBytes;
    return ReadValueColumns(select, row, &nameBytes) && ReadName(nameBytes, false, name);
}

}  // namespace zubrel::platform::registry
