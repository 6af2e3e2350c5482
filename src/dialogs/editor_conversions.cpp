// The editors' conversions.
#include "dialogs/editor_conversions.h"

#include <algorithm>

#include "registry/value_data.h"

namespace zubrel::dialogs {

namespace {

// Converts between stored bytes and the text the editor fields show, with no state kept between
// calls. Multi-strings trade NUL units for line breaks, and the routine that counts saved units
// must step through the text just as the one that saves it does. Numbers go through one lenient
// parser that gives a result for any text, and the byte field uses the same parser for each pair
// of digits.
constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';

bool IsSpace(char16_t unit) {
    // The range from tab to CR also takes in line feed, vertical tab and form feed.
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

int DigitValue(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0';
    }
    if (unit >= u'a' && unit <= u'z') {
        return unit - u'a' + 10;
    }
    if (unit >= u'A' && unit <= u'Z') {
        return unit - u'A' + 10;
    }
    // Higher than any supported base, so the caller's digit test fails and the number ends there.
    return 99;
}

}  // namespace

std::u16string MultiStringText(std::span<const std::uint8_t> data) {
    const std::u16string units = registry::UnitsOf(data);
    std::u16string text;
    // Each NUL grows by one unit; the extra eighth only saves reallocations and is no limit.
    text.reserve(units.size() + units.size() / 8);
    for (char16_t unit : units) {
        if (unit == u'\0') {
            text.push_back(kCr);
            text.push_back(kLf);
        } else {
            text.push_back(unit);
        }
    }
    return text;
}

std::vector<std::uint8_t> MultiStringBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == kCr) {
            unit = u'\0';
            // Skips the LF of the pair, so "a", CR, LF, "b" saves as a, NUL, b. A CR at the very
            // end still gives its NUL, and the loop then stops.
            ++i;
        }
        // Units are stored low byte first.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

std::size_t MultiStringSavedUnits(std::u16string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kCr) {
            ++i;
        }
        ++units;
    }
    return units;
}

std::uint32_t ParseNumber(std::u16string_view text, unsigned base) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // In base 16 the conversion takes "0x" or "0X" before the digits.
    if (base == 16 && i + 1 < text.size() && text[i] == u'0' &&
        (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        i += 2;
    }
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base)) {
            break;
        }
        value = value * base + static_cast<unsigned>(digit);
        // Clamping after each digit keeps the next multiplication within 64 bits however long the
        // text is; the flag remembers that the limit was passed.
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Tested before the sign, so a number that is too large gives 0xFFFFFFFF even after a minus.
    if (overflow) {
        return 0xFFFFFFFFu;
    }
    const auto number = static_cast<std::uint32_t>(value);
    // Unsigned subtraction wraps by definition: "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<std::uint32_t>(0u - number) : number;
}

std::u16string NumberText(std::uint32_t number, unsigned base) {
    std::u16string digits;
    // The body runs once even for 0, which gives "0". Digits come out lowest first and are
    // reversed afterwards.
    do {
        const unsigned digit = number % base;
        digits.push_back(static_cast<char16_t>(digit < 10 ? u'0' + digit : u'A' + digit - 10));
        number /= base;
    } while (number != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

std::vector<std::uint8_t> ByteTextBytes(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 3 + 1);
    for (std::size_t start = 0; start < text.size(); start += 3) {
        const std::u16string_view digits = text.substr(start, 2);
        // A pair that does not start with a digit, such as "G1", gives 0 but still takes up a
        // byte, so the bytes after it keep their positions.
        bytes.push_back(static_cast<std::uint8_t>(ParseNumber(digits, 16) & 0xFF));
    }
    return bytes;
}

}  // namespace zubrel::dialogs
