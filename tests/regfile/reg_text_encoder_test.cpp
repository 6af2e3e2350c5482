// RegTextEncoder: the worked examples of every type and flavour, and the edge cases of dumps.
#include "regfile/reg_text_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "registry/value_data.h"
#include "value_bytes.h"

namespace zubrel::regfile {
namespace {

using registry::ValueType;
using testsupport::Bytes;

// The flavours that a row runs through when it names them all, or, in EdgeCases, when it names
// none.
constexpr ExportFormat kAllFormats[] = {ExportFormat::WinCE, ExportFormat::RegEdit4,
                                        ExportFormat::RegEdit5, ExportFormat::RemoteRegEdit};

// EncodeValue's text; the appending forms must give the same after what a buffer holds, the
// ASCII form for every type but the WinCE list, and for text only when it is ASCII.
std::u16string Encode(ValueType type, const Bytes& data, ExportFormat format) {
    const auto length = static_cast<std::uint32_t>(data.size());
    auto text = RegTextEncoder::EncodeValue(type, data.data(), length, format);
    EXPECT_TRUE(text.has_value());
    // The prefix shows that AppendValue adds to the buffer and does not replace what it holds.
    std::u16string appended = u"x=";
    EXPECT_TRUE(RegTextEncoder::AppendValue(appended, type, data.data(), length, format));
    EXPECT_EQ(appended, u"x=" + text.value_or(u""));
    std::string ascii = "x=";
    const bool asciiText =
        std::all_of(appended.begin(), appended.end(), [](char16_t unit) { return unit < 0x80; });
    // True where the ASCII form must refuse: text with a unit of 0x80 or more, and the WinCE list
    // even when its strings are plain ASCII. Hex dumps and dwords consist of ASCII characters, so
    // they are accepted.
    const bool stringForm = (type == registry::REG_SZ && !asciiText) ||
                            (type == registry::REG_MULTI_SZ && format == ExportFormat::WinCE);
    EXPECT_EQ(RegTextEncoder::AppendAsciiValue(ascii, type, data.data(), length, format),
              !stringForm);
    if (stringForm) {
        // A refusal must leave the buffer as it was, since a caller then adds the value by another
        // way.
        EXPECT_EQ(ascii, "x=");
    } else {
        // Widens the bytes to units one for one, which is exact because accepted text is ASCII.
        EXPECT_EQ(std::u16string(ascii.begin(), ascii.end()), appended);
    }
    // The marker makes a missing text show up as a mismatch in the caller's comparison, where
    // reading an empty optional would be undefined.
    return text.value_or(u"<none>");
}

// Adds no terminator: a caller that needs a NUL puts it in the text, as kQuoteBackslash does.
Bytes Utf16Bytes(std::u16string_view text) {
    return testsupport::Utf16(text, false);
}

// The values wrap at 256, so byte 255 is FF and byte 256 is 00 again.
Bytes Sequence(std::size_t count, std::uint8_t first = 0) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::uint8_t>(first + index);
    }
    return bytes;
}

// A backslash, a line break and six spaces, nine units in all. It stands before the first row of a
// dump as well as between rows.
const std::u16string kBreak = u"\\\r\n      ";

// One input and the text expected of it in the listed flavours. EdgeCases reads an empty list as
// all flavours, but WorkedExamples would run such a row not at all, so its rows spell them out.
struct EncodeCase {
    const char* what;
    ValueType type;
    Bytes data;
    std::vector<ExportFormat> formats;
    std::u16string expected;
};

const Bytes kAbc = {0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00};
// The string abc with its NUL and the second NUL that ends the list: five units, ten bytes.
const Bytes kAbcList = {0x61, 0x00, 0x62, 0x00, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00};
// The NUL is added as a character because a literal's own terminator does not become part of the
// string.
const Bytes kQuoteBackslash = Utf16Bytes(std::u16string(u"a\"b\\c") + u'\0');

