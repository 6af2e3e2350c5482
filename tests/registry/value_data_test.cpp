// Value data: text and words from bytes and back, the byte text, and opening a location.
#include "registry/value_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "registry/root_key.h"
#include "temp_registry.h"
#include "value_bytes.h"

namespace zubrel::registry {
namespace {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_SUCCESS;
using testsupport::Bytes;

// Checks how a value's bytes become UTF-16 units, text, 32-bit words and readable hex, and how a
// location is opened into a scoped key. The conversion tests keep no state: they compare literals
// or run tables whose rows SCOPED_TRACE names on failure. The last test works on a temporary
// registry and is one sequence, in which a single ScopedKey passes through several opens and each
// step builds on what the one before left held.
struct TextCase {
    const char* what;
    Bytes data;
    std::u16string units;  // UnitsOf
    std::u16string text;   // TextOf
};

TEST(ValueDataTest, TextFromBytes) {
    // Expected units containing a NUL are built with an explicit length, since the constructor
    // taking only a pointer would stop at that NUL.
    const TextCase cases[] = {
        {"empty", {}, u"", u""},
        {"stored text", {0x61, 0, 0x62, 0, 0, 0}, std::u16string(u"ab\0", 3), u"ab"},
        {"no NUL: taken whole", {0x61, 0, 0x62, 0}, u"ab", u"ab"},
        {"embedded NUL ends the text", {0x61, 0, 0, 0, 0x62, 0}, std::u16string(u"a\0b", 3), u"a"},
        {"odd length: the last byte is a unit", {0x61, 0, 0x62}, u"ab", u"ab"},
        {"one byte", {0x41}, u"A", u"A"},
        {"odd after a NUL", {0, 0, 0x62}, std::u16string(u"\0b", 2), u""},
        {"high bytes kept", {0xAC, 0x20, 0x2D, 0x4E}, u"\u20AC\u4E2D", u"\u20AC\u4E2D"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The count has to agree with the units in full, not with the text: 61 00 00 00 62 00 is
        // three units, though its text is just "a".
        EXPECT_EQ(UnitCount(c.data), c.units.size());
        EXPECT_EQ(UnitsOf(c.data), c.units);
        EXPECT_EQ(TextOf(c.data), c.text);
    }
}

TEST(ValueDataTest, TextToBytesCountsTheNul) {
    EXPECT_EQ(TextBytes(u""), (Bytes{0, 0}));
    EXPECT_EQ(TextBytes(u"a\u20AC"), (Bytes{0x61, 0, 0xAC, 0x20, 0, 0}));
    EXPECT_EQ(TextBytes(u"Owner"), testsupport::Utf16(u"Owner"));
    // Appending adds a NUL after each string and none to close the list, so two one-letter strings
    // take eight bytes.
    Bytes list;
    AppendTextBytes(list, u"a");
    AppendTextBytes(list, u"b");
    EXPECT_EQ(list, (Bytes{0x61, 0, 0, 0, 0x62, 0, 0, 0}));
    EXPECT_EQ(TextOf(TextBytes(u"\\HKEY_LOCAL_MACHINE")), u"\\HKEY_LOCAL_MACHINE");
}

TEST(ValueDataTest, DwordFromAndToBytes) {
    struct Case {
        const char* what;
        Bytes data;
        std::uint32_t word;
    };
    const Case cases[] = {
        {"empty reads as zero", {}, 0},
        {"one byte", {0x2A}, 0x2A},
        {"three bytes: the high byte zero", {0x01, 0x02, 0x03}, 0x030201},
        {"four bytes, little-endian", {0x02, 0x00, 0x00, 0x80}, 2147483650u},
        {"beyond four ignored", {0x61, 0x62, 0x63, 0x00, 0xFF}, 0x00636261},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DwordOf(c.data), c.word);
    }
    // The top bit is set, so the round trip covers a word beyond the signed 32-bit range.
    const auto bytes = DwordBytes(0x80000002u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), testsupport::Word(0x80000002u));
    EXPECT_EQ(DwordOf(bytes), 0x80000002u);
}

TEST(ValueDataTest, ByteTextIsTwoUpperDigitsABlankBetween) {
    EXPECT_EQ(ByteText({}), u"");
    EXPECT_EQ(ByteText(Bytes{0}), u"00");
    EXPECT_EQ(ByteText(Bytes{1, 171, 255}), u"01 AB FF");
    // Blanks stand only between bytes: 4096 * 2 digits and 4095 blanks make 12287 units.
    const Bytes many(4096, 0x0A);
    EXPECT_EQ(ByteText(many).size(), 3u * 4096 - 1);
}

TEST(ValueDataTest, OpenLocationHoldsRootsAndOpensKeys) {
    testsupport::TempRegistry temp;
    const RegistryStore& store = temp.Store();
    temp.CreateKey(RootKey::HKEY_LOCAL_MACHINE, u"\\Software\\Apps");

    ScopedKey key(store);
    // An empty subpath yields the root's own handle, which the next open then replaces in the same
    // ScopedKey.
    EXPECT_EQ(OpenLocation(store, {RootKey::HKEY_USERS, u""}, key), ERROR_SUCCESS);
    EXPECT_EQ(key.Get(), RootHandle(RootKey::HKEY_USERS));

    EXPECT_EQ(OpenLocation(store, {RootKey::HKEY_LOCAL_MACHINE, u"\\Software\\Apps"}, key),
              ERROR_SUCCESS);
    ASSERT_TRUE(key);
    EXPECT_NE(key.Get(), RootHandle(RootKey::HKEY_LOCAL_MACHINE));
    // The raw handle is kept aside so that it can be queried after `key` has let go of it, which
    // shows that it was really closed.
    const KeyHandle opened = key.Get();
    // Starts at 99 so that the zero expected below can only come from the query.
    std::uint32_t subKeys = 99;
    EXPECT_EQ(store.QueryKeyInfo(opened, &subKeys), ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);

    // A failed open leaves nothing held, and the key held before is closed.
    EXPECT_EQ(OpenLocation(store, {RootKey::HKEY_LOCAL_MACHINE, u"\\Missing"}, key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key);
    EXPECT_EQ(store.QueryKeyInfo(opened, &subKeys), ERROR_INVALID_HANDLE);

    EXPECT_EQ(OpenLocation(store, {}, key), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(key);
}

}  // namespace
}  // namespace zubrel::registry
