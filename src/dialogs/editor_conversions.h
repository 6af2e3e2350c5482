// The editors' conversions between stored bytes and the texts of their fields. No Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zubrel::dialogs {

// Stored data is at most this long; the fields refuse input that would save more.
inline constexpr std::size_t kMaxDataBytes = 4096;
// The name field holds at most this many characters.
inline constexpr std::size_t kMaxNameLength = 259;
// Characters of the string field: the text and its NUL fill at most 4096 bytes.
inline constexpr std::size_t kMaxStringLength = kMaxDataBytes / 2 - 1;
// Units of the multi-string field, a line break counted as the one NUL it saves as.
inline constexpr std::size_t kMaxMultiStringUnits = kMaxDataBytes / 2;
// Characters of the number field.
inline constexpr std::size_t kMaxNumberLength = 259;
// Characters of the byte field: one byte per started group of three.
inline constexpr std::size_t kMaxByteTextLength = kMaxDataBytes * 3;

// Every NUL unit becomes CR LF, every other unit is copied; an odd final byte is a unit.
std::u16string MultiStringText(std::span<const std::uint8_t> data);
// A CR becomes one NUL and the unit after it is dropped; every other unit is copied. No
// terminator is added.
std::vector<std::uint8_t> MultiStringBytes(std::u16string_view text);
// Units the text saves as: a CR and the unit after it count as one.
std::size_t MultiStringSavedUnits(std::u16string_view text);

// The platform's text-to-integer conversion in `base` (2 to 16), as unsigned 32-bit: leading
// white space, an optional sign, in base 16 an optional "0x" or "0X", the digits of the base
// (letters in either case); the first
// other character ends the number. No digits: 0. Too large: 0xFFFFFFFF. A minus sign negates
// modulo 2^32.
std::uint32_t ParseNumber(std::u16string_view text, unsigned base);
// Upper-case digits in `base`, no prefix, no leading zeros ("0" for zero).
std::u16string NumberText(std::uint32_t number, unsigned base);

// One byte per group of three characters starting at 0, 3, 6, ...: the group's first two
// characters (one at the end of the text) parsed in base 16, low 8 bits; the third is skipped.
std::vector<std::uint8_t> ByteTextBytes(std::u16string_view text);

}  // namespace zubrel::dialogs