TEST(RegTextEncoderTest, WorkedExamples) {
    // The dword 61 62 63 00 is read low byte first, giving 00636261. In the WinCE list each NUL
    // closes one string and opens the next, so abc with two NULs gives "abc","","". The low-byte
    // dump keeps the first byte of each unit, 5 of the 10. Of 27 binary bytes 25 fill the first
    // row, whose comma comes before the break, and 2 go to the second.
    const std::vector<EncodeCase> cases = {
        {"sz",
         registry::REG_SZ,
         kAbc,
         {std::begin(kAllFormats), std::end(kAllFormats)},
         u"\"abc\""},
        {"sz escaped",
         registry::REG_SZ,
         kQuoteBackslash,
         {ExportFormat::WinCE, ExportFormat::RegEdit5, ExportFormat::RemoteRegEdit},
         u"\"a\\\"b\\\\c\""},
        {"sz literal", registry::REG_SZ, kQuoteBackslash, {ExportFormat::RegEdit4}, u"\"a\"b\\c\""},
        {"expand_sz",
         registry::REG_EXPAND_SZ,
         kAbc,
         {std::begin(kAllFormats), std::end(kAllFormats)},
         u"hex(2):" + kBreak + u"61,00,62,00,63,00,00,00"},
        {"dword",
         registry::REG_DWORD,
         {0x61, 0x62, 0x63, 0x00},
         {std::begin(kAllFormats), std::end(kAllFormats)},
         u"dword:00636261"},
        {"multi_sz wince",
         registry::REG_MULTI_SZ,
         kAbcList,
         {ExportFormat::WinCE},
         u"multi_sz:\"abc\",\"\",\"\""},
        {"multi_sz low bytes",
         registry::REG_MULTI_SZ,
         kAbcList,
         {ExportFormat::RegEdit4, ExportFormat::RegEdit5},
         u"hex(7):" + kBreak + u"61,62,63,00,00"},
        {"multi_sz every byte",
         registry::REG_MULTI_SZ,
         kAbcList,
         {ExportFormat::RemoteRegEdit},
         u"hex(7):" + kBreak + u"61,00,62,00,63,00,00,00,00,00"},
        {"binary",
         registry::REG_BINARY,
         {0x61, 0x62, 0x63},
         {std::begin(kAllFormats), std::end(kAllFormats)},
         u"hex:" + kBreak + u"61,62,63"},
        {"binary 27 bytes",
         registry::REG_BINARY,
         Sequence(27),
         {std::begin(kAllFormats), std::end(kAllFormats)},
         u"hex:" + kBreak +
             u"00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,17,18," +
             kBreak + u"19,1A"},
    };
    for (const EncodeCase& c : cases) {
        for (const ExportFormat format : c.formats) {
            EXPECT_EQ(Encode(c.type, c.data, format), c.expected)
                << c.what << ", format " << static_cast<int>(format);
        }
    }
}

