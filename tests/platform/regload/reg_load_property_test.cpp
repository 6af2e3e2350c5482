// Property check: what the loader stores is what the registry then enumerates, in every flavour.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/codepage/codepage.h"
#include "platform/files/utf8.h"
#include "platform/regload/reg_loader.h"
#include "reg_test_support.h"

namespace zubrel::platform::regload {

using files::Utf16ToUtf8;
using files::Utf8ToUtf16;
namespace {

using testing_support::DumpTree;
using testing_support::KeyLine;
using testing_support::SetLine;
using testing_support::TempFolder;

// The flavours differ in header, encoding and quoting. WinCE is UTF-16 without header or byte
// order mark, RemoteRegEdit is UTF-16 with both, and Utf8Version5 has the version 5.00 header in
// UTF-8. RegEdit5 and RegEdit4 both carry the REGEDIT4 header in code page 1252; of the two,
// RegEdit4 alone writes quoted text without escapes.
enum class Flavour { WinCE, RemoteRegEdit, Utf8Version5, RegEdit5, RegEdit4 };

// The data is held as the registry must give it back, not as the file spells it.
struct ModelValue {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct ModelKey {
    std::u16string name;
    std::vector<ModelValue> values;
    std::vector<ModelKey> children;
};

// With false the helper adds no closing NUL; callers put the NULs they want into the units.
std::vector<std::uint8_t> Bytes(std::u16string_view units) {
    return testing_support::Utf16(units, false);
}

// Random registries within what each flavour can carry, and their text in that flavour.
class Model {
  public:
    Model(Flavour flavour, unsigned seed) : m_flavour(flavour), m_random(seed) {}

    // The top key has depth 0 and keys at depth 3 have no children, so a tree has at most 1 + 3 +
    // 9 + 27 = 40 keys, with up to five values in a key.
    ModelKey Key(int depth, std::u16string name) {
        ModelKey key{std::move(name), {}, {}};
        const int values = Pick(6);
        for (int i = 0; i < values; ++i) {
            key.values.push_back(Value(i));
        }
        const int children = depth < 3 ? Pick(4) : 0;
        for (int i = 0; i < children; ++i) {
            // The alphabet of Text has no #, so the index behind it keeps siblings apart, whatever
            // their case, and no name is empty.
            key.children.push_back(Key(depth + 1, Text(6, true) + u"#" + Number(i)));
        }
        return key;
    }

    // The file: the key at HKEY_LOCAL_MACHINE\Prop and its subtree, depth first.
    std::string File(const ModelKey& top) {
        // One line end for the whole file, each of the three with a chance of one in three. This
        // draws from the same generator as Key, so a second call may give another text for the
        // same tree.
        const std::u16string lineEnd = Pick(3) == 0 ? u"\r\n" : (Pick(2) ? u"\n" : u"\r");
        std::u16string text;
        WriteKey(top, u"HKEY_LOCAL_MACHINE", lineEnd, &text);
        switch (m_flavour) {
            case Flavour::WinCE:
                return Encoded(text, "");
            case Flavour::RemoteRegEdit:
                return Encoded(u"Windows Registry Editor Version 5.00" + lineEnd + text,
                               "\xFF\xFE");
            case Flavour::Utf8Version5:
                return Utf16ToUtf8(u"Windows Registry Editor Version 5.00" + lineEnd + text);
            case Flavour::RegEdit5:
            case Flavour::RegEdit4:
                return codepage::WideToAnsi(u"REGEDIT4" + lineEnd + text, codepage::kWindows1252);
        }
        return {};
    }

    // Must list things as DumpTree does: the key, its values in file order, then each child with
    // its subtree.
    static std::string Expected(const ModelKey& key, const std::string& path) {
        std::string text = KeyLine(path);
        for (const ModelValue& value : key.values) {
            text += SetLine(value.name, value.type, value.data);
        }
        for (const ModelKey& child : key.children) {
            text += Expected(child, path + "\\" + Utf16ToUtf8(child.name));
        }
        return text;
    }

