// UTF-8 (the command line, the terminal) to and from UTF-16 (the registry).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zubrel::regtool {

// Nothing when `text` is not well-formed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Appends one code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace zubrel::regtool