// Edge cases of every flavour alike unless the row names one.
TEST(RegTextEncoderTest, EdgeCases) {
    // A full row of 25 entries, with the upper-case digits used for binary data.
    const std::u16string row25 =
        u"00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,17,18";
    // The low bytes of the 25 units in Sequence(50), which are 0, 2, 4 and so on up to 48, hex 30.
    // Dumps of REG_MULTI_SZ use lower-case digits, unlike those of binary data.
    const std::u16string lowRow25 =
        u"00,02,04,06,08,0a,0c,0e,10,12,14,16,18,1a,1c,1e,20,22,24,26,28,2a,2c,2e,30";
    // Short and odd input is filled up with zeros: the dword 01 02 becomes 00000201, and in 61 00
    // 62 the last byte counts as the unit b. Empty data gives the bare prefix without a break.
    // Rows are counted in entries, not input bytes, so a low-byte row covers 50 bytes. The type
    // 0x00010001 is dumped and not taken for REG_SZ, although its low 16 bits equal that type.
    const std::vector<EncodeCase> cases = {
        {"empty binary", registry::REG_BINARY, {}, {}, u"hex:"},
        {"empty none", registry::REG_NONE, {}, {}, u"hex:"},
        {"empty unknown type", 0x12345678u, {}, {}, u"hex:"},
        {"empty expand_sz", registry::REG_EXPAND_SZ, {}, {}, u"hex(2):"},
        {"empty multi_sz dump",
         registry::REG_MULTI_SZ,
         {},
         {ExportFormat::RemoteRegEdit},
         u"hex(7):"},
        {"empty multi_sz low bytes",
         registry::REG_MULTI_SZ,
         {},
         {ExportFormat::RegEdit5},
         u"hex(7):"},
        {"empty multi_sz wince",
         registry::REG_MULTI_SZ,
         {},
         {ExportFormat::WinCE},
         u"multi_sz:\"\""},
        {"empty sz", registry::REG_SZ, {}, {}, u"\"\""},
        {"25 bytes on one line", registry::REG_BINARY, Sequence(25), {}, u"hex:" + kBreak + row25},
        {"26th byte starts a line",
         registry::REG_BINARY,
         Sequence(26),
         {},
         u"hex:" + kBreak + row25 + u"," + kBreak + u"19"},
        {"50 bytes are one low-byte line",
         registry::REG_MULTI_SZ,
         Sequence(50),
         {ExportFormat::RegEdit4},
         u"hex(7):" + kBreak + lowRow25},
        {"unit at offset 50 starts a line",
         registry::REG_MULTI_SZ,
         Sequence(52),
         {ExportFormat::RegEdit5},
         u"hex(7):" + kBreak + lowRow25 + u"," + kBreak + u"32"},
        {"odd low-byte dump keeps the last byte",
         registry::REG_MULTI_SZ,
         {0x41, 0x01, 0x42},
         {ExportFormat::RegEdit4},
         u"hex(7):" + kBreak + u"41,42"},
        {"sz cut at an embedded NUL",
         registry::REG_SZ,
         Utf16Bytes(std::u16string(u"ab\0cd", 5)),
         {},
         u"\"ab\""},
        {"sz without a NUL taken whole", registry::REG_SZ, Utf16Bytes(u"abc"), {}, u"\"abc\""},
        {"sz odd final byte is a unit", registry::REG_SZ, {0x61, 0x00, 0x62}, {}, u"\"ab\""},
        {"sz above Latin-1 kept",
         registry::REG_SZ,
         Utf16Bytes(u"\u20AC\u4E2D"),
         {},
         u"\"\u20AC\u4E2D\""},
        {"multi_sz wince not escaped",
         registry::REG_MULTI_SZ,
         Utf16Bytes(std::u16string(u"a\"\\b\0\0", 6)),
         {ExportFormat::WinCE},
         u"multi_sz:\"a\"\\b\",\"\",\"\""},
        {"multi_sz wince keeps wide units",
         registry::REG_MULTI_SZ,
         Utf16Bytes(std::u16string(u"\u20AC\0", 2)),
         {ExportFormat::WinCE},
         u"multi_sz:\"\u20AC\",\"\""},
        {"multi_sz wince odd length",
         registry::REG_MULTI_SZ,
         {0x61, 0x00, 0x62},
         {ExportFormat::WinCE},
         u"multi_sz:\"ab\""},
        {"multi_sz low bytes drop the high byte",
         registry::REG_MULTI_SZ,
         Utf16Bytes(std::u16string(u"\u20AC\0", 2)),
         {ExportFormat::RegEdit4},
         u"hex(7):" + kBreak + u"ac,00"},
        {"multi_sz every byte keeps the high byte",
         registry::REG_MULTI_SZ,
         Utf16Bytes(std::u16string(u"\u20AC\0", 2)),
         {ExportFormat::RemoteRegEdit},
         u"hex(7):" + kBreak + u"ac,20,00,00"},
        {"big-endian dword dumped in stored order",
         registry::REG_DWORD_BIG_ENDIAN,
         {0x12, 0x34, 0xAB, 0xCD},
         {},
         u"hex:" + kBreak + u"12,34,AB,CD"},
        {"link dumped", registry::REG_LINK, {0x5C, 0x00}, {}, u"hex:" + kBreak + u"5C,00"},
        {"resource list dumped", registry::REG_RESOURCE_LIST, {0xFF}, {}, u"hex:" + kBreak + u"FF"},
        {"type compared as 32 bits", 0x00010001u, {0x61, 0x00}, {}, u"hex:" + kBreak + u"61,00"},
        {"dword max", registry::REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, {}, u"dword:ffffffff"},
        {"dword takes the first four bytes",
         registry::REG_DWORD,
         {0x01, 0, 0, 0, 0x02},
         {},
         u"dword:00000001"},
        {"short dword missing bytes are zero",
         registry::REG_DWORD,
         {0x01, 0x02},
         {},
         u"dword:00000201"},
        {"empty dword", registry::REG_DWORD, {}, {}, u"dword:00000000"},
    };
    for (const EncodeCase& c : cases) {
        // A row without flavours runs through all four, which also checks that they agree on it.
        const std::vector<ExportFormat> formats =
            c.formats.empty()
                ? std::vector<ExportFormat>(std::begin(kAllFormats), std::end(kAllFormats))
                : c.formats;
        for (const ExportFormat format : formats) {
            EXPECT_EQ(Encode(c.type, c.data, format), c.expected)
                << c.what << ", format " << static_cast<int>(format);
        }
    }
}

