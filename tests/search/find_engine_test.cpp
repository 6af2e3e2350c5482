// FindNext over a small registry made for it: start positions, the matching rules, the order
// of the walk, and what it reports when a key's lists end early.
#include "search/find_engine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files/utf8.h"
#include "registry/key_location.h"
#include "registry/value_type.h"
#include "temp_folder.h"

namespace zubrel::search {
namespace {

using platform::ERROR_SUCCESS;
using registry::KeyLocation;
using registry::RootKey;
using registry::ValueType;
using namespace std::string_view_literals;

// The short names keep the fixture table readable and match the root names in the expected
// strings, such as "\HKLM\Software".
constexpr RootKey HKCR = RootKey::HKEY_CLASSES_ROOT;
constexpr RootKey HKCU = RootKey::HKEY_CURRENT_USER;
constexpr RootKey HKLM = RootKey::HKEY_LOCAL_MACHINE;
constexpr RootKey HKU = RootKey::HKEY_USERS;

// Lays each UTF-16 unit down low byte first and adds no terminator: u"ab" becomes 61 00 62 00.
// Those four bytes make a full REG_DWORD, which is how the fixture hides letters in data that is
// not a string.
std::vector<std::uint8_t> Units(std::u16string_view text) {
    std::vector<std::uint8_t> data;
    for (const char16_t unit : text) {
        data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return data;
}
// String data as it is stored, with a two-byte NUL at the end; empty text still gives two bytes. A
// NUL inside the view is kept, provided the caller passes a sized literal (the sv suffix), since a
// plain one would be cut at the first NUL.
std::vector<std::uint8_t> Text(std::u16string_view text) {
    std::vector<std::uint8_t> data = Units(text);
    data.insert(data.end(), {0, 0});
    return data;
}

// One key, or one value of a key, of the fixture.
struct Item {
    RootKey root;
    std::u16string subpath;
    // No value means the item is the key alone, while an empty string means the key's unnamed
    // value. The two must stay apart, because the second one is written to the store.
    std::optional<std::u16string> value;
    ValueType type = registry::REG_SZ;
    std::vector<std::uint8_t> data;
};
Item Key(RootKey root, std::u16string subpath) {
    // The type and the data only fill the struct: set-up writes nothing but the key when the value
    // is absent.
    return {root, std::move(subpath), std::nullopt, registry::REG_NONE, {}};
}
Item Value(RootKey root, std::u16string subpath, std::u16string name, ValueType type,
           std::vector<std::uint8_t> data) {
    return {root, std::move(subpath), std::move(name), type, std::move(data)};
}

// Used both as a value name and as a subkey name, so that the walk has to get past an item of 300
// units in either list and still report what follows it.
const std::u16string kLongName(300, u'n');
// Ten levels of 30 characters: a subpath of 310, past what a KeyLocation buffer holds.
std::u16string DeepSubpath() {
    std::u16string subpath = u"\\Deep";
    for (char16_t level = u'A'; level < u'A' + 10; ++level) {
        // Each round adds a separator, 29 equal letters and a dot, so the first level is
        // "\AAA...A." and the tenth is made of J. No single name is long here; only the whole
        // subpath is.
        subpath += u'\\' + std::u16string(29, level) + u'.';
    }
    return subpath;
}

// The registry in enumeration order: each key's values, then its subkeys with theirs.
std::vector<Item> FixtureItems() {
    const std::u16string deep = DeepSubpath();
    // Expected lists below depend on this order, so a new item must be added where the walk should
    // meet it, and every case whose text or start reaches it changes too. Parents need no item of
    // their own: "\Drivers" exists only because "\Drivers\Display" is created. Number and Blob
    // hold bytes that spell "ab" and "abc", and List begins with "abc", so a search that tested
    // data of the wrong type would show extra matches.
    return {
        Key(HKCR, u"\\.txt"),
        Value(HKCR, u"\\.txt", u"", registry::REG_SZ, Text(u"txtfile")),
        Value(HKCR, u"\\.txt", u"Content Type", registry::REG_SZ, Text(u"text/plain")),
        Key(HKCR, u"\\txtfile"),
        Value(HKCR, u"\\txtfile", u"EditFlags", registry::REG_DWORD, {0, 0, 1, 0}),
        Value(HKCR, u"\\txtfile", u"Cut", registry::REG_SZ, Text(u"front\0back"sv)),
        Value(HKCU, u"", u"Theme", registry::REG_SZ, Text(u"Blue")),
        Key(HKCU, u"\\Software\\Apps"),
        Value(HKCU, u"\\Software\\Apps", u"Abc", registry::REG_SZ, Text(u"one")),
        Key(HKCU, deep),
        Value(HKCU, deep, u"Bottom", registry::REG_SZ, Text(u"deep down")),
        Value(HKLM, u"", u"RootValue", registry::REG_SZ, Text(u"at the root")),
        Key(HKLM, u"\\Drivers\\Display"),
        Value(HKLM, u"\\Drivers\\Display", u"Dll", registry::REG_SZ, Text(u"ddi.dll")),
        Value(HKLM, u"\\Drivers\\Display", u"Gamma", registry::REG_BINARY,
              std::vector<std::uint8_t>(5000, 0x61)),
        Value(HKLM, u"\\Drivers\\Display", u"After", registry::REG_SZ, Text(u"hidden")),
        // Text past the 4096 bytes the editors hold, and text with an odd last byte ("odd").
        Value(HKLM, u"\\Drivers\\Display", u"Big", registry::REG_SZ,
              Text(std::u16string(3000, u'x') + u"needle")),
        Value(HKLM, u"\\Drivers\\Display", u"Odd", registry::REG_SZ, {0x6F, 0, 0x64, 0, 0x64}),
        Key(HKLM, u"\\Drivers\\Display\\Child"),
        Value(HKLM, u"\\Drivers\\Display\\Child", u"Mode", registry::REG_SZ, Text(u"mode")),
        Key(HKLM, u"\\Drivers\\Long"),
        Value(HKLM, u"\\Drivers\\Long", u"First", registry::REG_SZ, Text(u"1")),
        Value(HKLM, u"\\Drivers\\Long", kLongName, registry::REG_SZ, Text(u"long")),
        Value(HKLM, u"\\Drivers\\Long", u"Lost", registry::REG_SZ, Text(u"lost")),
        Key(HKLM, u"\\Drivers\\Long\\Seen"),
        Key(HKLM, u"\\Drivers\\Long\\" + kLongName),
        Key(HKLM, u"\\Drivers\\Long\\Unseen"),
        Key(HKLM, u"\\Software"),
        Value(HKLM, u"\\Software", u"Path", registry::REG_EXPAND_SZ, Text(u"%windir%\\abc")),
        Value(HKLM, u"\\Software", u"List", registry::REG_MULTI_SZ, Text(u"abc\0def\0"sv)),
        Value(HKLM, u"\\Software", u"Number", registry::REG_DWORD, Units(u"ab")),
        Value(HKLM, u"\\Software", u"Blob", registry::REG_BINARY, Units(u"abc")),
        Value(HKLM, u"\\Software", u"Text", registry::REG_SZ, Text(u"xabcx")),
        Key(HKLM, u"\\Software\\ABC"),
        Key(HKLM, u"\\Software\\abcd"),
        Key(HKLM, u"\\Software\\xabcx"),
        Key(HKU, u"\\.Default\\Software"),
        Value(HKU, u"\\.Default\\Software", u"abc", registry::REG_SZ, Text(u"")),
    };
}

// A match, or a start, as the tests write it: "\HKLM\Software" for a key, with ` "Name"` after
// it for a value.
std::string Show(const SearchPosition& position) {
    // The root comes out in its short form, which is why the expected strings begin with "\HKLM"
    // and not with the full root name.
    std::string text =
        platform::files::Utf16ToUtf8(registry::FormatShortKeyPath(position.Location()));
    // Tests for presence, not for emptiness: the unnamed value of "\.txt" shows as `\HKCR\.txt
    // ""`, and the key itself as `\HKCR\.txt`.
    if (position.valueName) {
        text += " \"" + platform::files::Utf16ToUtf8(*position.valueName) + "\"";
    }
    return text;
}

// Builds the fixture registry once for a whole suite, and the tests only read it. The members are
// static and belong to this base, so the derived suites use the same ones; each suite fills them
// in set-up and clears them in tear-down before the next begins. A test that wrote to the store
// would change what later tests of its suite see.
class FindEngineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<testsupport::TempFolder>();
        s_device = platform::registry::DeviceRegistry::Open(s_dir->File("device.reg.db")).registry;
        // Open hands back a null registry on failure; the check must come before the next line
        // dereferences it.
        ASSERT_NE(s_device, nullptr);
        s_store = std::make_unique<registry::RegistryStore>(*s_device);
        // The newest item comes first in enumeration: create from the last item back.
        const std::vector<Item> items = FixtureItems();
        // Going backwards makes the first item of the table the newest. For "\Software" under
        // HKLM, the value Text is set before Path, so enumeration gives Path first, as the table
        // has it.
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
            registry::ScopedKey key(*s_store);
            // Several items name the same key, "\Drivers\Display" six times, so this call must
            // also succeed on a key that already exists, and on the empty subpath, which stands
            // for the root itself.
            ASSERT_EQ(s_device->CreateKey(registry::RootHandle(item->root), item->subpath, u"",
                                          key.Out(), nullptr),
                      ERROR_SUCCESS);
            if (item->value) {
                ASSERT_EQ(s_store->SetValue(key.Get(), *item->value, item->type, item->data.data(),
                                            static_cast<std::uint32_t>(item->data.size())),
                          ERROR_SUCCESS);
            }
        }
    }
    static void TearDownTestSuite() {
        // Taken down in the reverse order of dependence: each store before the device it was built
        // on, and the folder last because it holds the file both devices opened. Resetting the
        // reopened pair also makes the next suite open its own file instead of keeping this one.
        s_reopenedStore.reset();
        s_reopened.reset();
        s_store.reset();
        s_device.reset();
        s_dir.reset();
    }

