// Tests of the .reg parser alone: every file form, the data forms, leniency and errors.
#include "platform/regload/reg_parser.h"

#include <gtest/gtest.h>

#include "reg_test_support.h"

namespace zubrel::platform::regload {
namespace {

using testing_support::Describe;
using testing_support::KeyLine;
using testing_support::ReadFixture;
using testing_support::SetLine;
using testing_support::Utf16;

// One fixture and the setting it is read with. The file name serves twice, to find the fixture and
// as the name the parser puts in front of its messages.
struct FormCase {
    const char* file;
    // Set for form_regedit4.reg alone. With it backslashes and inner quotes count as plain
    // characters, and that fixture must still give the same text a"b\c as the others.
    bool literal;
};

class FileForms : public testing::TestWithParam<FormCase> {};

// Each fixture holds the same key in one flavour; all must read to the same operations.
TEST_P(FileForms, ReadToTheSameOperations) {
    // Utf16 adds one closing NUL to what it is given. List therefore passes 8 units, one and two
    // each with a NUL, and the helper supplies the ninth that ends the list. The length is spelled
    // out because a view made from the bare literal would stop at the first NUL. Number is stored
    // low byte first, so 0x2A comes out as 2A 00 00 00. The values Default and "" are two separate
    // values and must not be merged.
    const std::string expected =
        KeyLine("HKLM\\Software\\Sample") + SetLine(u"Text", 1, Utf16(u"a\"b\\c")) +
        SetLine(u"Default", 1, Utf16(u"default")) + SetLine(u"", 1, Utf16(u"unnamed")) +
        SetLine(u"Number", 4, {0x2A, 0, 0, 0}) + SetLine(u"Bytes", 3, {0x01, 0x02, 0xFF}) +
        SetLine(u"Expand", 2, Utf16(u"%A%")) +
        SetLine(u"List", 7, Utf16(std::u16string_view(u"one\0two\0", 8))) +
        SetLine(u"Gr\u00F6\u00DFe", 1, Utf16(u"\u00E9"));
    RegParseResult result = ParseRegText(ReadFixture(GetParam().file), GetParam().file,
                                         {.literal = GetParam().literal});
    // These checks do not stop the test, so after an unexpected error or warning the operations
    // are still compared and a failure shows all three results.
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.warnings, std::vector<std::string>{});
    EXPECT_EQ(Describe(result.operations), expected);
}

// A new flavour needs a fixture that holds the same key and the same values in the same order,
// since the one expected text covers them all.
INSTANTIATE_TEST_SUITE_P(Fixtures, FileForms,
                         testing::Values(FormCase{"form_wince.reg", false},
                                         FormCase{"form_remote.reg", false},
                                         FormCase{"form_regedit5.reg", false},
                                         FormCase{"form_regedit4.reg", true},
                                         FormCase{"form_utf8_version5.reg", false},
                                         FormCase{"form_headerless_ansi.reg", false}));

// A snippet of .reg text with the operations it must give. The title has no part in the check; it
// only tells the cases apart for the reader.
struct SyntaxCase {
    const char* title;
    std::string text;  // after the line "[HKEY_LOCAL_MACHINE\A]"
    // Leaves out the line for HKLM\A, because the test puts that in front of every case.
    std::string expected;
    // Cases that leave this out get the parser's defaults: backslash escapes are decoded and @ is
    // stored under the name Default.
    LoadOptions options = {};
};

class Syntax : public testing::TestWithParam<SyntaxCase> {};

TEST_P(Syntax, ReadsTheForm) {
    const SyntaxCase& c = GetParam();
    RegParseResult result = ParseRegText("[HKEY_LOCAL_MACHINE\\A]\n" + c.text, "t.reg", c.options);
    // Stops the case here on an error, so that the failure shows the parser's message and not a
    // long difference in operations.
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Describe(result.operations), KeyLine("HKLM\\A") + c.expected);
}