TEST(RegTextEncoderTest, FullDataBufferBreaksEvery25Entries) {
    const Bytes data = Sequence(4096);
    const std::u16string text = Encode(registry::REG_BINARY, data, ExportFormat::RemoteRegEdit);
    // Rounds up: 4096 bytes make 163 full rows and one of 21, and (4096 + 24) / 25 is 164.
    const std::size_t lines = (4096 + 24) / 25;
    // Four units of "hex:", nine for each of the 164 breaks, and three for each byte less the
    // comma missing after the last: 4 + 1476 + 12287 = 13767.
    EXPECT_EQ(text.size(), 4u + lines * kBreak.size() + 4096 * 3 - 1);
    EXPECT_EQ(text.substr(text.size() - 2), u"FF");
    std::size_t breaks = 0;
    for (std::size_t at = text.find(kBreak); at != std::u16string::npos;
         at = text.find(kBreak, at + 1)) {
        ++breaks;
    }
    // There are as many breaks as rows, not one fewer, because the first row also follows a break.
    EXPECT_EQ(breaks, lines);
}

TEST(RegTextEncoderTest, MultiSzWithUnknownFormatGivesNoText) {
    // Codes below, just above and far beyond the known formats. The list type has a form per
    // flavour, so without a known flavour there is no text to give.
    for (const std::uint32_t code : {0u, 1u, 6u, 0xFFFFFFFFu}) {
        const auto format = static_cast<ExportFormat>(code);
        EXPECT_FALSE(
            RegTextEncoder::EncodeValue(registry::REG_MULTI_SZ, kAbcList.data(), 10, format))
            << code;
        std::u16string text = u"kept";
        std::string bytes = "kept";
        EXPECT_FALSE(
            RegTextEncoder::AppendValue(text, registry::REG_MULTI_SZ, kAbcList.data(), 10, format));
        EXPECT_FALSE(RegTextEncoder::AppendAsciiValue(bytes, registry::REG_MULTI_SZ,
                                                      kAbcList.data(), 10, format));
        // All three entry points refuse, and the two that append leave the caller's buffer
        // untouched.
        EXPECT_EQ(text, u"kept");
        EXPECT_EQ(bytes, "kept");
        // Other types ignore the code, and every code but RegEdit4's escapes REG_SZ.
        EXPECT_EQ(Encode(registry::REG_SZ, kQuoteBackslash, format), u"\"a\\\"b\\\\c\"") << code;
        EXPECT_EQ(Encode(registry::REG_BINARY, {0x0A}, format), u"hex:" + kBreak + u"0A") << code;
    }
}