    // The same file opened again: its values are read from the file, not from what the writer
    // keeps in memory.
    static const registry::RegistryStore& Reopened() {
        // Opened on the first call and kept for the rest of the suite. Anything written through
        // s_store after that call should not be expected here.
        if (!s_reopened) {
            s_reopened =
                platform::registry::DeviceRegistry::Open(s_dir->File("device.reg.db")).registry;
            s_reopenedStore = std::make_unique<registry::RegistryStore>(*s_reopened);
        }
        return *s_reopenedStore;
    }

    // Every match from `start` on, one FindNext after the other, until the end.
    static std::vector<std::string> Matches(SearchPosition position, const SearchOptions& options,
                                            const registry::RegistryStore& store = *s_store) {
        // FindNext moves `position` to the match it found, and that match is the start of the next
        // call, so the loop is what pressing Find Next repeatedly does. The position is taken by
        // value, which leaves the caller's start untouched.
        const FindEngine engine(store);
        std::vector<std::string> matches;
        // The limit of 100 stops a walk that keeps finding the same item or never ends; the
        // comparison then fails instead of the test hanging. The longest expected list has 26
        // entries, so raise the limit if the fixture grows near it.
        while (matches.size() < 100 && engine.FindNext(position, options)) {
            matches.push_back(Show(position));
        }
        return matches;
    }

