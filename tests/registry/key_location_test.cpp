// Root names, type names, and the key path forms.
#include "registry/key_location.h"

#include <gtest/gtest.h>

#include <limits>

#include "registry/value_type.h"

namespace zubrel::registry {
namespace {

// Compares the text forms of registry locations and value types with literal expectations. The
// parser runs once per table row, and the formatter's table also feeds its full form back through
// the parser, so both directions must agree on one spelling. Name lookups and the splitting of
// paths are checked directly, with codes that have no name and pieces that must vanish. No
// registry is opened, and the tests share no state.
struct ParseCase {
    std::u16string text;
    RootKey root;
    std::vector<std::u16string> components;
};

class ParseFullKeyPathTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseFullKeyPathTest, GivesRootAndComponents) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseFullKeyPath(c.text), (ParsedKeyPath{c.root, c.components}));
}

// The rows pin down the parser's limits. The first unit is skipped whatever it is, so the X row
// parses, while HKEY_CURRENT_USER without a leading unit gives None. The root must match its long
// name exactly: lower case, HKCU and the tree label all give None, and the components after them
// are dropped too. Repeated or trailing backslashes add no empty component.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFullKeyPathTest,
    ::testing::Values(
        ParseCase{u"\\", RootKey::None, {}}, ParseCase{u"", RootKey::None, {}},
        ParseCase{u"\\hkey_local_machine\\Software", RootKey::None, {}},
        ParseCase{u"\\HKEY_LOCAL_MACHINE", RootKey::HKEY_LOCAL_MACHINE, {}},
        ParseCase{u"\\HKEY_LOCAL_MACHINE\\", RootKey::HKEY_LOCAL_MACHINE, {}},
        ParseCase{u"\\HKEY_LOCAL_MACHINE\\Software\\Apps",
                  RootKey::HKEY_LOCAL_MACHINE,
                  {u"Software", u"Apps"}},
        ParseCase{u"\\HKEY_LOCAL_MACHINE\\\\Software\\\\\\Apps\\",
                  RootKey::HKEY_LOCAL_MACHINE,
                  {u"Software", u"Apps"}},
        ParseCase{u"XHKEY_LOCAL_MACHINE\\Software", RootKey::HKEY_LOCAL_MACHINE, {u"Software"}},
        ParseCase{u"\\HKEY_USERS (not standard)\\Software", RootKey::None, {}},
        ParseCase{u"\\HKEY_USERS\\Software", RootKey::HKEY_USERS, {u"Software"}},
        ParseCase{u"\\HKEY_CLASSES_ROOT\\.reg", RootKey::HKEY_CLASSES_ROOT, {u".reg"}},
        ParseCase{u"\\HKCU\\Software", RootKey::None, {}},
        ParseCase{u"HKEY_CURRENT_USER", RootKey::None, {}}));

TEST(KeyPathFormsTest, FormatEachForm) {
    struct Case {
        RootKey root;
        const char16_t* subpath;
        const char16_t* full;
        const char16_t* shortPath;
        const char16_t* nameText;
    };
    const Case cases[] = {
        {RootKey::HKEY_LOCAL_MACHINE, u"\\Software\\Apps", u"\\HKEY_LOCAL_MACHINE\\Software\\Apps",
         u"\\HKLM\\Software\\Apps", u"HKEY_LOCAL_MACHINE\\Software\\Apps"},
        {RootKey::HKEY_USERS, u"", u"\\HKEY_USERS", u"\\HKU", u"HKEY_USERS"},
        {RootKey::HKEY_CLASSES_ROOT, u"", u"\\HKEY_CLASSES_ROOT", u"\\HKCR", u"HKEY_CLASSES_ROOT"},
        {RootKey::HKEY_CURRENT_USER, u"\\A", u"\\HKEY_CURRENT_USER\\A", u"\\HKCU\\A",
         u"HKEY_CURRENT_USER\\A"},
        {RootKey::None, u"", u"\\", u"\\", u""},
    };
    for (const Case& c : cases) {
        const KeyLocation location{c.root, c.subpath};
        EXPECT_EQ(FormatFullKeyPath(location), c.full);
        EXPECT_EQ(FormatShortKeyPath(location), c.shortPath);
        EXPECT_EQ(FormatKeyNameText(location), c.nameText);
        // What is formatted parses back to the same place.
        const ParsedKeyPath parsed = ParseFullKeyPath(c.full);
        EXPECT_EQ(parsed.root, c.root);
        // Puts back one backslash per component, so {Software, Apps} becomes \Software\Apps and no
        // components give the empty subpath of a root. The comparison holds because no subpath in
        // the table has a doubled or trailing backslash.
        std::u16string subpath;
        for (const std::u16string& component : parsed.components) {
            subpath += u"\\" + component;
        }
        EXPECT_EQ(subpath, c.subpath);
    }
}