TEST(RegTextEncoderTest, EscapeText) {
    // A backslash goes before each quote and each backslash and nothing else changes: a\"b, four
    // units, becomes a\\\"b, six units. Tabs, line breaks and units beyond ASCII stay as they are.
    const struct {
        std::u16string in;
        std::u16string out;
    } cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"\\", u"\\\\"},
        {u"\"", u"\\\""},
        {u"a\\\"b", u"a\\\\\\\"b"},
        {u"\\\\", u"\\\\\\\\"},
        {u"tab\tand\r\nstay", u"tab\tand\r\nstay"},
        {u"\u00E9\u20AC", u"\u00E9\u20AC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegTextEncoder::EscapeText(c.in), c.out);
    }
}

// Texts of 0 to 19 units, letters but for one unit at one place: a NUL, a quote, a backslash,
// a unit beyond ASCII; they end before, on and past a group of eight.
std::vector<std::u16string> TextsWithOneOddUnit() {
    // The NUL is built by count, since a literal holding only a NUL would convert to an empty
    // string. 7F is the last ASCII unit, and FF00 has a low byte of zero, so code that looked at
    // low bytes alone would take it for a NUL.
    const std::u16string kOdd[] = {
        std::u16string(1, u'\0'), u"\"", u"\\", u"\u00E9", u"\u20AC", u"\x7F", u"\xFF00"};
    std::vector<std::u16string> texts;
    for (std::size_t length = 0; length <= 19; ++length) {
        // The place may equal the length, in which case no unit is replaced and the text is
        // letters only. That covers the plain text of each length, and the empty one.
        for (std::size_t at = 0; at <= length; ++at) {
            for (const std::u16string& odd : kOdd) {
                std::u16string units;
                for (std::size_t i = 0; i < length; ++i) {
                    units += i == at ? odd : std::u16string(1, static_cast<char16_t>(u'a' + i));
                }
                texts.push_back(units);
            }
        }
    }
    return texts;
}

// An empty text counts as ASCII, and so does a NUL.
bool IsAscii(std::u16string_view text) {
    return std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x80; });
}

// The string forms read eight units, or a list's strings, at a time: against the text read one
// unit at a time, as the flavours define it, an odd last byte too.
TEST(RegTextEncoderTest, StringFormsMatchAUnitByUnitReading) {
    for (const std::u16string& units : TextsWithOneOddUnit()) {
        for (const bool dropLastByte : {false, true}) {
            Bytes data = Utf16Bytes(units);
            // Dropping the last byte leaves the final unit with its low byte alone: U+20AC, stored
            // as AC 20, then reads as U+00AC. Empty data is passed over, since pop_back on it is
            // undefined.
            if (dropLastByte && !data.empty()) {
                data.pop_back();
            }
            const std::u16string text = registry::TextOf(data);
            for (const ExportFormat format : kAllFormats) {
                // RegEdit4 writes the text literally, the other three escape it.
                const std::u16string shown =
                    format == ExportFormat::RegEdit4 ? text : RegTextEncoder::EscapeText(text);
                EXPECT_EQ(Encode(registry::REG_SZ, data, format), u"\"" + shown + u"\"")
                    << testing::PrintToString(data);
                std::u16string list = u"multi_sz:\"";
                // Goes through all units of the data, past the first NUL, where the REG_SZ text
                // above ends. Quotes and backslashes are copied as they are, because the list form
                // does not escape.
                for (const char16_t unit : registry::UnitsOf(data)) {
                    list += unit == u'\0' ? std::u16string(u"\",\"") : std::u16string(1, unit);
                }
                EXPECT_EQ(Encode(registry::REG_MULTI_SZ, data, ExportFormat::WinCE), list + u"\"")
                    << testing::PrintToString(data);
                std::string bytes;
                // Whether the ASCII form accepts depends on the text alone and not on the flavour.
                // Encode derives its expectation from the encoder's own output; here it comes from
                // the text read separately.
                EXPECT_EQ(RegTextEncoder::AppendAsciiValue(bytes, registry::REG_SZ, data.data(),
                                                           static_cast<std::uint32_t>(data.size()),
                                                           format),
                          IsAscii(text));
            }
        }
    }
}