// Stands for data of zero bytes. That differs from Utf16(u""), which holds one NUL: hex: with
// nothing after it gives the first, an empty quoted text the second.
const std::vector<std::uint8_t> kNone;

// The multi_sz cases follow one pattern: the quoted texts are joined by NULs, and a list whose
// last text is not empty gets two more to close it. So "a","b" becomes a NUL b NUL NUL, the
// exported "abc","","" becomes abc NUL NUL, "","" is a single NUL, and a lone "" has no data at
// all. In hex data a semicolon ends the data even after a comma, so 01,02,;note,03 gives two
// bytes. Digits after dword: are hexadecimal, so 00000010 is sixteen.
INSTANTIATE_TEST_SUITE_P(
    Cases, Syntax,
    testing::Values(
        SyntaxCase{"dword one digit", "\"d\"=dword:1", SetLine(u"d", 4, {1, 0, 0, 0})},
        SyntaxCase{"dword upper case", "\"d\"=DWORD:FFFFFFFF",
                   SetLine(u"d", 4, {0xFF, 0xFF, 0xFF, 0xFF})},
        SyntaxCase{"dword blanks and comment", "\"d\" = dword: 00000010 ; sixteen",
                   SetLine(u"d", 4, {0x10, 0, 0, 0})},
        SyntaxCase{"hex empty", "\"b\"=hex:", SetLine(u"b", 3, kNone)},
        SyntaxCase{"hex(0) empty", "\"b\"=hex(0):", SetLine(u"b", 0, kNone)},
        SyntaxCase{"hex any type", "\"b\"=hex(ffffffff):0a,0B",
                   SetLine(u"b", 0xFFFFFFFF, {10, 11})},
        SyntaxCase{"hex type above 8", "\"b\"=hex(100):00", SetLine(u"b", 0x100, {0})},
        SyntaxCase{"hex single digits, blanks, trailing comma", "\"b\"=hex:1, 02 ,3,",
                   SetLine(u"b", 3, {1, 2, 3})},
        SyntaxCase{"hex runs of two digits between other shapes", "\"b\"=hex:0a,FF,1,20 ,7f,00",
                   SetLine(u"b", 3, {10, 255, 1, 32, 127, 0})},
        SyntaxCase{"hex comment after a comma", "\"b\"=hex:01,02,;note,03",
                   SetLine(u"b", 3, {1, 2})},
        SyntaxCase{"hex continued, CRLF", "\"b\"=hex:01,\\\r\n      02,\\\r\n  03\r\n",
                   SetLine(u"b", 3, {1, 2, 3})},
        SyntaxCase{"hex continued, CR", "\"b\"=hex:\\\r 01,02\r\"c\"=hex:03",
                   SetLine(u"b", 3, {1, 2}) + SetLine(u"c", 3, {3})},
        SyntaxCase{"multi_sz by hand", "\"m\"=multi_sz:\"a\",\"b\"",
                   SetLine(u"m", 7, Utf16(std::u16string_view(u"a\0b\0", 4)))},
        SyntaxCase{"multi_sz as exported", "\"m\"=multi_sz:\"abc\",\"\",\"\"",
                   SetLine(u"m", 7, Utf16(std::u16string_view(u"abc\0", 4)))},
        SyntaxCase{"multi_sz empty", "\"m\"=multi_sz:\"\"", SetLine(u"m", 7, kNone)},
        SyntaxCase{"multi_sz one NUL", "\"m\"=multi_sz:\"\",\"\"", SetLine(u"m", 7, Utf16(u""))},
        SyntaxCase{"multi_sz continued after a comma", "\"m\"=multi_sz:\"a\",\n    \"b\",\"\",\"\"",
                   SetLine(u"m", 7, Utf16(std::u16string_view(u"a\0b\0", 4)))},
        SyntaxCase{"multi_sz continued after a backslash", "\"m\"=multi_sz:\"a\",\\\n \"b\"",
                   SetLine(u"m", 7, Utf16(std::u16string_view(u"a\0b\0", 4)))},
        SyntaxCase{"multi_sz blanks around commas", "\"m\"=multi_sz:\"a\" , \"b\"",
                   SetLine(u"m", 7, Utf16(std::u16string_view(u"a\0b\0", 4)))},
        SyntaxCase{"multi_sz raw quotes and backslashes",
                   "\"m\"=multi_sz:\"say \"hi\", \\ok\",\"\"",
                   SetLine(u"m", 7, Utf16(u"say \"hi\", \\ok"))},
        SyntaxCase{"default value named Default", "@=\"x\"", SetLine(u"Default", 1, Utf16(u"x"))},
        SyntaxCase{"default value unnamed on request", "@=\"x\"", SetLine(u"", 1, Utf16(u"x")),
                   LoadOptions{.defaultIsUnnamed = true}},
        SyntaxCase{"unnamed value", "\"\"=\"x\"", SetLine(u"", 1, Utf16(u"x"))},
        SyntaxCase{"empty text", "\"e\"=\"\"", SetLine(u"e", 1, Utf16(u""))},
        SyntaxCase{"escapes", "\"n\\\"m\\\\\"=\"a\\\\b\\\"c\"",
                   SetLine(u"n\"m\\", 1, Utf16(u"a\\b\"c"))},
        SyntaxCase{"literal", "\"n\"m\"=\"a\\b\"c\"", SetLine(u"n\"m", 1, Utf16(u"a\\b\"c")),
                   LoadOptions{.literal = true}},
        SyntaxCase{"text over lines, CR LF", "\"t\"=\"1\\\"\r\n2\\\\\r\n3\"\r\n\"u\"=\"x\"",
                   SetLine(u"t", 1, Utf16(u"1\"\r\n2\\\r\n3")) + SetLine(u"u", 1, Utf16(u"x"))},
        SyntaxCase{"text over lines, LF", "\"t\"=\"1\\\"\n2\\\\\n3\"\n\"u\"=\"x\"",
                   SetLine(u"t", 1, Utf16(u"1\"\n2\\\n3")) + SetLine(u"u", 1, Utf16(u"x"))},
        SyntaxCase{"text over lines, CR", "\"t\"=\"1\\\"\r2\\\\\r3\"\r\"u\"=\"x\"",
                   SetLine(u"t", 1, Utf16(u"1\"\r2\\\r3")) + SetLine(u"u", 1, Utf16(u"x"))},
        SyntaxCase{"literal text over lines, CR LF", "\"t\"=\"1\\\r\n2\\\"\r\n\"u\"=\"x\"",
                   SetLine(u"t", 1, Utf16(u"1\\\r\n2\\")) + SetLine(u"u", 1, Utf16(u"x")),
                   LoadOptions{.literal = true}},
        SyntaxCase{"literal text over lines, LF", "\"t\"=\"1\\\n2\\\"\n\"u\"=\"x\"",
                   SetLine(u"t", 1, Utf16(u"1\\\n2\\")) + SetLine(u"u", 1, Utf16(u"x")),
                   LoadOptions{.literal = true}},
        SyntaxCase{"literal text over lines, CR", "\"t\"=\"1\\\r2\\\"\r\"u\"=\"x\"",
                   SetLine(u"t", 1, Utf16(u"1\\\r2\\")) + SetLine(u"u", 1, Utf16(u"x")),
                   LoadOptions{.literal = true}},
        SyntaxCase{"even run of backslashes closes the text", "\"t\"=\"a\\\\\"\n\"u\"=\"x\"",
                   SetLine(u"t", 1, Utf16(u"a\\")) + SetLine(u"u", 1, Utf16(u"x"))},
        SyntaxCase{"text of line breaks only", "\"t\"=\"\n\r\n\r\"",
                   SetLine(u"t", 1, Utf16(u"\n\r\n\r"))},
        SyntaxCase{"lines inside a text are text", "\"t\"=\"a\n\n[HKLM\\B]\n; c\n  d\"",
                   SetLine(u"t", 1, Utf16(u"a\n\n[HKLM\\B]\n; c\n  d"))},
        SyntaxCase{"name over lines", "\"a\\\"\r\nb\"=\"x\r\ny\"",
                   SetLine(u"a\"\r\nb", 1, Utf16(u"x\r\ny"))},
        SyntaxCase{"literal name over lines", "\"a\\\nb\"=\"x\"",
                   SetLine(u"a\\\nb", 1, Utf16(u"x")), LoadOptions{.literal = true}},
        SyntaxCase{"text with a semicolon and a comment", "\"t\"=\"a;b\" ; note",
                   SetLine(u"t", 1, Utf16(u"a;b"))},
        SyntaxCase{"control characters are data", "\"t\"=\"\x01\x02\"",
                   SetLine(u"t", 1, Utf16(u"\x01\x02"))},
        SyntaxCase{"value deletions", "\"x\"=-\n@=-\n\"\" = - ; gone",
                   "\"x\"=-\n\"Default\"=-\n\"\"=-\n"},
        SyntaxCase{"comments, blank lines, indentation", "; note\n\n   \t\n\t\"a\"=\"b\"\n  ;x",
                   SetLine(u"a", 1, Utf16(u"b"))},
        SyntaxCase{"key forms", "[hklm\\\\B\\\\\\C\\]  \n[HKEY_current_user]\n[-HKCR\\D]\n[HKU]",
                   KeyLine("HKLM\\B\\C") + KeyLine("HKCU") + KeyLine("-HKCR\\D") + KeyLine("HKU")},
        SyntaxCase{"closing bracket inside a key name", "[HKLM\\a]b]", KeyLine("HKLM\\a]b")}));