    static inline std::unique_ptr<testsupport::TempFolder> s_dir;
    static inline std::unique_ptr<platform::registry::DeviceRegistry> s_device;
    static inline std::unique_ptr<registry::RegistryStore> s_store;
    static inline std::unique_ptr<platform::registry::DeviceRegistry> s_reopened;
    static inline std::unique_ptr<registry::RegistryStore> s_reopenedStore;
};

// Looks at all three places but leaves out kFindWholeString, so cases that use it alone search for
// a substring with exact letter case.
constexpr std::uint32_t kAll = kFindKeys | kFindValues | kFindData;

struct FindCase {
    // Becomes the last part of the test's name through the lambda at the end of the instantiation,
    // so it must be unique and made of letters, digits and underscores only.
    const char* name;
    SearchPosition start;
    std::uint32_t flags;
    std::u16string text;
    std::vector<std::string> matches;  // in order, then the end
};

class FindEngineTableTest : public FindEngineTest,
                            public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindEngineTableTest, FindsEachMatchInOrderThenEnds) {
    const FindCase& row = GetParam();
    const SearchOptions options = SearchOptions::FromFindFlags(row.flags, row.text);
    // Both runs must give the same list: the first reads through the device that wrote the
    // fixture, the second through one that loaded it from the file.
    EXPECT_EQ(Matches(row.start, options), row.matches);
    EXPECT_EQ(Matches(row.start, options, Reopened()), row.matches);
}