// Names: the plain ones go over as bytes in one pass, the others are left to the code page.
TEST(RegTextEncoderTest, PlainNamesMatchAUnitByUnitReading) {
    for (const std::u16string& name : TextsWithOneOddUnit()) {
        // Covers the two characters that EscapeText changes; NeedsEscaping must agree with it for
        // text of any length tried here.
        const bool escapable = name.find_first_of(u"\\\"") != std::u16string::npos;
        EXPECT_EQ(RegTextEncoder::NeedsEscaping(name), escapable) << name.size();
        for (const bool escaping : {false, true}) {
            TextBuffer<char> out;
            // An opening quote is already in the buffer, so the comparison below also shows that a
            // refused name leaves earlier output alone.
            out.Append('"');
            // A quote or backslash stops the one-pass copy only when escaping is asked for. The
            // name a"c is therefore copied for escaping false and refused for true; a name with a
            // NUL is copied in both cases.
            const bool plain = IsAscii(name) && !(escaping && escapable);
            EXPECT_EQ(RegTextEncoder::AppendPlainAscii(out, name, escaping), plain);
            const std::string expected =
                "\"" + (plain ? std::string(name.begin(), name.end()) : "");
            // The buffer's size is passed along, so a NUL inside a name is compared and does not
            // end the string early.
            EXPECT_EQ(std::string(out.Data(), out.Size()), expected);
        }
    }
}

TEST(ExportFormatTest, FilterIndexGivesFlavourInDialogOrder) {
    // The index counts from 1, as a file dialog does, and the order is that of the dialog's list,
    // not of the enum's values.
    EXPECT_EQ(ExportFormatForFilter(1), ExportFormat::WinCE);
    EXPECT_EQ(ExportFormatForFilter(2), ExportFormat::RemoteRegEdit);
    EXPECT_EQ(ExportFormatForFilter(3), ExportFormat::RegEdit5);
    EXPECT_EQ(ExportFormatForFilter(4), ExportFormat::RegEdit4);
    // Zero and five lie just outside the four filters and give no format, so a caller has to
    // handle an empty result.
    EXPECT_EQ(ExportFormatForFilter(0), std::nullopt);
    EXPECT_EQ(ExportFormatForFilter(5), std::nullopt);
    // The table itself counts from 0: entry 1 belongs to filter index 2 and entry 3 to index 4.
    EXPECT_EQ(kExportFilters[1].label, u"eVT Remote RegEdit (*.reg)");
    EXPECT_EQ(kExportFilters[3].label, u"Win RegEdit 4 (Win9X/NT4)");
    // These numbers are the format codes, which are distinct from the filter index: WinCE has code
    // 2 but index 1. Passing one for the other would pick a different flavour.
    EXPECT_EQ(static_cast<int>(ExportFormat::WinCE), 2);
    EXPECT_EQ(static_cast<int>(ExportFormat::RemoteRegEdit), 5);
    // The code 1 is a valid filter index but not a format, so the check refuses it.
    EXPECT_FALSE(IsExportFormat(static_cast<ExportFormat>(1)));
    EXPECT_TRUE(IsExportFormat(ExportFormat::RegEdit4));
}

}  // namespace
}  // namespace zubrel::regfile
