// The forms of value data the system reads and writes: UTF-16LE text, 32-bit words, the byte
// text the value list shows, and opening the key of a KeyLocation. No Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/little_endian.h"
#include "platform/status.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"

namespace zubrel::registry {

// UTF-16LE data is read as if followed by zero bytes: an odd final byte is a unit of its own,
// with a zero high byte (as in the system's zero-filled read buffers).
inline std::size_t UnitCount(std::span<const std::uint8_t> data) {
    return (data.size() + 1) / 2;
}
inline char16_t UnitAt(std::span<const std::uint8_t> data, std::size_t index) {
    return platform::Utf16LeUnit(data, index);
}
// Every unit, NULs included.
std::u16string UnitsOf(std::span<const std::uint8_t> data);
// The units up to the first NUL, or all of them when there is none.
std::u16string TextOf(std::span<const std::uint8_t> data);

// A text as the system stores it: its units and a NUL, (length + 1) x 2 bytes.
std::vector<std::uint8_t> TextBytes(std::u16string_view text);
// The same, appended: one string of a REG_MULTI_SZ list.
void AppendTextBytes(std::vector<std::uint8_t>& bytes, std::u16string_view text);

// The first four bytes as a little-endian word; missing bytes count as zero.
std::uint32_t DwordOf(std::span<const std::uint8_t> data);
std::array<std::uint8_t, 4> DwordBytes(std::uint32_t word);

// Every byte as two upper-case hex digits ("%02X "), separated by single blanks, no blank after
// the last: 3n - 1 characters, "" for no data.
std::u16string ByteText(std::span<const std::uint8_t> data);

// Gives `key` the key at `location`: a root is held as it is (roots are never opened), any other
// key is opened. "My Device" holds no key: ERROR_INVALID_HANDLE. On failure `key` holds nothing.
platform::Status OpenLocation(const RegistryStore& store, const KeyLocation& location,
                              ScopedKey& key);

// The value `name` of `key` whole, whatever its size: its type and all its bytes.
platform::Status QueryWholeValue(const RegistryStore& store, platform::registry::KeyHandle key,
                                 std::u16string_view name, std::uint32_t* type,
                                 std::vector<std::uint8_t>& data);

}  // namespace zubrel::registry