// A default position lies before the first root, so a search from it covers the whole registry,
// HKCR first.
const SearchPosition kMyDevice;
// Starting at a key means its own name is already passed: its values are tested first, then its
// subkeys.
SearchPosition At(RootKey root, std::u16string subpath) {
    return SearchPosition::AtKey({root, std::move(subpath)});
}
// Starting at a value means that value is passed and testing resumes with the one after it. An
// empty name is still a value here, so At(HKCR, u"\\.txt", u"") starts at the unnamed value and
// not at the key.
SearchPosition At(RootKey root, std::u16string subpath, std::u16string value) {
    return SearchPosition::AtValue({root, std::move(subpath)}, std::move(value));
}
// The raw string ends with the opening quote of the name, and the closing quote is added after the
// 300 letters, giving the same form as Show.
const std::string kLongValue = R"(\HKLM\Drivers\Long ")" + std::string(300, 'n') + "\"";
const std::string kLongKey = R"(\HKLM\Drivers\Long\)" + std::string(300, 'n');
// What an empty text finds among keys and values once the values of "\Software" are done. Three
// cases share it: a start at the last value, at a missing name, and at "text", which differs from
// "Text" in case. The last two skip all values of the key instead of starting them again.
const std::vector<std::string> kAfterSoftwareValues{
    R"(\HKLM\Software\ABC)", R"(\HKLM\Software\abcd)",    R"(\HKLM\Software\xabcx)",
    R"(\HKU\.Default)",      R"(\HKU\.Default\Software)", R"(\HKU\.Default\Software "abc")"};

