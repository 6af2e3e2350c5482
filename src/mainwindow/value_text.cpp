// Data texts and icons of the value list's rows.
#include "mainwindow/value_text.h"

#include <cstdio>

namespace zubrel::mainwindow {

namespace {

using namespace registry;

// UTF-16LE text up to its first NUL or the end of the data; an odd last byte pairs with the
// zero that follows it in the read buffer.
std::u16string TextUpToNul(std::span<const std::uint8_t> data) {
    std::u16string text;
    for (std::size_t i = 0; i < data.size(); i += 2) {
        const std::uint8_t high = i + 1 < data.size() ? data[i + 1] : 0;
        const char16_t unit = static_cast<char16_t>(data[i] | (high << 8));
        if (unit == 0) {
            break;
        }
        text.push_back(unit);
    }
    return text;
}

std::u16string DwordText(std::span<const std::uint8_t> data) {
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4 && i < data.size(); ++i) {
        number |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    }
    char buffer[32];
    const int length = std::snprintf(buffer, sizeof buffer, "%u (%#08X)", number, number);
    return std::u16string(buffer, buffer + length);
}

}  // namespace

std::u16string BytesText(std::span<const std::uint8_t> data) {
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    std::u16string text;
    text.reserve(data.empty() ? 0 : data.size() * 3 - 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            text.push_back(u' ');
        }
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0F]);
    }
    return text;
}

std::u16string ValueDataText(ValueType type, std::span<const std::uint8_t> data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_LINK:
        case REG_MULTI_SZ:  // the first string of the list
            return TextUpToNul(data);
        case REG_DWORD:
            return DwordText(data);
        default:
            return BytesText(data);
    }
}

ValueIcon ValueIconOf(ValueType type) {
    switch (type) {
        case REG_SZ:
            return ValueIcon::Text;
        case REG_EXPAND_SZ:
            return ValueIcon::Expandable;
        case REG_BINARY:
            return ValueIcon::Bytes;
        case REG_DWORD:
        case REG_DWORD_BIG_ENDIAN:
            return ValueIcon::Number;
        case REG_MULTI_SZ:
            return ValueIcon::List;
        default:
            return ValueIcon::Blank;
    }
}

}  // namespace zubrel::mainwindow