  private:
    bool Ansi() const { return m_flavour == Flavour::RegEdit5 || m_flavour == Flavour::RegEdit4; }
    bool Literal() const { return m_flavour == Flavour::RegEdit4; }
    bool Utf16File() const {
        return m_flavour == Flavour::WinCE || m_flavour == Flavour::RemoteRegEdit;
    }

    // Gives 0 to n - 1; n must be above zero. A plain remainder of the generator's output gives
    // the same choices with every standard library, which a standard distribution does not
    // promise.
    int Pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }
    // One digit, so indexes must stay below 10 to be distinct; Key goes up to 5.
    static std::u16string Number(int n) { return std::u16string(1, u'0' + n % 10); }

    // Characters a name or text may hold here; never NUL. CR and LF only in value names and
    // texts, which run over lines, and not in literal ones, which end at a quote before them.
    std::u16string Text(int maxLength, bool keyName, bool forList = false) {
        std::u16string alphabet = u"aZ09 _-.;]\t\x01\u00E9\u00DF";
        // The 8-bit flavours get characters that code page 1252 has, since others would be lost in
        // writing the file.
        alphabet += Ansi() ? u"\u20AC\u0160" : u"\u0416\u03BB\u65E5\u20AC";
        // A backslash in a key name would split the path into two levels.
        if (!keyName) {
            alphabet += u"\\";
        }
        if (!keyName && !forList && !Literal()) {
            alphabet += u"\r\n";
        }
        // The multi_sz form writes its texts without escapes, so a quote inside one could be taken
        // for its end.
        if (!forList) {
            alphabet += u"\"";
        }
        // Literal text does not escape quotes. A name such as a"=b would then seem to end at its
        // inner quote.
        if (!Literal()) {
            alphabet += u"=";
        }
        std::u16string text;
        const int length = Pick(maxLength + 1);
        for (int i = 0; i < length; ++i) {
            // A full surrogate pair counts as one draw but adds two units, so a text can be longer
            // than maxLength.
            if (!Ansi() && Pick(20) == 0) {
                text += u"\U0001F600";
            } else if (Utf16File() && !keyName && Pick(30) == 0) {
                // Half a surrogate pair has no valid form in UTF-8 or the code page, so just the
                // UTF-16 files carry it.
                text += u'\xDC01';
            } else {
                text += alphabet[static_cast<std::size_t>(Pick(static_cast<int>(alphabet.size())))];
            }
        }
        return text;
    }