// One item is reported once, whichever of its parts matched. For u"abc" as a substring, Path
// matches by its data "%windir%\abc" and Text by "xabcx"; List, Number and Blob do not, since only
// REG_SZ and REG_EXPAND_SZ data is tested. With the whole-string flag those two drop out, but the
// value "Abc" and the key "ABC" come in, because that comparison ignores case. An empty text
// matches each item looked at, which turns a case into a listing of the walk's order.
INSTANTIATE_TEST_SUITE_P(
    Fixture, FindEngineTableTest,
    ::testing::Values(
        FindCase{"KeyNamesFromMyDevice",
                 kMyDevice,
                 kFindKeys,
                 u"Software",
                 {R"(\HKCU\Software)", R"(\HKLM\Software)", R"(\HKU\.Default\Software)"}},
        FindCase{"SubstringIsCaseSensitive",
                 kMyDevice,
                 kAll,
                 u"abc",
                 {R"(\HKLM\Software "Path")", R"(\HKLM\Software "Text")", R"(\HKLM\Software\abcd)",
                  R"(\HKLM\Software\xabcx)", R"(\HKU\.Default\Software "abc")"}},
        FindCase{"WholeStringIgnoresCase",
                 kMyDevice,
                 kAll | kFindWholeString,
                 u"abc",
                 {R"(\HKCU\Software\Apps "Abc")", R"(\HKLM\Software\ABC)",
                  R"(\HKU\.Default\Software "abc")"}},
        FindCase{"OnlyStringDataIsTested",
                 kMyDevice,
                 kFindData,
                 u"ab",
                 {R"(\HKLM\Software "Path")", R"(\HKLM\Software "Text")"}},
        FindCase{"NothingToLookAt", kMyDevice, 0, u"", {}},
        FindCase{"RootNamesAreNeverTested",
                 kMyDevice,
                 kFindKeys | kFindWholeString,
                 u"HKEY_LOCAL_MACHINE",
                 {}},
        FindCase{
            "StartAtARoot",
            At(HKLM, u""),
            kFindValues,
            u"",
            {R"(\HKLM "RootValue")", R"(\HKLM\Drivers\Display "Dll")",
             R"(\HKLM\Drivers\Display "Gamma")", R"(\HKLM\Drivers\Display "After")",
             R"(\HKLM\Drivers\Display "Big")", R"(\HKLM\Drivers\Display "Odd")",
             R"(\HKLM\Drivers\Display\Child "Mode")", R"(\HKLM\Drivers\Long "First")", kLongValue,
             R"(\HKLM\Drivers\Long "Lost")", R"(\HKLM\Software "Path")", R"(\HKLM\Software "List")",
             R"(\HKLM\Software "Number")", R"(\HKLM\Software "Blob")", R"(\HKLM\Software "Text")",
             R"(\HKU\.Default\Software "abc")"}},
        FindCase{"StartAtAKeyTestsItsValuesThenSubkeysNotItsName",
                 At(HKLM, u"\\Drivers\\Display"),
                 kAll,
                 u"D",
                 {R"(\HKLM\Drivers\Display "Dll")", R"(\HKU\.Default)"}},
        FindCase{"StartValueIsPassedThenTheRestTested",
                 At(HKLM, u"\\Software", u"Number"),
                 kFindValues,
                 u"",
                 {R"(\HKLM\Software "Blob")", R"(\HKLM\Software "Text")",
                  R"(\HKU\.Default\Software "abc")"}},
        FindCase{"AfterTheLastValueComesTheFirstSubkey", At(HKLM, u"\\Software", u"Text"),
                 kFindKeys | kFindValues, u"", kAfterSoftwareValues},
        FindCase{"StartValueNotThereSkipsAllValues", At(HKLM, u"\\Software", u"Missing"),
                 kFindKeys | kFindValues, u"", kAfterSoftwareValues},
        FindCase{"StartValueComparesCaseExactly", At(HKLM, u"\\Software", u"text"),
                 kFindKeys | kFindValues, u"", kAfterSoftwareValues},
        FindCase{"TheUnnamedValueIsTestedFromTheKey",
                 At(HKCR, u"\\.txt"),
                 kFindData,
                 u"txtfile",
                 {R"(\HKCR\.txt "")"}},
        FindCase{
            "TheUnnamedValueIsPassedAsAStart", At(HKCR, u"\\.txt", u""), kFindData, u"txtfile", {}},
        FindCase{"DeletedStartKeyFindsNothing", At(HKLM, u"\\Gone"), kAll, u"", {}},
        FindCase{"StartKeyComparesCaseExactly", At(HKLM, u"\\software"), kAll, u"", {}},
        FindCase{"DataIsSearchedWholePastTheBuffer",
                 kMyDevice,
                 kFindData,
                 u"needle",
                 {R"(\HKLM\Drivers\Display "Big")"}},
        FindCase{"DataEndsAtItsFirstNul", kMyDevice, kFindData, u"back", {}},
        FindCase{"DataBeforeItsFirstNulIsSearched",
                 kMyDevice,
                 kFindData,
                 u"ont",
                 {R"(\HKCR\txtfile "Cut")"}},
        FindCase{"AnOddLastByteEndsASubstring",
                 kMyDevice,
                 kFindData,
                 u"dd",
                 {R"(\HKLM\Drivers\Display "Dll")", R"(\HKLM\Drivers\Display "After")",
                  R"(\HKLM\Drivers\Display "Odd")"}},
        FindCase{"AnOddLastByteIsAUnitOfTheText",
                 kMyDevice,
                 kFindData | kFindWholeString,
                 u"ODD",
                 {R"(\HKLM\Drivers\Display "Odd")"}},
        FindCase{"TheStartMayLieBelowALongName",
                 At(HKLM, u"\\Drivers\\Long\\" + kLongName),
                 kFindKeys,
                 u"e",
                 {R"(\HKLM\Drivers\Long\Unseen)", R"(\HKLM\Software)", R"(\HKU\.Default)",
                  R"(\HKU\.Default\Software)"}},
        FindCase{"EveryValueAndSubkeyIsSeenWhateverItsSize",
                 At(HKLM, u"\\Drivers\\Display"),
                 kFindKeys | kFindValues,
                 u"",
                 {R"(\HKLM\Drivers\Display "Dll")",
                  R"(\HKLM\Drivers\Display "Gamma")",
                  R"(\HKLM\Drivers\Display "After")",
                  R"(\HKLM\Drivers\Display "Big")",
                  R"(\HKLM\Drivers\Display "Odd")",
                  R"(\HKLM\Drivers\Display\Child)",
                  R"(\HKLM\Drivers\Display\Child "Mode")",
                  R"(\HKLM\Drivers\Long)",
                  R"(\HKLM\Drivers\Long "First")",
                  kLongValue,
                  R"(\HKLM\Drivers\Long "Lost")",
                  R"(\HKLM\Drivers\Long\Seen)",
                  kLongKey,
                  R"(\HKLM\Drivers\Long\Unseen)",
                  R"(\HKLM\Software)",
                  R"(\HKLM\Software "Path")",
                  R"(\HKLM\Software "List")",
                  R"(\HKLM\Software "Number")",
                  R"(\HKLM\Software "Blob")",
                  R"(\HKLM\Software "Text")",
                  R"(\HKLM\Software\ABC)",
                  R"(\HKLM\Software\abcd)",
                  R"(\HKLM\Software\xabcx)",
                  R"(\HKU\.Default)",
                  R"(\HKU\.Default\Software)",
                  R"(\HKU\.Default\Software "abc")"}}),
    [](const ::testing::TestParamInfo<FindCase>& info) { return std::string(info.param.name); });

