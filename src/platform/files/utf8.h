// UTF-8 and UTF-16 conversions for .reg files read as UTF-8 and for messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zubrel::platform::files {

// Strict UTF-8 to UTF-16: overlong forms, encoded surrogates and values above U+10FFFF are
// refused (no result), so that a file in a code page is not mistaken for UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view bytes);

// UTF-16 to UTF-8 for messages; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// Appends one code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& bytes, std::uint32_t codePoint);

}  // namespace zubrel::platform::files