// The same four bytes 61 00 00 00 mean different things by header. As 8-bit data they are four
// characters, an a and three NULs, and widen to eight bytes; as UTF-16 they are already an a and
// one NUL and stay as they are. A file without a header is treated like REGEDIT4.
TEST(ParserEncodings, MultiSzBytesFollowTheFileKind) {
    struct Case {
        std::string header;
        std::string expected;
    };
    const Case cases[] = {
        // REGEDIT4 data are 8-bit: one byte a character.
        {"REGEDIT4\n", SetLine(u"l", 7, Utf16(std::u16string_view(u"a\0\0", 3)))},
        {"", SetLine(u"l", 7, Utf16(std::u16string_view(u"a\0\0", 3)))},
        // Version 5.00 data are the UTF-16 bytes themselves.
        {"Windows Registry Editor Version 5.00\n", SetLine(u"l", 7, {0x61, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        RegParseResult result =
            ParseRegText(c.header + "[HKLM\\A]\n\"l\"=hex(7):61,00,00,00\n", "t.reg", {});
        // An ASSERT inside the loop ends the whole test, so later cases do not run; the header is
        // printed to show which case stopped it.
        ASSERT_EQ(result.error, "") << c.header;
        EXPECT_EQ(Describe(result.operations), KeyLine("HKLM\\A") + c.expected) << c.header;
    }
}

// In UTF-16 files a key section whose name holds a line break runs over lines; one that never
// closes is an error at its first line, and 8-bit files keep key sections to one line.
TEST(ParserEncodings, KeySectionsRunOverLinesOnlyInUtf16Files) {
    // Turns ASCII into UTF-16LE with its byte order mark: each character is followed by a zero
    // byte, so [ becomes 5B 00. It would be wrong for characters above 0x7F.
    const auto wide = [](std::string_view text) {
        std::string bytes = "\xFF\xFE";
        for (const char c : text) {
            bytes += c;
            // Added as a single character, because a string literal holding only a NUL would
            // append nothing.
            bytes += '\0';
        }
        return bytes;
    };
    // The line break stays in the key name as CR LF, and the value after the section must still be
    // found and belong to that key.
    RegParseResult result = ParseRegText(wide("[HKLM\\a\r\nb]\r\n\"v\"=\"x\"\r\n"), "t.reg", {});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Describe(result.operations), KeyLine("HKLM\\a\r\nb") + SetLine(u"v", 1, Utf16(u"x")));
    result = ParseRegText(wide("[HKLM\\a\n\"v\"=\"x\"\n"), "t.reg", {});
    EXPECT_EQ(result.error, "t.reg:1: expected ']' at the end of the key section");
    // The same key section that was accepted above as UTF-16. In 8-bit text the search for ] ends
    // with the first line, so this one fails.
    result = ParseRegText("[HKLM\\a\r\nb]\r\n", "t.reg", {});
    EXPECT_EQ(result.error, "t.reg:1: expected ']' at the end of the key section");
}

// E9 opens a three-byte UTF-8 character, but after 80 comes the closing quote, so the sequence is
// broken. In code page 1252 the two bytes are é and the euro sign.
TEST(ParserEncodings, InvalidUtf8UnderVersion5IsReadInTheCodePage) {
    RegParseResult result = ParseRegText(
        "Windows Registry Editor Version 5.00\n[HKLM\\A]\n\"t\"=\"\xE9\x80\"\n", "t.reg", {});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Describe(result.operations),
              KeyLine("HKLM\\A") + SetLine(u"t", 1, Utf16(u"\u00E9\u20AC")));
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"t.reg:1: not valid UTF-8; read in code page 1252"});
}

