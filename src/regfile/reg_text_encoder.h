// RegTextEncoder: the .reg text of one value's data, and the escaping of names and strings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "regfile/export_format.h"
#include "regfile/text_buffer.h"
#include "registry/value_type.h"

namespace zubrel::regfile {

// Pure functions: they read only the bytes given and return new text, built in one allocation
// of its final size, or append it to a caller's buffer.
class RegTextEncoder {
  public:
    // Every backslash and double quote gets one more backslash before it; all else is copied.
    static std::u16string EscapeText(std::u16string_view text);

    // Whether `text` holds a backslash or a double quote, which EscapeText doubles.
    static bool NeedsEscaping(std::u16string_view text);
    // `text` as bytes after what `out` holds, where every unit is ASCII and, with `escaping`,
    // none is a backslash or a double quote: text the 8-bit flavours write as it is. False,
    // with nothing appended, otherwise.
    static bool AppendPlainAscii(TextBuffer<char>& out, std::u16string_view text, bool escaping);

    // The text right of the "=" of a value line. `data` holds `length` bytes; bytes a form
    // would take from beyond `length` (a short REG_DWORD, the high byte of an odd length's last
    // unit) count as zero. No text for REG_MULTI_SZ when `format` names no flavour.
    static std::optional<std::u16string> EncodeValue(registry::ValueType type,
                                                     const std::uint8_t* data, std::uint32_t length,
                                                     ExportFormat format);
    // EncodeValue's text appended to `out`; false, with nothing appended, where it gives none.
    static bool AppendValue(std::u16string& out, registry::ValueType type, const std::uint8_t* data,
                            std::uint32_t length, ExportFormat format);
    static bool AppendValue(TextBuffer<char16_t>& out, registry::ValueType type,
                            const std::uint8_t* data, std::uint32_t length, ExportFormat format);
    // EncodeValue's text as bytes appended to `out`, where that text is ASCII: for every type but
    // REG_MULTI_SZ in the WinCE flavour, REG_SZ only when its text is. Every ANSI code page
    // writes ASCII as itself, so these bytes are the ANSI flavours' own. False, with nothing
    // appended, otherwise.
    static bool AppendAsciiValue(std::string& out, registry::ValueType type,
                                 const std::uint8_t* data, std::uint32_t length,
                                 ExportFormat format);
    static bool AppendAsciiValue(TextBuffer<char>& out, registry::ValueType type,
                                 const std::uint8_t* data, std::uint32_t length,
                                 ExportFormat format);
};

}  // namespace zubrel::regfile
