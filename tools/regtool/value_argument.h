// Value types, data and numbers as given on the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zubrel::regtool {

// Decimal, or hexadecimal after "0x"; nothing for other text or a number above `max`.
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max);

// "REG_SZ" and the other type names (any letter case), or a type number.
std::optional<std::uint32_t> ParseTypeArgument(std::string_view text);

struct ParsedData {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty when the data suits the type
};

// The bytes of a value of `type` from its --data arguments (none, one, or for REG_MULTI_SZ
// several):
// - text types: UTF-8 text, stored as UTF-16 with its NUL; none gives the empty text;
// - REG_DWORD, REG_DWORD_BIG_ENDIAN: a number up to 0xFFFFFFFF, in the type's byte order;
// - REG_MULTI_SZ: strings, several in one argument split at the two characters "\0"; no
//   string may be empty, but a single empty argument (or none) gives the empty list;
// - every other type: hex bytes, "01,2,ff" or "0102ff" (spaces ignored).
ParsedData ParseDataArguments(std::uint32_t type, std::span<const std::string> data);

}  // namespace zubrel::regtool
