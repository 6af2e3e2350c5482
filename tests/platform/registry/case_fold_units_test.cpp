// Folding a word of units at a time gives what folding one code point at a time gives: every
// UTF-16 unit and every surrogate pair, in every place of a word and of a name's tail.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/registry/case_fold.h"

namespace zubrel::platform::registry {
namespace {

bool IsHigh(char16_t unit) {
    return (unit & 0xFC00) == 0xD800;
}
bool IsLow(char16_t unit) {
    return (unit & 0xFC00) == 0xDC00;
}

// The rule itself: the name's code points one by one, an unpaired surrogate as its own.
std::u32string ReferenceFold(std::u16string_view text) {
    std::u32string folded;
    for (std::size_t at = 0; at < text.size(); ++at) {
        char32_t codePoint = text[at];
        if (IsHigh(text[at]) && at + 1 < text.size() && IsLow(text[at + 1])) {
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (text[at + 1] - 0xDC00);
            ++at;
        }
        folded.push_back(FoldCodePoint(codePoint));
    }
    return folded;
}

bool ReferenceEqual(std::u16string_view a, std::u16string_view b) {
    return ReferenceFold(a) == ReferenceFold(b);
}

bool ReferenceContains(std::u16string_view text, std::u16string_view part) {
    return ReferenceFold(text).find(ReferenceFold(part)) != std::u32string::npos;
}

std::u16string SwapAsciiCase(std::u16string text) {
    for (char16_t& unit : text) {
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z')) {
            unit ^= 0x20;
        }
    }
    return text;
}

// Checks both names against the rule; on a failure the names are shown.
void ExpectLikeRule(const std::u16string& a, const std::u16string& b) {
    const bool equal = ReferenceEqual(a, b);
    ASSERT_EQ(NamesEqualFolded(a, b), equal)
        << ::testing::PrintToString(a) << " " << ::testing::PrintToString(b);
    if (equal) {
        ASSERT_EQ(FoldedNameHash(a, 3), FoldedNameHash(b, 3)) << ::testing::PrintToString(a);
    }
}

void ExpectContainsLikeRule(const std::u16string& text, const std::u16string& part) {
    ASSERT_EQ(ContainsFolded(text, part), ReferenceContains(text, part))
        << ::testing::PrintToString(text) << " " << ::testing::PrintToString(part);
}

// A name "prefix unit suffix" with the unit at each place of a word and of a tail.
constexpr std::u16string_view kPrefix = u"aBcDeFg";
constexpr std::u16string_view kSuffix = u"q";

TEST(CaseFoldUnits, EveryUnitInEveryPlaceFoldsAsTheRuleSays) {
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const auto unit = static_cast<char16_t>(code);
        const char32_t folded = FoldCodePoint(code);
        // Its class representative, a neighbour, and its other ASCII case where it has one.
        const char16_t others[] = {static_cast<char16_t>(folded), static_cast<char16_t>(code + 1),
                                   static_cast<char16_t>(code ^ 0x20)};
        for (std::size_t before = 0; before <= kPrefix.size(); ++before) {
            std::u16string name(kPrefix.substr(0, before));
            name += unit;
            name += kSuffix;
            for (const char16_t other : others) {
                std::u16string variant = SwapAsciiCase(std::u16string(kPrefix.substr(0, before)));
                variant += other;
                variant += SwapAsciiCase(std::u16string(kSuffix));
                ExpectLikeRule(name, variant);
                ExpectContainsLikeRule(name, variant.substr(before));
                ExpectContainsLikeRule(name, std::u16string(1, other));
            }
        }
    }
}

