// Tests of the ANSI code page conversions and of the ZUBREL_CODEPAGE setting.
#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zubrel::platform::codepage {
namespace {

struct ConversionCase {
    unsigned codePage;
    std::string bytes;
    std::u16string text;
};

class BothWays : public testing::TestWithParam<ConversionCase> {};

TEST_P(BothWays, ConvertsInEachDirection) {
    const ConversionCase& c = GetParam();
    EXPECT_EQ(AnsiToWide(c.bytes, c.codePage), c.text);
    EXPECT_EQ(WideToAnsi(c.text, c.codePage), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BothWays,
    testing::Values(
        ConversionCase{kWindows1252, "plain ASCII", u"plain ASCII"},
        ConversionCase{kWindows1252, "", u""},
        ConversionCase{kWindows1252, std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        ConversionCase{kWindows1252, "\x80\x8A\x9F", u"\u20AC\u0160\u0178"},
        ConversionCase{kWindows1252, "\xE9\xFF\xA0", u"\u00E9\u00FF\u00A0"},
        // The five undefined bytes keep their value both ways.
        ConversionCase{kWindows1252, "\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},
        ConversionCase{kLatin1, "\x80\x9F\xE9", u"\u0080\u009F\u00E9"},
        // Longer than a block of the narrowing's ASCII run, with a character past it.
        ConversionCase{kWindows1252,
                       "0123456789abcdefghij\x80"
                       "0123456789abcdefg",
                       u"0123456789abcdefghij\u20AC0123456789abcdefg"}));

struct NarrowingCase {
    unsigned codePage;
    std::u16string text;
    std::string bytes;
};

class Unrepresentable : public testing::TestWithParam<NarrowingCase> {};

TEST_P(Unrepresentable, BecomesQuestionMark) {
    EXPECT_EQ(WideToAnsi(GetParam().text, GetParam().codePage), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Unrepresentable,
    testing::Values(NarrowingCase{kWindows1252, u"\u0394x", "?x"},         // Greek
                    NarrowingCase{kWindows1252, u"\u0080", "?"},           // C1, not in 1252
                    NarrowingCase{kLatin1, u"\u20AC", "?"},                // euro, not in Latin-1
                    NarrowingCase{kWindows1252, u"a\U0001F600b", "a?b"},   // one ? per pair
                    NarrowingCase{kWindows1252, u"\xD800z\xDC00", "?z?"},  // lone surrogates
                    // A pair across the end of an ASCII block.
                    NarrowingCase{kWindows1252, u"abcdefghijklmno\U0001F600abcdefghijklmnop",
                                  "abcdefghijklmno?abcdefghijklmnop"}));

// Plain ASCII goes eight units at a time: an accented letter or a surrogate pair at any place
// of a text, appended after what the string holds, comes out where it stood.
TEST(CodePage, AppendingConvertsEveryPlaceAlike) {
    for (const std::u16string_view odd :
         {std::u16string_view(u"\u00E9"), std::u16string_view(u"\U0001F600")}) {
        const std::string oddByte = odd.size() == 1 ? "\xE9" : "?";
        for (std::size_t length = 1; length <= 20; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                std::u16string text;
                std::string expected = "kept";
                for (std::size_t i = 0; i < length; ++i) {
                    const auto letter = static_cast<char>('a' + i);
                    text += i == at ? std::u16string(odd)
                                    : std::u16string(1, static_cast<char16_t>(letter));
                    expected += i == at ? oddByte : std::string(1, letter);
                }
                std::string out = "kept";
                AppendWideToAnsi(text, kWindows1252, out);
                EXPECT_EQ(out, expected) << length << " " << at;
            }
        }
    }
}

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    for (unsigned codePage : {kWindows1252, kLatin1}) {
        EXPECT_EQ(WideToAnsi(AnsiToWide(all, codePage), codePage), all) << codePage;
    }
}

TEST(CodePage, SettingChoosesTheCodePage) {
    struct SettingCase {
        const char* value;  // null: unset
        unsigned expected;
    };
    const SettingCase cases[] = {
        {nullptr, kWindows1252}, {"28591", kLatin1},       {"1252", kWindows1252},
        {"437", kWindows1252},   {"28591x", kWindows1252}, {"", kWindows1252},
    };
    for (const SettingCase& c : cases) {
        if (c.value == nullptr) {
            unsetenv("ZUBREL_CODEPAGE");
        } else {
            setenv("ZUBREL_CODEPAGE", c.value, 1);
        }
        EXPECT_EQ(AnsiCodePage(), c.expected) << (c.value ? c.value : "(unset)");
    }
    setenv("ZUBREL_CODEPAGE", "28591", 1);
    EXPECT_EQ(AnsiToWide("\x80"), u"\u0080");
    unsetenv("ZUBREL_CODEPAGE");
    EXPECT_EQ(AnsiToWide("\x80"), u"\u20AC");
}

}  // namespace
}  // namespace zubrel::platform::codepage
