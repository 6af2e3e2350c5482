// The checks of a stored row.
#include "platform/registry/stored_rows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/registry/device_registry.h"

namespace zubrel::platform::registry {

// Copies the units first and checks the copy, so after a false result `out` and `units` may
// already hold the rejected name and must not be used.
bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, char16_t* out,
              std::size_t* units) {
    // Has to come before the copy: `out` has room for kEngineMaxNameUnits units and no more.
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxNameUnits) {
        return false;
    }
    *units = bytes.size() / 2;
    // Leaves before memcpy, as an empty span may carry a null pointer. Only a value name may be
    // empty.
    if (*units == 0) {
        return !keyName;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time: any that is NUL, or a backslash in a key name, fails the name.
    const __m128i zero = _mm_setzero_si128();
    // For a value name this compares with zero a second time, so a backslash passes without a
    // branch in the loop.
    const __m128i backslash = keyName ? _mm_set1_epi16(u'\\') : zero;
    const auto badGroup = [&](std::size_t at) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + at));
        return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(eight, zero),
                                              _mm_cmpeq_epi16(eight, backslash))) != 0;
    };
    for (; i + 8 <= *units; i += 8) {
        if (badGroup(i)) {
            return false;
        }
    }
    // The last few units as the group that ends where the name ends.
    if (i != *units && *units >= 8) {
        // With 11 units the loop checked 0 to 7, and this group covers 3 to 10; checking some
        // units twice does no harm.
        return !badGroup(*units - 8);
    }
#endif
    // Checks names shorter than eight units, and whole names where SSE2 is not available.
    for (; i < *units; ++i) {
        if (out[i] == u'\0' || (keyName && out[i] == u'\\')) {
            return false;
        }
    }
    return !keyName || *units != 0;
}

bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, std::u16string& out) {
    // The other overload repeats these checks, but here they must also precede the resize, so that
    // a damaged row cannot ask for a huge string.
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxNameUnits) {
        return false;
    }
    out.resize(bytes.size() / 2);
    std::size_t units = 0;
    return ReadName(bytes, keyName, out.data(), &units);
}

// Unlike a key name, a class may be empty and may hold backslashes.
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
    // Tested as 64-bit numbers before the casts below, which would otherwise turn a seq of
    // 4294967297 into 1. UINT32_MAX is refused as a seq but allowed as a type.
    if (seq <= 0 || seq >= UINT32_MAX || type < 0 || type > UINT32_MAX || !blobAt(1, name) ||
        !blobAt(3, &row.data)) {
        return false;
    }
    row.seq = static_cast<std::uint32_t>(seq);
    row.type = static_cast<std::uint32_t>(type);
    // The row is already filled in when this fails, so callers must go by the result alone.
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

// The columns are read first because that is what sets `nameBytes`; the name is then checked as a
// value name, so it may be empty or hold backslashes.
bool ReadValueRow(const SqliteStatement& select, std::u16string& name, ValueRow& row) {
    std::span<const std::uint8_t> nameBytes;
    return ReadValueColumns(select, row, &nameBytes) && ReadName(nameBytes, false, name);
}

bool ReadValueRow(const SqliteStatement& select, char16_t* name, std::size_t* nameUnits,
                  ValueRow& row) {
    std::span<const std::uint8_t> nameBytes;
    return ReadValueColumns(select, row, &nameBytes) && ReadName(nameBytes, false, name, nameUnits);
}

}  // namespace zubrel::platform::registry
