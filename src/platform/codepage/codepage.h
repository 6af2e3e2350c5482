// The device's ANSI code page: Windows-1252 unless ZUBREL_CODEPAGE names another.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zubrel::platform::codepage {

inline constexpr unsigned kWindows1252 = 1252;
inline constexpr unsigned kLatin1 = 28591;

// Whether the conversions below know `codePage` (1252 and 28591).
bool IsSupportedCodePage(unsigned codePage);

// The configured code page number: ZUBREL_CODEPAGE when it holds the decimal number of a
// supported code page, else 1252. Read on every call, so a change of the variable takes effect.
unsigned AnsiCodePage();

// Single-byte text to UTF-16. Bytes that the code page leaves undefined map to the same
// unit value (as Windows' MultiByteToWideChar does for 1252's holes), so every byte survives
// a conversion to UTF-16 and back.
std::u16string AnsiToWide(std::string_view bytes);
// UTF-16 to single-byte text; characters the code page cannot represent become "?" (one "?"
// for a surrogate pair, as for any other single character).
std::string WideToAnsi(std::u16string_view text);

// The same conversions in a given code page; an unsupported number means 1252.
std::u16string AnsiToWide(std::string_view bytes, unsigned codePage);
std::string WideToAnsi(std::u16string_view text, unsigned codePage);
// Appends the conversion of `text` to `out`, for writers that build a line from pieces.
void AppendWideToAnsi(std::u16string_view text, unsigned codePage, std::string& out);
// Writes the conversion of `text` to `bytes`, which has room for text.size() bytes (never too
// few: a surrogate pair gives one byte); returns how many it wrote.
std::size_t WideToAnsiInto(std::u16string_view text, unsigned codePage, char* bytes);

}  // namespace zubrel::platform::codepage