TEST_F(FindEngineTest, NoMatchLeavesThePositionAsItWas) {
    SearchPosition position = At(HKLM, u"\\Software", u"Path");
    // The copy is needed because FindNext writes its result into the position it was given. "zz"
    // occurs nowhere after this start, so the call runs to the end of the registry before it gives
    // up.
    const SearchPosition before = position;
    EXPECT_FALSE(
        FindEngine(*s_store).FindNext(position, SearchOptions::FromFindFlags(kAll, u"zz")));
    EXPECT_EQ(position, before);
}

TEST_F(FindEngineTest, SubpathsLongerThanAKeyLocationBufferAreSearched) {
    const std::u16string deep = DeepSubpath();
    // Guards the fixture: with a subpath of 259 units or fewer the rest of the test would pass
    // without touching the long case.
    ASSERT_GT(deep.size(), 259u);
    SearchPosition position;
    const FindEngine engine(*s_store);
    ASSERT_TRUE(engine.FindNext(position, SearchOptions::FromFindFlags(kFindValues, u"Bottom")));
    // Compares the complete subpath, so a location cut to a buffer's length would fail here even
    // though the value was found.
    EXPECT_EQ(position, At(HKCU, deep, u"Bottom"));
    // And the walk goes on from there.
    ASSERT_TRUE(engine.FindNext(position, SearchOptions::FromFindFlags(kFindValues, u"Root")));
    // Only value names are looked at, so the data "at the root" plays no part; "RootValue" is the
    // one name that contains "Root". Reaching it shows that a long position also works as a start.
    EXPECT_EQ(position, At(HKLM, u"", u"RootValue"));
}

TEST(SearchOptionsTest, TakesTheFourLowFlagBitsAndIgnoresTheRest) {
    // All bits except the lowest four are set, so any option that comes out true was read from a
    // bit it should not depend on.
    const SearchOptions none = SearchOptions::FromFindFlags(0xFFFFFFF0u, u"x");
    EXPECT_FALSE(none.lookAtKeys || none.lookAtValues || none.lookAtData || none.matchWholeString);
    // 0x5 sets the bits with values 1 and 4, which give keys and data; 0xA below sets the other
    // two, 2 and 8, and must turn on whole-string matching.
    const SearchOptions each = SearchOptions::FromFindFlags(0x5, u"x");
    EXPECT_TRUE(each.lookAtKeys && each.lookAtData);
    EXPECT_FALSE(each.lookAtValues || each.matchWholeString);
    EXPECT_TRUE(SearchOptions::FromFindFlags(0xA, u"").matchWholeString);
}

TEST(TextMatchesTest, SubstringOrWholeString) {
    // The two modes differ in letter case as well as in extent: the substring search is exact, so
    // "ABC" fails, while the whole-string comparison folds case, so "ABC" passes and "abcd" fails
    // on length.
    const SearchOptions substring = SearchOptions::FromFindFlags(kAll, u"abc");
    const SearchOptions whole = SearchOptions::FromFindFlags(kAll | kFindWholeString, u"abc");
    EXPECT_TRUE(TextMatches(u"xabcx", substring));
    EXPECT_FALSE(TextMatches(u"ABC", substring));
    EXPECT_TRUE(TextMatches(u"ABC", whole));
    EXPECT_FALSE(TextMatches(u"abcd", whole));
    // Letter case as the registry folds it, beyond ASCII.
    EXPECT_TRUE(TextMatches(u"ÉTÉ", SearchOptions::FromFindFlags(kFindWholeString, u"été")));
    // TextMatches does not consult the look-at flags, so 0 serves for a plain substring search. An
    // empty text is found even in an empty candidate, but as a whole string it equals only an
    // empty one, as the last check shows with "a".
    EXPECT_TRUE(TextMatches(u"", SearchOptions::FromFindFlags(0, u"")));
    EXPECT_TRUE(TextMatches(u"", SearchOptions::FromFindFlags(kFindWholeString, u"")));
    EXPECT_FALSE(TextMatches(u"a", SearchOptions::FromFindFlags(kFindWholeString, u"")));
}

