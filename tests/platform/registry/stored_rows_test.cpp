// ReadName: what it accepts and copies equals a unit-by-unit reading of the stored bytes, for
// every length up to a few words and a unit it must refuse at every place.
#include "platform/registry/stored_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::registry {
namespace {

// The rule read one unit at a time.
bool ReadsAsName(const std::vector<std::uint8_t>& bytes, bool keyName) {
    if (bytes.size() % 2 != 0 || bytes.size() / 2 > kEngineMaxNameUnits) {
        return false;
    }
    if (bytes.empty()) {
        return !keyName;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (unit == u'\0' || (keyName && unit == u'\\')) {
            return false;
        }
    }
    return true;
}

std::vector<std::uint8_t> Bytes(const std::u16string& units) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

void ExpectReadAsTheRuleSays(const std::vector<std::uint8_t>& bytes, bool keyName) {
    const bool expected = ReadsAsName(bytes, keyName);
    std::vector<char16_t> out(kEngineMaxNameUnits + 1, u'?');
    std::size_t units = 0;
    EXPECT_EQ(ReadName(bytes, keyName, out.data(), &units), expected)
        << bytes.size() << " bytes, key name " << keyName;
    std::u16string copied;
    EXPECT_EQ(ReadName(bytes, keyName, copied), expected);
    if (expected) {
        ASSERT_EQ(units, bytes.size() / 2);
        EXPECT_EQ(Bytes(std::u16string(out.data(), units)), bytes);
        EXPECT_EQ(Bytes(copied), bytes);
    }
}

TEST(StoredRowsTest, ReadNameRefusesANulOrAKeyNameBackslashAtEveryPlace) {
    // A NUL and a backslash, and units that hold their bytes without being either.
    const char16_t placed[] = {u'\0', u'\\', 0x5C00, 0x0100, 0x005D, 0x8000, 0xFFFF, 0x00FF};
    for (std::size_t length = 0; length <= 20; ++length) {
        const std::u16string plain(length, u'a');
        for (const bool keyName : {false, true}) {
            ExpectReadAsTheRuleSays(Bytes(plain), keyName);
            for (std::size_t at = 0; at < length; ++at) {
                for (const char16_t unit : placed) {
                    std::u16string name = plain;
                    name[at] = unit;
                    ExpectReadAsTheRuleSays(Bytes(name), keyName);
                }
            }
        }
    }
}

TEST(StoredRowsTest, ReadNameRefusesHalfUnitsAndNamesPastTheLimit) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool keyName;
        bool read;
    };
    const Case cases[] = {
        {{0x41, 0x00, 0x42}, false, false},
        {{}, false, true},
        {{}, true, false},
        {Bytes(std::u16string(kEngineMaxNameUnits, u'n')), true, true},
        {Bytes(std::u16string(kEngineMaxNameUnits + 1, u'n')), false, false},
    };
    for (const Case& row : cases) {
        std::vector<char16_t> out(kEngineMaxNameUnits + 1);
        std::size_t units = 0;
        EXPECT_EQ(ReadName(row.bytes, row.keyName, out.data(), &units), row.read)
            << row.bytes.size() << " bytes";
    }
}

}  // namespace
}  // namespace zubrel::platform::registry
