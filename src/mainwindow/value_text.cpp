// Data texts and icons of the value list's rows.
#include "mainwindow/value_text.h"

#include <cstdio>

#include "registry/limits.h"
#include "registry/value_data.h"

namespace zubrel::mainwindow {

using namespace registry;

// Turns a value's type and raw bytes into the text and icon of a list row. ValueRowText limits the
// data and leaves the format to ValueDataText; ValueIconOf looks at the type alone.
std::u16string ValueDataText(ValueType type, std::span<const std::uint8_t> data) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_LINK:
        case REG_MULTI_SZ:  // the first string of the list
            return TextOf(data);
        case REG_DWORD: {
            const std::uint32_t number = DwordOf(data);
            char buffer[32];
            // The width of 8 includes the "0X" prefix: 255 gives "255 (0X0000FF)", and 0, which
            // gets no prefix, gives "0 (00000000)". The longest result has 23 characters.
            const int length = std::snprintf(buffer, sizeof buffer, "%u (%#08X)", number, number);
            return std::u16string(buffer, buffer + length);
        }
        default:
            return ByteText(data);
    }
}

std::u16string ValueRowText(ValueType type, std::span<const std::uint8_t> data) {
    // Data of exactly kDataCapacity bytes is shown without the ellipsis; one byte more adds it.
    if (data.size() <= kDataCapacity) {
        return ValueDataText(type, data);
    }
    return ValueDataText(type, data.first(kDataCapacity)) + u"\u2026";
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
        // Big-endian numbers share this icon, though ValueDataText shows them as bytes.
        case REG_DWORD_BIG_ENDIAN:
            return ValueIcon::Number;
        case REG_MULTI_SZ:
            return ValueIcon::List;
        default:
            return ValueIcon::Blank;
    }
}

}  // namespace zubrel::mainwindow
