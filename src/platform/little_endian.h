// Registry data in the device's byte order, low byte first: UTF-16 units and 32-bit words.
// Shared by the loader and the system's value data (registry/value_data.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zubrel::platform {

// The UTF-16 unit at `index`; a byte past the end counts as zero, so an odd final byte is a
// unit with a zero high byte.
constexpr char16_t Utf16LeUnit(std::span<const std::uint8_t> data, std::size_t index) {
    const std::size_t low = 2 * index;
    const unsigned lowByte = low < data.size() ? data[low] : 0u;
    const unsigned highByte = low + 1 < data.size() ? data[low + 1] : 0u;
    return static_cast<char16_t>(lowByte | (highByte << 8));
}

// Each unit as two bytes.
inline void AppendUtf16Le(std::vector<std::uint8_t>& bytes, std::u16string_view units) {
    bytes.reserve(bytes.size() + units.size() * 2);
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
}

constexpr std::array<std::uint8_t, 4> Le32Bytes(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

// The word of the first four bytes; missing bytes count as zero.
constexpr std::uint32_t Le32(std::span<const std::uint8_t> data) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i) {
        word |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    }
    return word;
}

}  // namespace zubrel::platform
