// Names that differ only in letter case match; other names do not, and case is kept.
#include "platform/registry/case_fold.h"

#include <gtest/gtest.h>

#include <string>

#include "registry_test_support.h"

namespace zubrel::platform::registry {
namespace {

// Puts each pair of names to the fold functions directly, then to a registry opened on a scratch
// file. The flag in the row decides what both tests expect: one name spelled two ways, or two
// names that stand side by side. A new rule about letter case needs just a new row, since the
// tests hold no names of their own.
struct NamePair {
    const char* what;
    std::u16string a;
    std::u16string b;
    bool same;
};

// The first string of each row also becomes the test's name through the generator at the end, so
// it must be unique and made of letters and digits.
const NamePair kPairs[] = {
    {"Ascii", u"Software", u"sOFTWARE", true},
    {"Latin1", u"\u00C9t\u00E9", u"\u00E9T\u00C9", true},  // Été
    {"Latin1YWithDiaeresis", u"\u00FF", u"\u0178", true},  // ÿ Ÿ
    {"Greek", u"\u03A3\u03BF\u03C6\u03AF\u03B1", u"\u03C3\u039F\u03A6\u038A\u0391", true},
    {"GreekTonosIsNotPlainIota", u"\u03AF", u"\u03B9", false},
    {"GreekFinalSigma", u"\u03C2", u"\u03A3", true},
    {"Cyrillic", u"\u0416\u0443\u0440\u043D\u0430\u043B", u"\u0436\u0423\u0420\u041D\u0410\u041B",
     true},
    {"DeseretSurrogatePairs", u"\U00010400", u"\U00010428", true},
    {"KelvinSign", u"\u212A", u"k", true},
    {"LongS", u"\u017F", u"S", true},
    {"AsciiLetters", u"AZaz09", u"azAZ09", true},
    {"AsciiNonLettersHaveNoCase", u"@[]^_", u"`{}~\x7F", false},
    {"SharpSIsNotSs", u"\u00DF", u"ss", false},
    {"CapitalSharpS", u"\u1E9E", u"\u00DF", true},
    {"DifferentLetters", u"Apps", u"Appz", false},
    {"DifferentLengths", u"App", u"Apps", false},
    {"UnpairedSurrogateItself", u"a\xD800", u"A\xD800", true},
    {"UnpairedSurrogatesDiffer", u"\xD800", u"\xDC00", false},
    {"AccentIsNotBaseLetter", u"e", u"\u00E9", false},
};

class CaseFold : public ::testing::TestWithParam<NamePair> {};

TEST_P(CaseFold, MatchesExactlyTheCaseVariants) {
    const NamePair& pair = GetParam();
    EXPECT_EQ(registry::NamesEqualFolded(pair.a, pair.b), pair.same);
    // Equal names must hash alike under one seed. Nothing is asked of different names, because two
    // of them may share a hash by chance.
    if (pair.same) {
        EXPECT_EQ(registry::FoldedNameHash(pair.a, 7), registry::FoldedNameHash(pair.b, 7));
    }
}

TEST_P(CaseFold, RegistryMatchesKeysAndValuesAndKeepsCase) {
    const NamePair& pair = GetParam();
    testing::ScratchDir dir;
    auto registry = testing::OpenOrDie(dir.File("device.reg.db"));
    ASSERT_TRUE(registry);
    KeyHandle first{};
    ASSERT_EQ(registry->CreateKey(kLocalMachineHandle, pair.a, u"", &first, nullptr), 0u);
    ASSERT_EQ(testing::SetString(*registry, first, pair.a, u"1"), 0u);
    KeyHandle second{};
    std::uint32_t disposition = 0;
    ASSERT_EQ(registry->CreateKey(kLocalMachineHandle, pair.b, u"", &second, &disposition), 0u);
    EXPECT_EQ(disposition, pair.same ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY);
    // This write goes to the first key under the second spelling: it replaces "1" if the names
    // match and adds a second value if not.
    ASSERT_EQ(testing::SetString(*registry, first, pair.b, u"2"), 0u);

    const std::vector<std::u16string> keys = testing::SubkeyNames(*registry, kLocalMachineHandle);
    const std::vector<std::u16string> values = testing::ValueNames(*registry, first);
    if (pair.same) {
        // The spelling that came first stays, though the second create and the second write used
        // the other.
        EXPECT_EQ(keys, std::vector<std::u16string>{pair.a});
        EXPECT_EQ(values, std::vector<std::u16string>{pair.a});
    } else {
        // Both lists run newest first, so b stands before a.
        EXPECT_EQ(keys, (std::vector<std::u16string>{pair.b, pair.a}));
        EXPECT_EQ(values, (std::vector<std::u16string>{pair.b, pair.a}));
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, CaseFold, ::testing::ValuesIn(kPairs),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace zubrel::platform::registry
