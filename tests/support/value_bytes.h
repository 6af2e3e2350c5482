// Value bytes for tests, spelled out by hand so that they check the product's own conversions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace zubrel::testsupport {

using Bytes = std::vector<std::uint8_t>;

// UTF-16LE bytes of a text, with its NUL unless `withNul` is false.
inline Bytes Utf16(std::u16string_view text, bool withNul = true) {
    Bytes bytes((text.size() + (withNul ? 1 : 0)) * 2, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return bytes;
}

// A 32-bit word, little-endian.
inline Bytes Word(std::uint32_t word) {
    return {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes bytes;
    for (const Bytes& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// The UTF-16LE units of `text` as file bytes (the wide .reg flavours), no NUL added.
inline std::string Utf16Le(std::u16string_view text) {
    const Bytes bytes = Utf16(text, false);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace zubrel::testsupport