TEST(CaseFoldUnits, EverySurrogatePairOnAndAcrossAWordEdgeFoldsAsTheRuleSays) {
    for (std::uint32_t high = 0xD800; high <= 0xDBFF; ++high) {
        for (std::uint32_t low = 0xDC00; low <= 0xDFFF; ++low) {
            const char32_t codePoint = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
            const char32_t folded = FoldCodePoint(codePoint) - 0x10000;
            const char16_t pair[] = {static_cast<char16_t>(high), static_cast<char16_t>(low)};
            const char16_t foldedPair[] = {static_cast<char16_t>(0xD800 + (folded >> 10)),
                                           static_cast<char16_t>(0xDC00 + (folded & 0x3FF))};
            // At 1 the pair sits inside a word; at 3 it straddles two.
            for (const std::size_t before : {std::size_t{1}, std::size_t{3}}) {
                std::u16string name(kPrefix.substr(0, before));
                name.append(pair, 2);
                name += u"zz";
                std::u16string variant = SwapAsciiCase(name);
                variant.replace(before, 2, foldedPair, 2);
                ExpectLikeRule(name, variant);
                // Only the pair in its other case: the word before the pair's low half is equal.
                std::u16string sameCase = name;
                sameCase.replace(before, 2, foldedPair, 2);
                ExpectLikeRule(name, sameCase);
                const char16_t otherPair[] = {pair[0], static_cast<char16_t>(low ^ 0x155)};
                ExpectContainsLikeRule(name, std::u16string(otherPair, 2));
                // The same high half, its low half apart: one pair against two lone halves.
                std::u16string broken = name;
                broken.insert(before + 1, 1, u'z');
                broken.pop_back();
                ExpectLikeRule(name, broken);
            }
        }
    }
}

struct ContainsCase {
    const char* what;
    std::u16string text;
    std::u16string part;
    bool found;
};

const ContainsCase kContains[] = {
    {"AsciiAnyCase", u"HKEY_Software\\Microsoft", u"sOFTwARE", true},
    {"Absent", u"Software", u"Softwarez", false},
    {"EmptyPartEverywhere", u"", u"", true},
    {"LongerPart", u"ab", u"abc", false},
    {"KelvinSignIsK", u"Dark\u212A", u"darkk", true},
    {"GreekInLongText",
     u"A long text of many words, then \u03A3\u03BF\u03C6\u03AF\u03B1 at its end",
     u"\u03C3\u039F\u03C6", true},
    {"LowHalfOfAPairIsNotALoneLow", u"\U00010400", u"\xDC00", false},
    {"HighHalfOfAPairIsNotALoneHigh", u"\U00010400x", u"\xD801", false},
    {"LoneHighMatchesItself", u"x\xD801y", u"\xD801Y", true},
    {"PairMatchesItsOtherCase", u"ab\U00010428cd", u"B\U00010400C", true},
    {"LongerThanTheStackBuffer", std::u16string(300, u'a') + u"Needle", u"nEEDLE", true},
};

class CaseFoldContains : public ::testing::TestWithParam<ContainsCase> {};

TEST_P(CaseFoldContains, FindsThePartAsTheRuleSays) {
    const ContainsCase& row = GetParam();
    EXPECT_EQ(ContainsFolded(row.text, row.part), row.found);
    EXPECT_EQ(ReferenceContains(row.text, row.part), row.found);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseFoldContains, ::testing::ValuesIn(kContains),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(CaseFoldUnits, HashesOfDifferentNamesDiffer) {
    // Names that differ in one code point, and numbered names of the kind a registry holds.
    std::unordered_set<std::u32string> classes;
    std::unordered_set<std::uint64_t> hashes;
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        const std::u16string name = u"Key" + std::u16string(1, static_cast<char16_t>(code));
        if (classes.insert(ReferenceFold(name)).second) {
            hashes.insert(FoldedNameHash(name, 0));
        }
    }
    for (char32_t codePoint = 0x10000; codePoint < 0x30000; ++codePoint) {
        const char32_t offset = codePoint - 0x10000;
        const std::u16string name = {u'K', static_cast<char16_t>(0xD800 + (offset >> 10)),
                                     static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
        if (classes.insert(ReferenceFold(name)).second) {
            hashes.insert(FoldedNameHash(name, 0));
        }
    }
    EXPECT_EQ(hashes.size(), classes.size());

    std::unordered_set<std::uint32_t> lowBits;
    constexpr int kNames = 100000;
    for (int i = 0; i < kNames; ++i) {
        std::u16string name = u"Value";
        for (const char digit : std::to_string(i)) {
            name += static_cast<char16_t>(digit);
        }
        lowBits.insert(static_cast<std::uint32_t>(FoldedNameHash(name, i % 7)));
    }
    // The index keys on the low 32 bits: a handful of chance collisions at most.
    EXPECT_GE(lowBits.size(), static_cast<std::size_t>(kNames - 10));
}

}  // namespace
}  // namespace zubrel::platform::registry