// The file's validity as UTF-8 is judged on all of it, in pieces: a character across the end
// of a piece is whole, and a bad byte far into the file still sends all of it to the code page.
TEST(ParserEncodings, Utf8IsJudgedOnTheWholeFile) {
    struct Case {
        std::size_t at;  // where the non-ASCII bytes start
        std::string bytes;
        std::u16string expected;
        bool warned;
    };
    // The first three cases lay their bytes across offset 65536: C3 is at 65535 and A9 at 65536,
    // while E2 82 end just before it and AC follows. The third does the same with a sequence that
    // is not valid. The last lies beyond three times 65536, which is 196608, so a check that
    // looked only at the start of the file would miss it.
    const Case cases[] = {{65535, "\xC3\xA9", u"\u00E9", false},
                          {65534, "\xE2\x82\xAC", u"\u20AC", false},
                          {65535, "\xE9\x80", u"\u00E9\u20AC", true},
                          {200000, "\xE9\x80", u"\u00E9\u20AC", true}};
    for (const Case& c : cases) {
        const std::string head = "Windows Registry Editor Version 5.00\n[HKLM\\A]\n";
        const std::string value = "\"t\"=\"";
        // A comment line pads the text so that the tested bytes begin exactly at the wanted
        // offset. The 2 stands for the semicolon and the line break: with 46 bytes of head and 5
        // of value, offset 65535 needs 65482 fillers. An offset below 53 would wrap around, as the
        // type is unsigned.
        const std::string filler = ";" + std::string(c.at - head.size() - value.size() - 2, 'x');
        const std::string text = head + filler + "\n" + value + c.bytes + "\"\n";
        // Guards the sum above. Everything before the tested bytes is ASCII, so the first match
        // can only be the bytes themselves.
        ASSERT_EQ(text.find(c.bytes), c.at);
        RegParseResult result = ParseRegText(text, "t.reg", {});
        ASSERT_EQ(result.error, "") << c.at;
        EXPECT_EQ(Describe(result.operations),
                  KeyLine("HKLM\\A") + SetLine(u"t", 1, Utf16(c.expected + u"\0")))
            << c.at;
        EXPECT_EQ(result.warnings.size(), c.warned ? 1u : 0u) << c.at;
    }
}

