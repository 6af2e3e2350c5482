// Names and data of a generated registry: device-like words, types and sizes.
#include "generate/synthetic_content.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "registry/value_data.h"
#include "registry/value_type.h"

namespace zubrel::generate {

namespace {

// PickWord relies on this order: the first kCommonWords entries are the common ones, so a new
// common word goes before "Réglages" and raises that count. No word holds a digit, which keeps the
// number that ends a key or value name distinct from the words before it.
constexpr std::array<std::u16string_view, 48> kWords{
    u"Software", u"Microsoft", u"Shell",   u"Drivers",  u"Builtin", u"Display",   u"Settings",
    u"Comm",     u"Network",   u"Power",   u"Explorer", u"Control", u"Panel",     u"Input",
    u"Audio",    u"Serial",    u"Device",  u"Services", u"Time",    u"Zone",      u"Owner",
    u"Today",    u"Backlight", u"Battery", u"Keyboard", u"Touch",   u"Calibrate", u"Sounds",
    u"Modem",    u"Bluetooth", u"Storage", u"Profile",  u"Font",    u"Color",     u"Scheme",
    u"Inbox",    u"Pocket",    u"Word",    u"Media",    u"Player",  u"Sync",      u"Radio",
    u"Réglages", u"Ελληνικά",  u"Данные",  u"Gps",      u"Usb",     u"Wlan"};
// The last six are rarer: non-Latin letters and acronyms.
constexpr std::uint32_t kCommonWords = 42;

constexpr std::array<std::u16string_view, 8> kExtensions{u".dll", u".exe", u".wav", u".bmp",
                                                         u".txt", u".lnk", u".htm", u".cpl"};

// The 5 percent branch draws from the whole list, not just its tail, so one of the last six comes
// up in about 5% x 6/48 = 0.6% of the picks.
std::u16string_view PickWord(RandomSource& random) {
    const std::uint32_t bound = random.Percent(95) ? kCommonWords : kWords.size();
    return kWords[random.Below(bound)];
}

// Only a to z change. Other letters pass through, so "Réglages" becomes "RéGLAGES" and the Greek
// and Cyrillic words stay as listed.
char16_t Upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// Words run together in CamelCase, all upper or all lower case, sometimes with spaces.
std::u16string Words(RandomSource& random, std::uint32_t count) {
    // Casing and spacing are drawn once per call and hold for the whole text. `spaced` is drawn
    // even for a single word, where it has no effect; skipping that draw would shift the numbers
    // that later draws get from the same seed.
    const std::uint32_t casing = random.Below(10);  // 0: upper, 1: lower, else as written
    const bool spaced = random.Percent(15);
    std::u16string text;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (spaced && i > 0) {
            text += u' ';
        }
        for (char16_t c : PickWord(random)) {
            text += casing == 0 ? Upper(c) : casing == 1 ? Lower(c) : c;
        }
    }
    return text;
}

std::u16string Number(std::uint32_t n) {
    std::u16string digits;
    // The body runs before the test so that 0 yields "0" and not an empty text. Digits come out
    // lowest first, hence the insert at the front: 305 grows as "5", "05", "305".
    do {
        digits.insert(digits.begin(), char16_t(u'0' + n % 10));
        n /= 10;
    } while (n != 0);
    return digits;
}

// A quarter are file paths, a quarter numbers below 100000 and half one to four words. The result
// is never empty, which the string lists in SyntheticValueData depend on.
std::u16string Text(RandomSource& random) {
    switch (random.Below(4)) {
        case 0:
            return u"\\Windows\\" + Words(random, random.Between(1, 2)) +
                   std::u16string(kExtensions[random.Below(kExtensions.size())]);
        case 1:
            return Number(random.Below(100000));
        default:
            return Words(random, random.Between(1, 4));
    }
}

// 60 to 150 characters: the long texts of a device (descriptions, search paths).
std::u16string LongText(RandomSource& random) {
    const std::uint32_t length = random.Between(60, 150);
    std::u16string text;
    while (text.size() < length) {
        text += Words(random, 1);
        text += u' ';
    }
    // The loop ends at or past `length`, so this never pads. With a length of 60, a text of 58
    // that gains "Drivers " has 66 and is cut back to end in "Dr".
    text.resize(length);
    return text;
}

std::vector<std::uint8_t> Bytes(RandomSource& random) {
    const std::uint32_t size = random.Percent(90) ? random.Between(1, 32) : random.Between(33, 300);
    std::vector<std::uint8_t> data(size);
    for (auto& byte : data) {
        byte = static_cast<std::uint8_t>(random.Next());
    }
    return data;
}

// The four ranges are equally likely, so small numbers turn up far more often than an even draw
// over 32 bits would give.
std::uint32_t DwordNumber(RandomSource& random) {
    switch (random.Below(4)) {
        case 0:
            return random.Below(2);
        case 1:
            return random.Below(100);
        case 2:
            return random.Below(65536);
        default:
            return static_cast<std::uint32_t>(random.Next());
    }
}

// SyntheticValueData has no case for these, so they get random bytes. Each is picked for about
// 0.5% of the values, a quarter of the 2% that kTypeWeights gives them together.
constexpr std::array<std::uint32_t, 4> kUnknownTypes{11, 0x20, 0xFFFF, 0x80000001u};

// Stands for "one of kUnknownTypes" in the weights below.
constexpr std::uint32_t kAnyUnknownType = 0xFFFFFFFFu;

struct TypeWeight {
    std::uint32_t type;
    std::uint32_t weight;  // out of 100
};
// The weights must add up to 100, the range PickType rolls in. With a smaller sum the rest would
// go to REG_SZ; with a larger one the last entries would lose part of their share.
constexpr std::array<TypeWeight, 10> kTypeWeights{{{registry::REG_SZ, 38},
                                                   {registry::REG_DWORD, 30},
                                                   {registry::REG_BINARY, 10},
                                                   {registry::REG_MULTI_SZ, 6},
                                                   {registry::REG_EXPAND_SZ, 5},
                                                   {registry::REG_NONE, 3},
                                                   {registry::REG_DWORD_BIG_ENDIAN, 2},
                                                   {registry::REG_LINK, 2},
                                                   {registry::REG_RESOURCE_LIST, 2},
                                                   {kAnyUnknownType, 2}}};

// Walks the table, taking each weight off the roll until the rest falls inside an entry. A roll of
// 70 becomes 32 after REG_SZ and 2 after REG_DWORD, and 2 < 10 picks REG_BINARY.
std::uint32_t PickType(RandomSource& random) {
    std::uint32_t roll = random.Below(100);
    for (const auto& entry : kTypeWeights) {
        if (roll < entry.weight) {
            return entry.type == kAnyUnknownType ? kUnknownTypes[random.Below(kUnknownTypes.size())]
                                                 : entry.type;
        }
        roll -= entry.weight;
    }
    return registry::REG_SZ;
}

}  // namespace

