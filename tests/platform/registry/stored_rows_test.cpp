// The checks of a stored name: whole units within the limit, no NUL anywhere, and for a key
// name no backslash and not empty, wherever the unit stands in the groups the check reads.
#include "platform/registry/stored_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::registry {
namespace {

std::vector<std::uint8_t> Stored(std::u16string_view units) {
    std::vector<std::uint8_t> bytes(units.size() * 2);
    if (!units.empty()) {
        std::memcpy(bytes.data(), units.data(), bytes.size());
    }
    return bytes;
}

// What ReadName gives for `units` as a key name and as a value name; the units read back.
struct Read {
    bool key = false;
    bool value = false;
    std::u16string units;
};
Read ReadBoth(std::span<const std::uint8_t> bytes) {
    Read read;
    std::vector<char16_t> out(kEngineMaxNameUnits);
    std::size_t units = 0;
    read.key = ReadName(bytes, true, out.data(), &units);
    std::u16string value;
    read.value = ReadName(bytes, false, value);
    read.units = value;
    return read;
}

TEST(StoredNameTest, EveryPlaceOfANulOrABackslashIsSeen) {
    for (std::size_t length = 1; length <= 19; ++length) {
        std::u16string name;
        for (std::size_t i = 0; i < length; ++i) {
            name.push_back(static_cast<char16_t>(u'A' + i));
        }
        const Read plain = ReadBoth(Stored(name));
        EXPECT_TRUE(plain.key && plain.value) << length;
        EXPECT_EQ(plain.units, name);
        for (std::size_t at = 0; at < length; ++at) {
            std::u16string odd = name;
            odd[at] = u'\0';
            const Read nul = ReadBoth(Stored(odd));
            EXPECT_FALSE(nul.key || nul.value) << length << " " << at;
            odd[at] = u'\\';
            const Read backslash = ReadBoth(Stored(odd));
            EXPECT_FALSE(backslash.key) << length << " " << at;
            EXPECT_TRUE(backslash.value) << length << " " << at;
        }
    }
}

TEST(StoredNameTest, EmptyHalfAndOversizedNames) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool key;
        bool value;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false, true},
        {"half a unit", {0x41}, false, false},
        {"one and a half units", {0x41, 0x00, 0x42}, false, false},
        {"the longest", Stored(std::u16string(kEngineMaxNameUnits, u'n')), true, true},
        {"one unit too long", Stored(std::u16string(kEngineMaxNameUnits + 1, u'n')), false, false},
    };
    for (const Case& c : cases) {
        const Read read = ReadBoth(c.bytes);
        EXPECT_EQ(read.key, c.key) << c.what;
        EXPECT_EQ(read.value, c.value) << c.what;
    }
}

}  // namespace
}  // namespace zubrel::platform::registry
