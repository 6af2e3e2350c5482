// The checks of a stored row.
#include "platform/registry/stored_rows.h"

#include <cstring>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::registry {

bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, std::u16string& out) {
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxNameUnits) {
        return false;
    }
    out.resize(bytes.size() / 2);
    if (!bytes.empty()) {
        std::memcpy(out.data(), bytes.data(), bytes.size());
    }
    // Looked at whole, without a branch per unit: names are short and almost never wrong.
    const char16_t backslash = keyName ? u'\\' : u'\0';
    bool wrong = false;
    for (const char16_t unit : out) {
        wrong |= unit == u'\0' || unit == backslash;
    }
    return !wrong && (!keyName || !out.empty());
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

bool ReadValueRow(const SqliteStatement& select, std::u16string& name, ValueRow& row) {
    const std::int64_t seq = select.ColumnInt(0);
    const std::int64_t type = select.ColumnInt(2);
    std::span<const std::uint8_t> nameBytes;
    if (seq <= 0 || seq >= UINT32_MAX || type < 0 || type > UINT32_MAX ||
        !select.BlobColumn(1, &nameBytes) || !select.BlobColumn(3, &row.data) ||
        !ReadName(nameBytes, false, name)) {
        return false;
    }
    row.seq = static_cast<std::uint32_t>(seq);
    row.type = static_cast<std::uint32_t>(type);
    return row.data.size() <= kEngineMaxDataBytes;
}

}  // namespace zubrel::platform::registry