TEST(RootNameTest, StylesAndLookup) {
    // HKEY_USERS has a tree label that differs from its long name, while HKEY_CLASSES_ROOT below
    // has the same text for both. A label is therefore no substitute for the long name in a path.
    EXPECT_EQ(RootName(RootKey::HKEY_USERS, RootNameStyle::TreeLabel),
              u"HKEY_USERS (not standard)");
    EXPECT_EQ(RootName(RootKey::HKEY_USERS, RootNameStyle::Long), u"HKEY_USERS");
    EXPECT_EQ(RootName(RootKey::HKEY_CURRENT_USER, RootNameStyle::Short), u"HKCU");
    EXPECT_EQ(RootName(RootKey::HKEY_CLASSES_ROOT, RootNameStyle::TreeLabel), u"HKEY_CLASSES_ROOT");
    for (RootNameStyle style :
         {RootNameStyle::Long, RootNameStyle::TreeLabel, RootNameStyle::Short}) {
        EXPECT_EQ(RootName(RootKey::None, style), u"");
        // A number outside the named roots gets the same empty text as None, in all three styles.
        EXPECT_EQ(RootName(static_cast<RootKey>(99), style), u"");
    }
    for (RootKey root : kRootKeys) {
        EXPECT_EQ(RootFromLongName(RootName(root, RootNameStyle::Long)), root);
    }
    // Lookup takes the exact long name: a label, a short name or other letter case gives None.
    EXPECT_EQ(RootFromLongName(u"HKEY_USERS (not standard)"), RootKey::None);
    EXPECT_EQ(RootFromLongName(u"HKLM"), RootKey::None);
    EXPECT_EQ(RootFromLongName(u"Hkey_Users"), RootKey::None);
}

TEST(TypeNameTest, KnownAndUnknownCodes) {
    EXPECT_EQ(TypeName(REG_NONE), u"REG_NONE");
    EXPECT_EQ(TypeName(REG_SZ), u"REG_SZ");
    EXPECT_EQ(TypeName(REG_DWORD_BIG_ENDIAN), u"REG_DWORD_BIG_ENDIAN");
    EXPECT_EQ(TypeName(REG_MULTI_SZ), u"REG_MULTI_SZ");
    EXPECT_EQ(TypeName(REG_RESOURCE_LIST), u"REG_RESOURCE_LIST");
    // A code without a name still gets a text to show, up to the largest number the type can hold.
    EXPECT_EQ(TypeName(9), u"Unknown");
    EXPECT_EQ(TypeName(std::numeric_limits<ValueType>::max()), u"Unknown");
}

TEST(SplitComponentsTest, DropsEmptyPieces) {
    // The pieces are views, so the text that was split has to outlive them; the literals here do.
    EXPECT_EQ(SplitComponents(u"\\Software\\\\Apps\\"),
              (std::vector<std::u16string_view>{u"Software", u"Apps"}));
    EXPECT_TRUE(SplitComponents(u"").empty());
    EXPECT_TRUE(SplitComponents(u"\\\\\\").empty());
    EXPECT_EQ(SplitComponents(u"One"), (std::vector<std::u16string_view>{u"One"}));
}

}  // namespace
}  // namespace zubrel::registry
