// The editors' conversions and the save of an edited value, on a fresh registry.
#include "dialogs/editor_conversions.h"

#include <gtest/gtest.h>

#include "dialogs/save_edited_value.h"
#include "temp_registry.h"
#include "value_bytes.h"

namespace zubrel::dialogs {
namespace {

using testsupport::Bytes;
using testsupport::Utf16;

// Checks the text and byte conversions behind the value editors, then SaveEditedValue against a
// registry made for each test. The conversion tests need no registry: each runs a table of inputs
// and traces the current row, so a failure names its input. The save tests share a fixture whose
// key holds Colour = red. They pass a record of the value being edited together with the new name
// and bytes, then read the registry back, because the returned result alone does not show what was
// left behind.
const Bytes kAbList = {0x61, 0, 0, 0, 0x62, 0, 0, 0, 0, 0};

TEST(MultiStringConversion, EveryNulIsALineBreakBothWays) {
    struct Case {
        const char* what;
        Bytes stored;
        std::u16string text;
    };
    const Case cases[] = {
        {"a, b and the final empty string", kAbList, u"a\r\nb\r\n\r\n"},
        {"no terminator", {0x61, 0, 0, 0, 0x62, 0}, u"a\r\nb"},
        {"nothing", {}, u""},
        {"a non-Latin unit", {0x16, 0x04, 0, 0}, u"\u0416\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // kAbList is the units a, NUL, b, NUL, NUL, low byte first, so its three NULs become three
        // CR LF pairs. Checking both directions also shows that a list stored without a terminator
        // does not gain one when saved.
        EXPECT_EQ(MultiStringText(c.stored), c.text);
        EXPECT_EQ(MultiStringBytes(c.text), c.stored);
    }
    // The unit after a CR is dropped whatever it is; a CR at the end is a last NUL.
    EXPECT_EQ(MultiStringBytes(u"a\rxb\r"), (Bytes{0x61, 0, 0, 0, 0x62, 0, 0, 0}));
    // Deleting the two trailing line breaks of the list saves 6 bytes, no terminator.
    EXPECT_EQ(MultiStringBytes(u"a\r\nb").size(), 6u);
    // Counts stored units, not characters of the text: a, b and three line breaks give 5, the 10
    // bytes of kAbList.
    EXPECT_EQ(MultiStringSavedUnits(u"a\r\nb\r\n\r\n"), 5u);
}

TEST(NumberConversion, PlatformRulesUnsigned) {
    struct Case {
        std::u16string text;
        unsigned base;
        std::uint32_t number;
    };
    // Reading stops at the first character that is no digit of the base, so 1G gives 1 and binary
    // 102 gives 2. A minus sign wraps modulo 2^32 (-0X1f is 0xFFFFFFE1), while a number too large
    // is held at 0xFFFFFFFF. The 0x prefix counts in base 16 alone; elsewhere 0x10 ends at the x
    // and gives 0.
    const Case cases[] = {
        {u"255", 10, 255},
        {u"FF", 16, 255},
        {u"ff", 16, 255},
        {u"11111111", 2, 255},
        {u"1G", 16, 1},
        {u"  \t42", 10, 42},
        {u"+7", 10, 7},
        {u"-1", 10, 0xFFFFFFFF},
        {u"12x34", 10, 12},
        {u"102", 2, 2},
        {u"", 10, 0},
        {u"xyz", 16, 0},
        {u"-", 10, 0},
        {u"4294967295", 10, 0xFFFFFFFF},
        {u"4294967296", 10, 0xFFFFFFFF},
        {u"99999999999999999999999", 10, 0xFFFFFFFF},
        {u"0x10", 16, 16},
        {u" -0X1f", 16, 0xFFFFFFE1},
        {u"0x", 16, 0},
        {u"0xG", 16, 0},
        {u"0x10", 10, 0},
        {u"0x10", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(ParseNumber(c.text, c.base), c.number);
    }
    EXPECT_EQ(NumberText(255, 16), u"FF");
    EXPECT_EQ(NumberText(255, 2), u"11111111");
    EXPECT_EQ(NumberText(0, 2), u"0");
    EXPECT_EQ(NumberText(0xFFFFFFFF, 10), u"4294967295");
    EXPECT_EQ(NumberText(0x80000002, 16), u"80000002");
}

TEST(ByteTextConversion, OneBytePerGroupOfThree) {
    struct Case {
        std::u16string text;
        Bytes bytes;
    };
    // Two characters make a byte and the third is skipped unread, whatever it is. So 0102 loses
    // its second 0, and in "1 2 3" the 2 sits in the skipped place. A pair without digits still
    // yields a zero byte, and -1 keeps its low byte, FF.
    const Case cases[] = {
        {u"01 AB 00", {0x01, 0xAB, 0x00}},
        {u"0102", {0x01, 0x02}},
        {u"1 2 3", {0x01, 0x03}},
        {u"", {}},
        {u"F", {0x0F}},
        {u"ab-cd", {0xAB, 0xCD}},
        {u"ZZ 10", {0x00, 0x10}},
        {u"-1", {0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(ByteTextBytes(c.text), c.bytes);
    }
}

// The key handle stays open for the whole test, since each edit record carries the handle itself
// and not a path.
class SaveEditedValueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_key = m_registry.Create(registry::RootHandle(registry::RootKey::HKEY_CURRENT_USER),
                                  u"\\Colours");
        m_registry.SetText(m_key, u"Colour", u"red");
    }
    void TearDown() override { m_registry.Device().CloseKey(m_key); }

    // The name given here is the one the value had when editing began; the name to save under goes
    // to SaveEditedValue separately.
    ValueEditRecord Record(std::u16string name, bool isNew = false) {
        return {isNew, m_key, std::move(name), registry::REG_SZ};
    }
    std::optional<testsupport::StoredValue> Stored(std::u16string_view name) {
        return m_registry.Value(registry::RootKey::HKEY_CURRENT_USER, u"\\Colours", name);
    }

    testsupport::TempRegistry m_registry;
    platform::registry::KeyHandle m_key = platform::registry::kNullHandle;
};

TEST_F(SaveEditedValueTest, RenameWritesTheNewNameAndRemovesTheOld) {
    const Bytes blue = Utf16(u"blue");
    EXPECT_EQ(SaveEditedValue(m_registry.Store(), Record(u"Colour"), u"Color", blue).result,
              SaveResult::Saved);
    EXPECT_EQ(Stored(u"Color"), (testsupport::StoredValue{registry::REG_SZ, blue}));
    EXPECT_EQ(Stored(u"Colour"), std::nullopt);
}

TEST_F(SaveEditedValueTest, ANameTakenInAnyLetterCaseIsRefusedAndNothingIsWritten) {
    m_registry.SetText(m_key, u"Shade", u"dark");
    // The name colour is the edited value's own in another case and is refused as well, so a
    // rename cannot change case alone. SHADE collides with a different value.
    for (const std::u16string name : {u"colour", u"SHADE"}) {
        EXPECT_EQ(SaveEditedValue(m_registry.Store(), Record(u"Colour"), name, Utf16(u"x")).result,
                  SaveResult::NameExists);
    }
    EXPECT_EQ(Stored(u"Colour")->data, Utf16(u"red"));
    EXPECT_EQ(Stored(u"Shade")->data, Utf16(u"dark"));
}

// The record's name is merely a proposal when isNew is set. Another program has since made a value
// of that name, and treating this save as a rename would delete it.
TEST_F(SaveEditedValueTest, ANewValueUnderAnotherNameRemovesNothing) {
    m_registry.SetText(m_key, u"New Value #1", u"made meanwhile");
    EXPECT_EQ(SaveEditedValue(m_registry.Store(), Record(u"New Value #1", true), u"Fresh", Bytes{})
                  .result,
              SaveResult::Saved);
    EXPECT_EQ(Stored(u"Fresh")->data, Bytes{});
    EXPECT_EQ(Stored(u"New Value #1")->data, Utf16(u"made meanwhile"));
}

TEST_F(SaveEditedValueTest, AFailedWriteIsReportedAndARenameKeepsTheOldValue) {
    // Data past the engine's own limit cannot be written.
    const Bytes huge(2 * 1024 * 1024, 1);
    // Colour overwrites in place and Hue is a rename; both must fail without touching the red
    // already stored.
    for (const std::u16string name : {u"Colour", u"Hue"}) {
        const SaveOutcome outcome =
            SaveEditedValue(m_registry.Store(), Record(u"Colour"), name, huge);
        EXPECT_EQ(outcome.result, SaveResult::WriteFailed);
        EXPECT_NE(outcome.status, platform::ERROR_SUCCESS);
    }
    EXPECT_EQ(Stored(u"Colour")->data, Utf16(u"red"));
    EXPECT_EQ(Stored(u"Hue"), std::nullopt);
}

}  // namespace
}  // namespace zubrel::dialogs
