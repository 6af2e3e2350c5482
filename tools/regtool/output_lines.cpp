// Formatting key and value lines for regtool's output.
#include "output_lines.h"

#include <optional>
#include <vector>

#include "registry/value_data.h"
#include "registry/value_type.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

// Builds the text lines for keys and values from UTF-16 names and raw data bytes. ValueLine quotes
// the name, adds the type and lets DataText choose a form for the data; the As helpers accept only
// data that fits its type exactly, and what they refuse falls through to HexData, so malformed
// data is still shown byte by byte. Key names take a separate path through AppendKeyText, which
// escapes differently from Quote. No state is kept between calls.
constexpr char kHexDigits[] = "0123456789abcdef";

// Writes exactly `digits` digits, highest first, with leading zeros: 42 with 8 digits gives
// 0000002a. Bits above those digits are dropped.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        out += kHexDigits[(value >> (4 * i)) & 0xF];
    }
}

bool IsControl(char16_t unit) {
    return unit < 0x20 || unit == 0x7F;
}
bool IsSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDFFF;
}

std::string Quote(std::u16string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit == u'\\' || unit == u'"') {
            out += '\\';
            out += static_cast<char>(unit);
        } else if (unit == u'\n') {
            out += "\\n";
        } else if (unit == u'\r') {
            out += "\\r";
        } else if (unit == u'\t') {
            out += "\\t";
        } else if (IsControl(unit)) {
            out += "\\x";
            AppendHex(out, unit, 2);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() &&
                   text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // A full surrogate pair is one character, so both halves are converted together. The
            // extra step then skips the low half, which would otherwise be escaped as unpaired.
            out += Utf16ToUtf8(text.substr(i, 2));
            ++i;
        } else if (IsSurrogate(unit)) {
            out += "\\u";
            AppendHex(out, unit, 4);
        } else {
            AppendUtf8(out, unit);
        }
    }
    out += '"';
    return out;
}

// The text of a well-formed text value: its units, one NUL at the end and none before.
std::optional<std::u16string> AsText(std::span<const std::uint8_t> data) {
    const std::u16string units = registry::UnitsOf(data);
    // The first NUL must also be the last unit, which refuses both an inner NUL and a missing one.
    // Emptiness is tested first because size() - 1 would wrap to npos and equal the result of a
    // failed find.
    if (data.size() % 2 != 0 || units.empty() || units.find(u'\0') != units.size() - 1) {
        return std::nullopt;
    }
    return units.substr(0, units.size() - 1);
}

// The strings of a well-formed multi-string: non-empty strings, each with its NUL, then a NUL.
std::optional<std::vector<std::u16string>> AsMultiString(std::span<const std::uint8_t> data) {
    const std::u16string units = registry::UnitsOf(data);
    if (data.size() % 2 != 0 || units.empty() || units.back() != u'\0') {
        return std::nullopt;
    }
    std::vector<std::u16string> strings;
    std::size_t start = 0;
    // Ends at the closing NUL. For the three units 'a', NUL, NUL the string ends at 1 and start
    // becomes 2, which stops the loop; a single NUL never enters it and gives an empty list.
    while (start + 1 < units.size()) {
        const std::size_t end = units.find(u'\0', start);
        // Refuses an empty string inside the list, and a last string whose NUL is also the final
        // unit, as in the two units 'a', NUL, where the closing NUL is missing.
        if (end == start || end == units.size() - 1) {
            return std::nullopt;
        }
        strings.push_back(units.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

std::string HexData(std::span<const std::uint8_t> data) {
    std::string out = "hex:";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        AppendHex(out, data[i], 2);
    }
    return out;
}

std::string DataText(std::uint32_t type, std::span<const std::uint8_t> data) {
    switch (type) {
        case registry::REG_SZ:
        case registry::REG_EXPAND_SZ:
        case registry::REG_LINK:
            if (const auto text = AsText(data)) {
                return Quote(*text);
            }
            break;
        case registry::REG_DWORD:
            if (data.size() == 4) {
                const std::uint32_t number = registry::DwordOf(data);
                std::string out = "0x";
                AppendHex(out, number, 8);
                return out + " (" + std::to_string(number) + ")";
            }
            break;
        case registry::REG_MULTI_SZ:
            if (const auto strings = AsMultiString(data)) {
                std::string out;
                for (const std::u16string& text : *strings) {
                    out += out.empty() ? "" : ",";
                    out += Quote(text);
                }
                // Empty when the list has no strings, the one case in which DataText returns no
                // text.
                return out;
            }
            break;
        default:
            break;
    }
    return HexData(data);
}

}  // namespace

void AppendKeyText(std::string& out, std::u16string_view keyNameText) {
    for (std::size_t i = 0; i < keyNameText.size(); ++i) {
        const char16_t unit = keyNameText[i];
        if (IsControl(unit)) {
            out += '%';
            AppendHex(out, unit, 2);
        } else if (unit < 0x80) {
            out += static_cast<char>(unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < keyNameText.size() &&
                   keyNameText[i + 1] >= 0xDC00 && keyNameText[i + 1] <= 0xDFFF) {
            // Joins the halves into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (keyNameText[i + 1] - 0xDC00u));
            ++i;
        } else {
            AppendUtf8(out, IsSurrogate(unit) ? 0xFFFDu : unit);
        }
    }
}

std::string KeyLine(std::u16string_view keyNameText) {
    std::string out = "[";
    AppendKeyText(out, keyNameText);
    out += ']';
    return out;
}

std::string QuotedName(std::u16string_view name) {
    return Quote(name);
}

std::string ValueLine(std::u16string_view name, std::uint32_t type,
                      std::span<const std::uint8_t> data) {
    std::string line = Quote(name);
    line += ' ';
    if (type <= registry::REG_RESOURCE_LIST) {
        line += Utf16ToUtf8(registry::TypeName(type));
    } else {
        line += "0x";
        AppendHex(line, type, 8);
    }
    const std::string dataText = DataText(type, data);
    // For an empty multi-string the line ends after the type, without a trailing space.
    if (!dataText.empty()) {
        line += ' ';
        line += dataText;
    }
    return line;
}

}  // namespace zubrel::regtool
