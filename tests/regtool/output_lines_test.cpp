// The key lines regtool prints: a path's text as UTF-8, control characters as %XX, unpaired
// surrogates as U+FFFD, built name by name as a walk does.
#include "output_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/files/utf8.h"

namespace zubrel::regtool {
namespace {

// The line as the path's runs of printable units converted whole, controls between them.
std::string ReferenceLine(std::u16string_view path) {
    std::string line = "[";
    std::u16string run;
    for (const char16_t unit : path) {
        if (unit < 0x20 || unit == 0x7F) {
            line += platform::files::Utf16ToUtf8(run);
            run.clear();
            static constexpr char kHex[] = "0123456789abcdef";
            line += {'%', kHex[unit >> 4], kHex[unit & 0xF]};
        } else {
            run += unit;
        }
    }
    return line + platform::files::Utf16ToUtf8(run) + "]";
}

// The line of `names` joined by backslashes, appended one name at a time.
std::string JoinedLine(std::initializer_list<std::u16string_view> names) {
    std::string text;
    for (const std::u16string_view name : names) {
        if (!text.empty()) {
            text += '\\';
        }
        AppendKeyText(text, name);
    }
    return "[" + text + "]";
}

struct LineCase {
    std::u16string_view first;
    std::u16string_view second;
    std::string_view line;
};

const LineCase kLineCases[] = {
    {u"HKEY_LOCAL_MACHINE", u"Software", "[HKEY_LOCAL_MACHINE\\Software]"},
    {u"K", u"tab\there", "[K\\tab%09here]"},
    {u"K", u"\x7f\x1f", "[K\\%7f%1f]"},
    {u"\u0414\u0430\u043d\u043d\u044b\u0435", u"\u00e9",
     "[\xD0\x94\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB5\\\xC3\xA9]"},
    {u"\xD83D\xDE00", u"x", "[\xF0\x9F\x98\x80\\x]"},
    // A high surrogate ending one name and a low one starting the next are unpaired.
    {u"a\xD83D",
     u"\xDE00"
     u"b",
     "[a\xEF\xBF\xBD\\\xEF\xBF\xBD"
     "b]"},
    {u"\xD83D\x01", u"\xDE00\xD83D", "[\xEF\xBF\xBD%01\\\xEF\xBF\xBD\xEF\xBF\xBD]"},
};

TEST(KeyLineTest, PathTextsAreTheirNamesJoined) {
    for (const LineCase& each : kLineCases) {
        std::u16string path(each.first);
        path.append(u"\\").append(each.second);
        EXPECT_EQ(KeyLine(path), each.line) << each.line;
        EXPECT_EQ(JoinedLine({each.first, each.second}), each.line) << each.line;
    }
}

// Every unit, alone, beside ASCII, after a high surrogate and before a low one.
TEST(KeyLineTest, EveryUnitIsWrittenAsTheWholePathConverted) {
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) {
        const auto u = static_cast<char16_t>(unit);
        for (const std::u16string& path : {std::u16string{u}, std::u16string{u'a', u, u'\\', u},
                                           std::u16string{0xD800, u}, std::u16string{u, 0xDFFF}}) {
            ASSERT_EQ(KeyLine(path), ReferenceLine(path)) << static_cast<unsigned>(unit);
        }
    }
}

}  // namespace
}  // namespace zubrel::regtool