std::u16string SyntheticKeyName(RandomSource& random, std::uint32_t ordinal) {
    return Words(random, random.Between(1, 3)) + Number(ordinal);
}

// The 10 percent draw is made for ordinal 0 alone, so a key whose values have distinct ordinals
// gets at most one unnamed value.
std::u16string SyntheticValueName(RandomSource& random, std::uint32_t ordinal) {
    if (ordinal == 0 && random.Percent(10)) {
        return u"";
    }
    return Words(random, random.Between(1, 2)) + Number(ordinal);
}

std::u16string SyntheticKeyClass(RandomSource& random) {
    return random.Percent(90) ? Words(random, random.Between(1, 3)) : LongText(random);
}

SyntheticValue SyntheticValueData(RandomSource& random) {
    SyntheticValue value;
    value.type = PickType(random);
    switch (value.type) {
        case registry::REG_SZ:
        case registry::REG_EXPAND_SZ:
        case registry::REG_LINK:
            registry::AppendTextBytes(value.data,
                                      random.Percent(95) ? Text(random) : LongText(random));
            break;
        case registry::REG_DWORD:
        case registry::REG_DWORD_BIG_ENDIAN: {
            const std::array<std::uint8_t, 4> bytes = registry::DwordBytes(DwordNumber(random));
            value.data.assign(bytes.begin(), bytes.end());
            if (value.type == registry::REG_DWORD_BIG_ENDIAN) {
                // The big-endian type holds the same four bytes as REG_DWORD in the opposite
                // order.
                std::reverse(value.data.begin(), value.data.end());
            }
            break;
        }
        case registry::REG_MULTI_SZ: {
            const std::uint32_t count = random.Between(1, 3);
            for (std::uint32_t i = 0; i < count; ++i) {
                // An empty string inside the list would read as its end; Text() never returns one.
                registry::AppendTextBytes(value.data, Text(random));
            }
            // One more UTF-16 null, as two zero bytes, closes the list after its last string.
            value.data.push_back(0);
            value.data.push_back(0);
            break;
        }
        // REG_BINARY, REG_NONE, REG_RESOURCE_LIST and the unknown types get bytes with no inner
        // structure.
        default:
            value.data = Bytes(random);
            break;
    }
    return value;
}

}  // namespace zubrel::generate