// Unlike the error fixtures, this one must load in full: odd quotes and backslashes stay in the
// text, control characters are data, and TZI keeps its seven bytes without being padded.
TEST(ParserLeniency, DeviceExportOdditiesLoadWithWarnings) {
    const char* file = "oddities_device_export.reg";
    RegParseResult result = ParseRegText(ReadFixture(file), file, {});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Describe(result.operations),
              KeyLine("HKCR") + KeyLine("HKCR\\cabfile\\Shell\\Open\\Command") +
                  SetLine(u"Default", 1, Utf16(u"\\Windows\\wceload.exe \"%1\"")) +
                  KeyLine("HKLM\\Time Zones\\Sample") +
                  SetLine(u"Display", 1, Utf16(u"(GMT+01:00) \\\u00D4")) +
                  SetLine(u"Dlt", 1, Utf16(u"\u00F0\x01\x02\u20AC")) +
                  SetLine(u"TZI", 3, {0xA8, 0xFD, 0xFF, 0xFF, 0, 0, 0}) +
                  SetLine(u"Stacks", 7, Utf16(std::u16string_view(u"tcp\0\u00E9\0", 6))) +
                  SetLine(u"Empty", 1, Utf16(u"")) + SetLine(u"Order", 4, {1, 0, 0, 0}));
    // Warnings come in file order and do not hold back the values they concern. The extra
    // parentheses around the vector are needed because the macro would otherwise split its
    // arguments at the comma between the two texts.
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "oddities_device_export.reg:6: a '\"' not written as '\\\"' is taken as text",
                  "oddities_device_export.reg:9: a '\\' not followed by '\\' or '\"' is kept as "
                  "text"}));
}