TEST(TextMatchesTest, IgnoreCaseIsASubstringInAnyLetterCase) {
    const auto matches = [](std::u16string_view candidate, std::u16string findText) {
        SearchOptions options = SearchOptions::FromFindFlags(kAll, std::move(findText));
        // None of the flag bits used here asks for this mode, so the option is set by hand after
        // the flags are read. kAll leaves whole-string matching off, which keeps this a substring
        // search.
        options.ignoreCase = true;
        return TextMatches(candidate, options);
    };
    EXPECT_TRUE(matches(u"xABCx", u"abc"));
    EXPECT_TRUE(matches(u"un ÉTÉ chaud", u"été"));
    // In UTF-16 these are the pairs D801 DC28 and D801 DC00. Folding one unit at a time would
    // compare DC28 with DC00 and miss the match, so the pair has to be folded as one character.
    EXPECT_TRUE(matches(u"\U00010428x", u"\U00010400"));  // Deseret, outside the BMP
    EXPECT_TRUE(matches(u"anything", u""));
    // The first two letters agree and the third does not: a partial match at a position must not
    // count. The next check has a candidate that ends before the text does.
    EXPECT_FALSE(matches(u"abd", u"abc"));
    EXPECT_FALSE(matches(u"ab", u"abc"));
    // A match starts at a character, never inside a surrogate pair.
    EXPECT_FALSE(matches(u"\U00010428", std::u16string(1, u'\xDC28')));
}

// A copy of one early-end report in a form that can be compared and printed, with the key already
// turned into the string Show gives.
struct Reported {
    std::string key;
    EarlyEnd::Kind kind;
    std::uint32_t index;
    platform::Status status;
    // Lets EXPECT_EQ compare whole vectors of reports; a field added to the struct joins the
    // comparison without further change.
    bool operator==(const Reported&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Reported; without it a failure would print raw bytes.
void PrintTo(const Reported& r, std::ostream* out) {
    *out << r.key << " kind " << static_cast<int>(r.kind) << " index " << r.index << " status "
         << r.status;
}

class FindEngineEarlyEndTest : public FindEngineTest {
  protected:
    // Runs a single FindNext for a text that no item contains, so that one call covers everything
    // from the start to the end of the registry and the handler hears of each list that ends early
    // on the way.
    std::vector<Reported> Walk(SearchPosition start, std::uint32_t flags) {
        FindEngine engine(*s_store);
        std::vector<Reported> reported;
        // The handler holds a reference to the local vector, so it is good only for searches made
        // inside this function. It copies what it needs from `end` during the call.
        engine.SetEarlyEndHandler([&](const EarlyEnd& end) {
            reported.push_back(
                {Show(SearchPosition::AtKey(end.key)), end.kind, end.index, end.status});
        });
        const SearchOptions options = SearchOptions::FromFindFlags(flags, u"no such text");
        // Checks that the walk really went to the end: a match would stop it early and leave later
        // lists unread, and an empty result would then prove nothing.
        EXPECT_FALSE(engine.FindNext(start, options));
        return reported;
    }
};

TEST_F(FindEngineEarlyEndTest, NoListEndsEarlyForTheSizeOfItsItems) {
    // The full walk passes the 5000-byte Gamma, the 3006 characters of Big and the 300-unit names,
    // and none of them may end a list.
    EXPECT_EQ(Walk(kMyDevice, kAll), std::vector<Reported>{});
}

TEST_F(FindEngineEarlyEndTest, ListsBeforeTheStartAreNotReported) {
    // This start leaves the whole "\Drivers" branch behind it, with its long names and large data;
    // nothing from there may reach the handler.
    EXPECT_EQ(Walk(At(HKLM, u"\\Software"), kAll), std::vector<Reported>{});
}

}  // namespace
}  // namespace zubrel::search