    std::vector<std::uint8_t> RandomBytes(int maxLength) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Pick(maxLength + 1)));
        for (std::uint8_t& byte : bytes) {
            byte = static_cast<std::uint8_t>(m_random());
        }
        return bytes;
    }

    ModelValue Value(int index) {
        ModelValue value;
        // About one first value in three has the empty name. It is written as "" and not as @,
        // which by default stands for the value named Default.
        value.name = index == 0 && Pick(3) == 0 ? u"" : Text(8, false) + u"#" + Number(index);
        // Types listed twice come up twice as often. The last two need several hex digits in the
        // hex(...) form.
        const std::uint32_t types[] = {0, 1, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7, 8, 0x1234ABCD, 0x4D3A};
        value.type = types[Pick(std::size(types))];
        // One time in five the text is skipped and the value gets random bytes below, so that
        // malformed data of this type is covered too.
        if (value.type == 1 && Pick(5) != 0) {
            value.data = Bytes(Text(20, false) + u'\0');
        } else if (value.type == 4 && Pick(5) != 0) {
            value.data = RandomBytes(0);
            value.data.resize(4, static_cast<std::uint8_t>(m_random()));
        } else if (value.type == 7) {
            std::u16string units;
            for (int i = Pick(4); i > 0; --i) {
                units += Text(6, false, true) + u'\0';
            }
            // Some lists go without the closing NUL, and an empty list stays without any bytes.
            if (!units.empty() && Pick(3) != 0) {
                units += u'\0';
            }
            value.data = Bytes(units);
        } else {
            value.data = RandomBytes(Pick(10) == 0 ? 5000 : 60);
        }
        if (value.type == 1 && Ansi() && !Textual(value.data)) {
            // hex(1) of an 8-bit REGEDIT4 file is text of the code page, as a desktop editor
            // reads it.
            const std::vector<std::uint8_t> bytes = value.data;
            // The model takes over what the loader will store: the three bytes 61 62 63 become
            // three units, six bytes. DataText turns them back into the code page, so the file
            // still holds the three bytes.
            value.data = Bytes(codepage::AnsiToWide(std::string(bytes.begin(), bytes.end()),
                                                    codepage::kWindows1252));
        }
        if (value.type == 2 && Ansi()) {
            // hex(2) of an 8-bit REGEDIT4 file holds UTF-16 bytes only when they have its shape
            // (whole units ending in a NUL); other bytes are text of the code page.
            value.data.resize(value.data.size() / 2 * 2);
            value.data.insert(value.data.end(), {0, 0});
        }
        return value;
    }

    // For a"b the literal flavour gives "a"b" and the others give "a\"b".
    std::u16string Quoted(std::u16string_view text) const {
        std::u16string quoted = u"\"";
        for (char16_t c : text) {
            if (!Literal() && (c == u'\\' || c == u'"')) {
                quoted += u'\\';
            }
            quoted += c;
        }
        return quoted + u"\"";
    }

    static std::u16string HexDump(std::u16string prefix, const std::vector<std::uint8_t>& bytes,
                                  const std::u16string& lineEnd) {
        static const char16_t kDigits[] = u"0123456789ABCDEF";
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0) {
                prefix += u",";
            }
            // Also true for the first byte, so the data starts on a line of its own. From byte 25
            // on, the comma comes before the backslash that continues the line.
            if (i % 25 == 0) {
                prefix += u"\\" + lineEnd + u"      ";
            }
            prefix += kDigits[bytes[i] >> 4];
            prefix += kDigits[bytes[i] & 15];
        }
        return prefix;
    }

    // Whole units with one NUL, the last: what the quoted form writes.
    static bool Textual(const std::vector<std::uint8_t>& data) {
        // Halving the size drops an odd last byte, so the length is tested separately below.
        const std::u16string_view units(reinterpret_cast<const char16_t*>(data.data()),
                                        data.size() / 2);
        return data.size() % 2 == 0 && !units.empty() && units.back() == u'\0' &&
               units.find(u'\0') == units.size() - 1;
    }

    // The quoted and dword forms fit just well-formed data. A type 4 value that is not four bytes
    // long, for example, falls through to hex(4).
    std::u16string DataText(const ModelValue& value, const std::u16string& lineEnd) {
        const std::u16string_view units(reinterpret_cast<const char16_t*>(value.data.data()),
                                        value.data.size() / 2);
        const bool textual = Textual(value.data);
        if (value.type == 1 && textual) {
            return Quoted(units.substr(0, units.size() - 1));
        }
        if (value.type == 4 && value.data.size() == 4) {
            static const char16_t kDigits[] = u"0123456789abcdef";
            std::u16string text = u"dword:";
            // The data is little-endian and the digits start with the highest byte: 02 00 00 00
            // gives dword:00000002.
            for (int i = 3; i >= 0; --i) {
                text += kDigits[value.data[i] >> 4];
                text += kDigits[value.data[i] & 15];
            }
            return text;
        }
        // The 8-bit flavours always take this form; the others use hex(7) about half the time.
        if (value.type == 7 && (Ansi() || Pick(2) == 0)) {
            std::u16string text = u"multi_sz:\"";
            for (char16_t unit : units) {
                // Each NUL closes one text and opens the next, so a NUL b NUL NUL becomes
                // "a","b","","".
                text += unit == u'\0' ? std::u16string(u"\",\"") : std::u16string(1, unit);
            }
            return text + u"\"";
        }
        if (value.type == 3) {
            return HexDump(u"hex:", value.data, lineEnd);
        }
        if (value.type == 1 && Ansi()) {
            const std::string bytes = codepage::WideToAnsi(units, codepage::kWindows1252);
            return HexDump(u"hex(1):", std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                           lineEnd);
        }
        static const char16_t kDigits[] = u"0123456789abcdef";
        std::u16string prefix = u"hex(";
        bool leading = true;
        for (int shift = 28; shift >= 0; shift -= 4) {
            const char16_t digit = kDigits[(value.type >> shift) & 15];
            // Drops leading zeros, while the test on shift keeps the last digit: type 0 gives
            // hex(0) and 0x4D3A gives hex(4d3a).
            leading = leading && digit == u'0' && shift > 0;
            if (!leading) {
                prefix += digit;
            }
        }
        return HexDump(prefix + u"):", value.data, lineEnd);
    }

    // Writes values before children, the same order as Expected. The parent path is not given a
    // section of its own.
    void WriteKey(const ModelKey& key, const std::u16string& parent, const std::u16string& lineEnd,
                  std::u16string* text) {
        const std::u16string path = parent + u"\\" + key.name;
        *text += u"[" + path + u"]" + lineEnd;
        for (const ModelValue& value : key.values) {
            *text += Quoted(value.name) + u"=" + DataText(value, lineEnd) + lineEnd;
        }
        *text += lineEnd;
        for (const ModelKey& child : key.children) {
            WriteKey(child, path, lineEnd, text);
        }
    }

    static std::string Encoded(const std::u16string& text, std::string prefix) {
        return prefix + testsupport::Utf16Le(text);
    }

    Flavour m_flavour;
    std::mt19937 m_random;
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct PropertyCase {
    const char* name;
    Flavour flavour;
};