// A fixture that must be refused, with the message it must give.
struct ErrorCase {
    // Only the middle of the name: dword_too_long is read from error_dword_too_long.reg.
    const char* file;
    std::string expected;  // after "<file>:"
};

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, NameTheLineAndWhatWasExpected) {
    const std::string file = std::string("error_") + GetParam().file + ".reg";
    RegParseResult result = ParseRegText(ReadFixture(file), file, {});
    EXPECT_EQ(result.error, file + ":" + GetParam().expected);
    // A value is accepted only below a key, so an error in a value comes after at least one key
    // was read. Those earlier operations must be dropped too, so that a caller cannot apply half a
    // file.
    EXPECT_TRUE(result.operations.empty());
}

// Each text begins with the line number and is compared whole, so a change to a message in the
// parser has to be made here as well. A name whose quote never closes and a name without = share
// one message.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Errors,
    testing::Values(
        ErrorCase{"value_before_key", "3: expected a key section \"[...]\" before the first value"},
        ErrorCase{"unknown_root",
                  "3: expected a root key (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                  "HKEY_LOCAL_MACHINE or HKEY_USERS) at the start of the key section"},
        ErrorCase{"missing_bracket", "5: expected ']' at the end of the key section"},
        ErrorCase{"missing_equals", "5: expected '\"' and '=' after the value name"},
        ErrorCase{"unknown_data",
                  "5: expected \"text\", dword:, hex:, hex(N):, multi_sz: or - after '='"},
        ErrorCase{"dword_too_long", "5: expected 1 to 8 hex digits after dword:"},
        ErrorCase{"bad_hex_byte", "5: expected ',' between the bytes of the hex data"},
        ErrorCase{"bad_hex_type", "5: expected hex(N): with N a type number of 1 to 8 hex digits"},
        ErrorCase{"continuation_at_end",
                  "5: expected the data to go on in the next line after '\\'"},
        ErrorCase{"unterminated_text",
                  "5: expected '\"' to end the text, found the end of the file"},
        ErrorCase{"unterminated_name", "5: expected '\"' and '=' after the value name"},
        ErrorCase{"nul_in_continued_text", "6: expected text, found a NUL character"},
        ErrorCase{"continued_text_then_junk",
                  "6: expected the end of the line after the closing '\"'"},
        ErrorCase{"text_then_junk", "5: expected the end of the line after the closing '\"'"},
        ErrorCase{"delete_root", "5: expected a key below the root: a root key cannot be deleted"},
        ErrorCase{"value_after_deletion",
                  "6: expected a key section \"[...]\": values cannot follow a key deletion"},
        ErrorCase{"multi_sz_unquoted", "5: expected quoted texts separated by ',' after multi_sz:"},
        ErrorCase{"stray_line", "5: expected a key section \"[...]\", a value or a comment"},
        ErrorCase{"nul_in_line", "5: expected text, found a NUL character"},
        ErrorCase{"odd_utf16", "2: expected an even number of bytes in UTF-16 text"},
        ErrorCase{"big_endian", "1: UTF-16 big-endian text is not supported; expected UTF-16LE"}));

