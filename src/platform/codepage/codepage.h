// The device's ANSI code page: Windows-1252 unless ZUBREL_CODEPAGE names another.
#pragma once

#include <string>
#include <string_view>

namespace zubrel::platform {

// The configured code page number (1252 by default).
unsigned AnsiCodePage();

// Single-byte text to UTF-16. Bytes that the code page leaves undefined map to the same
// unit value (as Windows' MultiByteToWideChar does for 1252's holes).
std::u16string AnsiToWide(std::string_view bytes);
// UTF-16 to single-byte text; characters the code page cannot represent become "?".
std::string WideToAnsi(std::u16string_view text);

}  // namespace zubrel::platform
