// Case-insensitive equality and hashing of UTF-16 names by Unicode simple case mapping.
#pragma once

#include <cstdint>
#include <string_view>

namespace zubrel::platform::registry {

// The representative of `codePoint`'s case class; code points without case map to themselves.
char32_t FoldCodePoint(char32_t codePoint);

// True when the names differ at most in letter case. Unpaired surrogates compare as themselves.
bool NamesEqualFolded(std::u16string_view a, std::u16string_view b);

// True when `part` occurs in `text` without regard to letter case, starting at a code point
// (an empty `part` occurs everywhere).
bool ContainsFolded(std::u16string_view text, std::u16string_view part);

// A hash that is equal for names that NamesEqualFolded calls equal.
std::uint64_t FoldedNameHash(std::u16string_view name, std::uint64_t seed);

}  // namespace zubrel::platform::registry