class LoadThenEnumerate : public testing::TestWithParam<PropertyCase> {};

TEST_P(LoadThenEnumerate, GivesBackWhatTheFileHolds) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        Model model(GetParam().flavour, seed);
        const ModelKey top = model.Key(0, u"Prop");
        // Made once for each seed and used for both loads, so that they read the same bytes.
        const std::string file = model.File(top);
        TempFolder folder;
        registry::DeviceRegistry::OpenResult opened =
            registry::DeviceRegistry::Open(folder.File("device.db"));
        ASSERT_NE(opened.registry, nullptr) << opened.message;
        // RegEdit4 and RegEdit5 files have the same header, so the caller has to say which quoting
        // applies.
        LoadResult result = LoadRegText(*opened.registry, file, "p.reg",
                                        {.literal = GetParam().flavour == Flavour::RegEdit4});
        ASSERT_EQ(result.error, "") << "seed " << seed;
        EXPECT_EQ(DumpTree(*opened.registry, registry::kLocalMachineHandle, u"Prop"),
                  Model::Expected(top, "HKLM\\Prop"))
            << "seed " << seed;

        // The same text read from a file.
        const std::string path = folder.File("p.reg");
        std::ofstream(path, std::ios::binary) << file;
        // A second database in the same folder, so that nothing the first load stored can hide a
        // value missing from this one.
        registry::DeviceRegistry::OpenResult fromFile =
            registry::DeviceRegistry::Open(folder.File("file.db"));
        ASSERT_NE(fromFile.registry, nullptr) << fromFile.message;
        result = LoadRegFile(*fromFile.registry, path,
                             {.literal = GetParam().flavour == Flavour::RegEdit4});
        ASSERT_EQ(result.error, "") << "seed " << seed;
        EXPECT_EQ(DumpTree(*fromFile.registry, registry::kLocalMachineHandle, u"Prop"),
                  Model::Expected(top, "HKLM\\Prop"))
            << "seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Flavours, LoadThenEnumerate,
                         testing::Values(PropertyCase{"WinCE", Flavour::WinCE},
                                         PropertyCase{"RemoteRegEdit", Flavour::RemoteRegEdit},
                                         PropertyCase{"Utf8Version5", Flavour::Utf8Version5},
                                         PropertyCase{"RegEdit5", Flavour::RegEdit5},
                                         PropertyCase{"RegEdit4", Flavour::RegEdit4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zubrel::platform::regload
