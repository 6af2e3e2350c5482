// The checks of a stored row.
#include "platform/registry/stored_rows.h"

#include <cstring>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::registry {

bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, char16_t* out,
              std::size_t* units) {
    const std::size_t size = bytes.size();
    if (size % 2 != 0 || size / 2 > kEngineMaxNameUnits) {
        return false;
    }
    *units = size / 2;
    if (size == 0) {
        return !keyName;
    }
    // Four units at a time, copied and checked in one pass: a unit that is NUL, or a backslash
    // in a key name, turns on the high bit of its lane (the usual test for a zero lane, on the
    // units and on their difference from a backslash). A name of four units or more ends with
    // the four units before its end, some of them copied and checked twice.
    constexpr std::uint64_t kOnes = 0x0001000100010001ull;
    constexpr std::uint64_t kHighs = 0x8000800080008000ull;
    const std::uint64_t backslashes = keyName ? kOnes * u'\\' : 0;
    const auto zeroLanes = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
    const std::uint8_t* from = bytes.data();
    auto* to = reinterpret_cast<unsigned char*>(out);
    if (size < sizeof(std::uint64_t)) {
        for (std::size_t i = 0; i < *units; ++i) {
            std::memcpy(out + i, from + 2 * i, sizeof(char16_t));
            if (out[i] == u'\0' || (keyName && out[i] == u'\\')) {
                return false;
            }
        }
        return true;
    }
    std::uint64_t found = 0;
    const auto take = [&](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, from + at, sizeof word);
        std::memcpy(to + at, &word, sizeof word);
        found |= zeroLanes(word) | (keyName ? zeroLanes(word ^ backslashes) : 0);
    };
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
        take(at);
    }
    if (at < size) {
        take(size - sizeof(std::uint64_t));
    }
    return found == 0;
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

namespace {

// The checks of a value row, however its columns are read.
template <typename IntAt, typename BlobAt>
bool CheckValueColumns(IntAt intAt, BlobAt blobAt, ValueRow& row,
                       std::span<const std::uint8_t>* name) {
    const std::int64_t seq = intAt(0);
    const std::int64_t type = intAt(2);
    if (seq <= 0 || seq >= UINT32_MAX || type < 0 || type > UINT32_MAX || !blobAt(1, name) ||
        !blobAt(3, &row.data)) {
        return false;
    }
    row.seq = static_cast<std::uint32_t>(seq);
    row.type = static_cast<std::uint32_t>(type);
    return row.data.size() <= kEngineMaxDataBytes;
}

}  // namespace

bool ReadValueColumns(const SqliteStatement& select, ValueRow& row,
                      std::span<const std::uint8_t>* name) {
    return CheckValueColumns([&](int column) { return select.ColumnInt(column); },
                             [&](int column, std::span<const std::uint8_t>* bytes) {
                                 return select.BlobColumn(column, bytes);
                             },
                             row, name);
}

bool ReadValueColumns(sqlite3_value* const* columns, ValueRow& row,
                      std::span<const std::uint8_t>* name) {
    return CheckValueColumns([&](int column) { return sqlite3_value_int64(columns[column]); },
                             [&](int column, std::span<const std::uint8_t>* bytes) {
                                 return SqliteStatement::BlobValue(columns[column], bytes);
                             },
                             row, name);
}

bool ReadValueRow(const SqliteStatement& select, std::u16string& name, ValueRow& row) {
    std::span<const std::uint8_t> nameBytes;
    return ReadValueColumns(select, row, &nameBytes) && ReadName(nameBytes, false, name);
}

}  // namespace zubrel::platform::registry