// Keys that follow one another share the names their paths start with: each key still reads
// back with its own names, in their own letter case, below its own root.
TEST(ParserOperations, KeyPathsReadBackWhole) {
    // The order matters, as each key is set against the one before it. C to D shares HKLM\A\B, but
    // b differs from B in case and must not take over the earlier spelling. Then the paths get
    // shorter down to the bare root, and HKCU repeats names seen under HKLM. A deletion follows a
    // deeper key, and the final pair is identical and must give two operations, not one.
    const std::string keys[] = {"HKLM\\A\\B\\C", "HKLM\\A\\B\\D", "HKLM\\A\\b\\D",    "HKLM\\A",
                                "HKLM",          "HKCU\\A\\B",    "HKLM\\A\\B\\C\\E", "-HKLM\\A\\B",
                                "HKLM\\A\\B\\C", "HKLM\\A\\B\\C"};
    std::string text;
    std::string expected;
    for (const std::string& key : keys) {
        text += "[" + key + "]\n";
        expected += KeyLine(key);
    }
    RegParseResult result = ParseRegText(text, "t.reg", {});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Describe(result.operations), expected);
}

// Names and data are kept in blocks of their own: items larger than a block, and many items
// that fill several blocks, all read back whole and in order.
TEST(ParserOperations, LargeAndManyItemsReadBackWhole) {
    std::vector<std::uint8_t> large(300000);
    std::string hex;
    for (std::size_t i = 0; i < large.size(); ++i) {
        // The cast keeps the low eight bits, so 37 * 7 = 259 is stored as 3. Neighbouring bytes
        // differ, which makes a lost or swapped piece of the data show up.
        large[i] = static_cast<std::uint8_t>(i * 7);
        const char* digits = "0123456789abcdef";
        hex += (i == 0 ? "" : ",");
        // High digit first, then the low one: the byte 14 is written 0e.
        hex += digits[large[i] >> 4];
        hex += digits[large[i] & 15];
    }
    // Used as a key name far longer than the 255 characters Windows itself allows, so the parser
    // must not apply such a limit.
    const std::string longName(300000, 'n');
    std::string text = "[HKEY_LOCAL_MACHINE\\A]\n\"big\"=hex:" + hex + "\n";
    std::string expected = KeyLine("HKLM\\A") + SetLine(u"big", 3, large);
    for (int i = 0; i < 40000; ++i) {
        const std::string name = "value" + std::to_string(i);
        text += "\"" + name + "\"=\"" + name + "\"\n";
        // Copying character by character is a correct widening here because the names are plain
        // ASCII.
        const std::u16string wide(name.begin(), name.end());
        expected += SetLine(wide, 1, Utf16(wide));
        // Switches key halfway, after value20000 was added: 20001 values belong to the first key
        // and the other 19999 to the one with the long name. The huge name thus falls between
        // small items, and those on both sides must keep their order.
        if (i == 20000) {
            text += "[HKEY_LOCAL_MACHINE\\A\\" + longName + "]\n";
            expected += KeyLine("HKLM\\A\\" + longName);
        }
    }
    RegParseResult result = ParseRegText(text, "t.reg", {});
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Describe(result.operations), expected);
}

}  // namespace
}  // namespace zubrel::platform::regload
