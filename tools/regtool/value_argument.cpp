// Parsing value types, value data and numbers from the command line.
#include "value_argument.h"

#include <algorithm>
#include <array>

#include "registry/value_data.h"
#include "registry/value_type.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

// Turns command-line text into a type number, a number or the bytes of a registry value.
// ParseDataArguments picks a parser by type, and each parser reports a problem through the error
// text of its ParsedData, so callers must look at the error before using the bytes. The type has
// to be known first, because the same argument reads differently under each type: "10" is text for
// REG_SZ, ten for REG_DWORD and the single byte 0x10 for a hex type.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// Only `a` is converted to upper case, so `b` must already be in upper case to match.
bool EqualsIgnoringAsciiCase(std::string_view a, std::u16string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (char16_t(AsciiUpper(a[i])) != b[i]) {
            return false;
        }
    }
    return true;
}

std::string WithoutSpaces(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c != ' ' && c != '\t') {
            result += c;
        }
    }
    return result;
}

ParsedData ParseText(std::span<const std::string> data) {
    ParsedData parsed;
    if (data.size() > 1) {
        parsed.error = "this type takes one --data";
        return parsed;
    }
    // No --data is treated as empty text, which still goes through AppendTextBytes so that the
    // value gets its NUL.
    const std::optional<std::u16string> text = Utf8ToUtf16(data.empty() ? "" : data[0]);
    if (!text) {
        parsed.error = "the data is not UTF-8 text";
        return parsed;
    }
    registry::AppendTextBytes(parsed.bytes, *text);
    return parsed;
}

ParsedData ParseDword(std::uint32_t type, std::span<const std::string> data) {
    ParsedData parsed;
    if (data.size() != 1) {
        parsed.error = "this type takes one --data NUMBER";
        return parsed;
    }
    const std::optional<std::uint64_t> number = ParseNumber(data[0], 0xFFFFFFFFu);
    if (!number) {
        parsed.error = "the data is not a number from 0 to 0xffffffff";
        return parsed;
    }
    const std::array<std::uint8_t, 4> bytes =
        registry::DwordBytes(static_cast<std::uint32_t>(*number));
    parsed.bytes.assign(bytes.begin(), bytes.end());
    // DwordBytes gives the byte order of REG_DWORD; the big-endian type holds the same four bytes
    // reversed.
    if (type == registry::REG_DWORD_BIG_ENDIAN) {
        std::reverse(parsed.bytes.begin(), parsed.bytes.end());
    }
    return parsed;
}

ParsedData ParseMultiString(std::span<const std::string> data) {
    ParsedData parsed;
    if (data.empty() || (data.size() == 1 && data[0].empty())) {
        // The empty list is just the closing zero unit, with no strings before it.
        parsed.bytes = {0, 0};
        return parsed;
    }
    for (const std::string& argument : data) {
        std::string_view rest = argument;
        while (true) {
            // Looks for a backslash followed by the digit 0, not a NUL character. Without a
            // separator, substr takes all that remains and the loop ends after this item.
            const std::size_t separator = rest.find("\\0");
            const std::string_view item = rest.substr(0, separator);
            const std::optional<std::u16string> text = Utf8ToUtf16(item);
            if (!text) {
                parsed.error = "the data is not UTF-8 text";
                return parsed;
            }
            // An empty string would read as the end of the list and hide the strings after it. A
            // separator at the start or end of an argument, or two in a row, is refused here too.
            if (text->empty()) {
                parsed.error = "a string of a multi-string cannot be empty";
                return parsed;
            }
            registry::AppendTextBytes(parsed.bytes, *text);
            if (separator == std::string_view::npos) {
                break;
            }
            rest = rest.substr(separator + 2);
        }
    }
    // Each string already has its own NUL, so this extra zero unit ends the list.
    parsed.bytes.push_back(0);
    parsed.bytes.push_back(0);
    return parsed;
}

// "1" or "ff": one byte; nothing for other text.
std::optional<std::uint8_t> HexByte(std::string_view item) {
    if (item.empty() || item.size() > 2) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : item) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return static_cast<std::uint8_t>(value);
}

ParsedData ParseBytes(std::span<const std::string> data) {
    ParsedData parsed;
    if (data.size() > 1) {
        parsed.error = "this type takes one --data";
        return parsed;
    }
    // The items below are views into this string, so it must stay alive and unchanged until they
    // are parsed.
    const std::string text = WithoutSpaces(data.empty() ? "" : data[0]);
    std::vector<std::string_view> items;
    if (text.find(',') != std::string::npos) {
        std::size_t start = 0;
        // `<=` lets a trailing comma yield one last empty item, which HexByte refuses: "1,2," is
        // an error, not two bytes.
        while (start <= text.size()) {
            const std::size_t comma = std::min(text.find(',', start), text.size());
            items.push_back(std::string_view(text).substr(start, comma - start));
            start = comma + 1;
        }
    } else if (text.size() % 2 == 0) {
        // Empty text also comes here, adds no items and gives a value of zero bytes.
        for (std::size_t i = 0; i < text.size(); i += 2) {
            items.push_back(std::string_view(text).substr(i, 2));
        }
    } else {
        items.push_back(text);  // "f" is one byte; a longer odd run is refused below
    }
    for (std::string_view item : items) {
        const std::optional<std::uint8_t> byte = HexByte(item);
        if (!byte) {
            parsed.error = "the data is not hex bytes such as 01,02,ff or 0102ff";
            parsed.bytes.clear();
            return parsed;
        }
        parsed.bytes.push_back(*byte);
    }
    return parsed;
}

}  // namespace

std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
    unsigned base = 10;
    // A bare "0x" is too short for the prefix, so it is read as decimal and refused at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return std::nullopt;
        }
        // Tests before multiplying, so that the value can neither pass `max` nor overflow. With
        // max 4294967295 and 429496729 read so far, a next digit 5 gives the limit 429496729 and
        // is accepted; a 6 gives 429496728 and is refused.
        if (value > (max - static_cast<unsigned>(digit)) / base) {
            return std::nullopt;
        }
        value = value * base + static_cast<unsigned>(digit);
    }
    return value;
}

std::optional<std::uint32_t> ParseTypeArgument(std::string_view text) {
    // Names are tried before numbers. A number need not belong to a named type: any 32-bit value
    // is accepted, and ParseDataArguments then reads its data as hex bytes.
    for (std::uint32_t code = registry::REG_NONE; code <= registry::REG_RESOURCE_LIST; ++code) {
        if (EqualsIgnoringAsciiCase(text, registry::TypeName(code))) {
            return code;
        }
    }
    const std::optional<std::uint64_t> number = ParseNumber(text, 0xFFFFFFFFu);
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*number);
}

ParsedData ParseDataArguments(std::uint32_t type, std::span<const std::string> data) {
    switch (type) {
        case registry::REG_SZ:
        case registry::REG_EXPAND_SZ:
        case registry::REG_LINK:
            return ParseText(data);
        case registry::REG_DWORD:
        case registry::REG_DWORD_BIG_ENDIAN:
            return ParseDword(type, data);
        case registry::REG_MULTI_SZ:
            return ParseMultiString(data);
        default:
            return ParseBytes(data);
    }
}

}  // namespace zubrel::regtool
