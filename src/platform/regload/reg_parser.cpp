// The .reg text parser: lines, key sections, value names and the data forms.
#include "platform/regload/reg_parser.h"

#include <algorithm>
#include <array>

#include "platform/codepage/codepage.h"
#include "platform/files/utf8.h"
#include "platform/little_endian.h"
#include "platform/regload/reg_decoding.h"

namespace zubrel::platform::regload {
namespace {

using Text = std::u16string_view;

constexpr std::size_t kMaxWarnings = 1000;
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegMultiSz = 7;

// Expandable text in hex(2) as UTF-16LE bytes: a whole number of units, the last one a NUL.
// Text in the bytes of a code page has an odd length, or ends in one NUL byte after a
// character.
bool LooksLikeWideText(const std::vector<std::uint8_t>& bytes) {
    const std::size_t size = bytes.size();
    return size >= 2 && size % 2 == 0 && bytes[size - 1] == 0 && bytes[size - 2] == 0;
}

struct RootKeyName {
    Text longName;
    Text shortName;
    registry::KeyHandle handle;
};

constexpr std::array<RootKeyName, 4> kRootKeyNames = {{
    {u"HKEY_CLASSES_ROOT", u"HKCR", registry::kClassesRootHandle},
    {u"HKEY_CURRENT_USER", u"HKCU", registry::kCurrentUserHandle},
    {u"HKEY_LOCAL_MACHINE", u"HKLM", registry::kLocalMachineHandle},
    {u"HKEY_USERS", u"HKU", registry::kUsersHandle},
}};

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

Text TrimLeft(Text text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

Text TrimRight(Text text) {
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

Text Trim(Text text) {
    return TrimLeft(TrimRight(text));
}

bool IsBlankOrComment(Text text) {
    text = TrimLeft(text);
    return text.empty() || text.front() == u';';
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

bool EqualsIgnoringAsciiCase(Text a, Text b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

bool StartsWithIgnoringAsciiCase(Text text, Text prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

int HexDigitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    c = AsciiLower(c);
    if (c >= u'a' && c <= u'f') {
        return c - u'a' + 10;
    }
    return -1;
}

// Parses 1 to 8 hex digits at the start of `text`; `*length` gets the number of digits seen.
bool ParseHexNumber(Text text, std::uint32_t* number, std::size_t* length) {
    std::size_t count = 0;
    std::uint32_t value = 0;
    while (count < text.size() && HexDigitValue(text[count]) >= 0) {
        if (count < 8) {
            value = (value << 4) | static_cast<std::uint32_t>(HexDigitValue(text[count]));
        }
        ++count;
    }
    *number = value;
    *length = count;
    return count >= 1 && count <= 8;
}

// The quote that closes a text in `segment`, one line of it (the first without its opening
// quote): the line's last quote, unless escaped mode finds an odd run of backslashes before it.
std::size_t ClosingQuote(Text segment, bool literal) {
    const std::size_t last = segment.rfind(u'"');
    if (last == Text::npos || literal) {
        return last;
    }
    std::size_t backslashes = 0;
    while (backslashes < last && segment[last - 1 - backslashes] == u'\\') {
        ++backslashes;
    }
    return backslashes % 2 == 0 ? last : Text::npos;
}

// The characters from `begin` up to `end`, both within the decoded text of the file: a quoted
// name or text that ran over lines, their line breaks included.
Text Between(const char16_t* begin, const char16_t* end) {
    return Text(begin, static_cast<std::size_t>(end - begin));
}

// `p` is just past a quote: whether only blanks stand between it and an "=".
bool FollowedByEquals(Text text, std::size_t p) {
    Text rest = TrimLeft(text.substr(p));
    return !rest.empty() && rest.front() == u'=';
}

void SetUtf16LeBytes(Text units, std::vector<std::uint8_t>* bytes) {
    bytes->clear();
    AppendUtf16Le(*bytes, units);
}

// A line's number is its index in the list plus one.
struct Line {
    Text text;
};

// CR LF, LF and CR all end a line.
std::vector<Line> SplitLines(Text text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", start);
        if (end == Text::npos) {
            lines.push_back({text.substr(start)});
            break;
        }
        lines.push_back({text.substr(start, end - start)});
        start =
            end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
    return lines;
}

class RegParser {
  public:
    RegParser(std::string_view sourceName, const LoadOptions& options)
        : m_sourceName(sourceName), m_options(options) {}

    RegParseResult Parse(DecodedRegText decoded);

  private:
    enum class Section { None, Key, Deleted };

    bool ParseLine(std::size_t& index);
    bool ParseKeyLines(std::size_t& index);
    bool ParseKeySection(Text text, std::size_t line);
    bool ParseValue(std::size_t& index);
    bool ParseName(Text text, std::size_t& index, std::u16string* name, Text* rest);
    bool ParseQuotedText(Text data, std::size_t& index, std::u16string* text);
    bool NextTextLine(std::size_t& index, std::size_t openedAt, std::string_view unclosed);
    void Unescape(Text content, std::size_t line, std::u16string* text);
    // These set `*type` and m_data.
    bool ParseDword(Text data, std::size_t line, std::uint32_t* type);
    bool ParseHex(Text data, std::size_t& index, std::uint32_t* type);
    bool ParseHexBytes(Text text, std::size_t line);
    bool ParseMultiSz(Text data, std::size_t& index, std::uint32_t* type);
    bool GatherContinued(Text first, std::size_t& index, bool commaContinues, std::u16string* out);

    std::string Where(std::size_t line) const;
    bool Fail(std::size_t line, std::string_view what);
    void Warn(std::size_t line, std::string_view what);

    std::string_view m_sourceName;
    LoadOptions m_options;
    bool m_narrowMultiSz = false;
    bool m_wide = false;
    std::vector<Line> m_lines;
    Section m_section = Section::None;
    // Whether this key section has set its value through "@", and through the quoted name "@"
    // stands for: both name one value, and only the later one is kept.
    bool m_sectionHasAt = false;
    bool m_sectionHasAtName = false;
    std::size_t m_droppedWarnings = 0;
    // The pieces of the operation being read, kept from one to the next so that reading a
    // value allocates nothing once they have grown.
    std::vector<Text> m_components;
    std::u16string m_name;
    std::u16string m_text;
    std::u16string m_joined;
    std::vector<std::uint8_t> m_data;
    RegParseResult m_result;
};

RegParseResult RegParser::Parse(DecodedRegText decoded) {
    m_narrowMultiSz = decoded.narrowMultiSz;
    m_wide = decoded.wide;
    m_lines = SplitLines(decoded.text);
    // Each operation starts on a line of its own that opens a key section or a value: room for
    // that many, so that the list is not copied as it grows.
    // A key section has a name for each "\" in its line, a value one.
    std::size_t starts = 0;
    std::size_t names = 0;
    for (const Line& line : m_lines) {
        const Text text = TrimLeft(line.text);
        if (text.empty()) {
            continue;
        }
        if (text.front() == u'[') {
            ++starts;
            names += static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\\'));
        } else if (text.front() == u'"' || text.front() == u'@') {
            ++starts;
            ++names;
        }
    }
    m_result.operations.reserve(starts, names);
    if (!decoded.problem.empty()) {
        Fail(1, decoded.problem);
        return std::move(m_result);
    }
    if (decoded.oddByte) {
        Fail(m_lines.empty() ? 1 : m_lines.size(),
             "expected an even number of bytes in UTF-16 text");
        return std::move(m_result);
    }
    if (!decoded.warning.empty()) {
        Warn(1, decoded.warning);
    }
    std::size_t index = decoded.header == RegHeader::None ? 0 : 1;
    for (; index < m_lines.size(); ++index) {
        if (!ParseLine(index)) {
            m_result.operations.clear();
            return std::move(m_result);
        }
    }
    if (m_droppedWarnings > 0) {
        m_result.warnings.push_back(std::string(m_sourceName) + ": " +
                                    std::to_string(m_droppedWarnings) + " more warnings");
    }
    return std::move(m_result);
}

bool RegParser::ParseLine(std::size_t& index) {
    const Line& line = m_lines[index];
    if (line.text.find(u'\0') != Text::npos) {
        return Fail(index + 1, "expected text, found a NUL character");
    }
    Text text = TrimLeft(line.text);
    if (text.empty() || text.front() == u';') {
        return true;
    }
    if (text.front() == u'[') {
        return ParseKeyLines(index);
    }
    if (text.front() == u'"' || text.front() == u'@') {
        return ParseValue(index);
    }
    return Fail(index + 1, "expected a key section \"[...]\", a value or a comment");
}

// In UTF-16 files a key name may hold line breaks, written as they stand: a key section goes on
// in the next line while its line does not end in ']', or while the line after it could not
// stand on its own (a key name with "]" just before a break). A section still open at the end
// of the file is an error named after its first line.
bool RegParser::ParseKeyLines(std::size_t& index) {
    const std::size_t openedAt = index + 1;
    const Text first = TrimLeft(m_lines[index].text);
    const auto closes = [](Text line) {
        line = TrimRight(line);
        return !line.empty() && line.back() == u']';
    };
    const auto standsAlone = [](Text line) {
        line = TrimLeft(line);
        return line.empty() || line.front() == u';' || line.front() == u'[' ||
               line.front() == u'"' || line.front() == u'@';
    };
    std::size_t last = index;
    if (m_wide) {
        while (last + 1 < m_lines.size() &&
               (!closes(m_lines[last].text) || !standsAlone(m_lines[last + 1].text))) {
            ++last;
            if (m_lines[last].text.find(u'\0') != Text::npos) {
                return Fail(last + 1, "expected text, found a NUL character");
            }
        }
        if (!closes(m_lines[last].text)) {
            return Fail(openedAt, "expected ']' at the end of the key section");
        }
    }
    const Text& end = m_lines[last].text;
    index = last;
    return ParseKeySection(Between(first.data(), end.data() + end.size()), openedAt);
}

bool RegParser::ParseKeySection(Text text, std::size_t line) {
    text = TrimRight(text);
    if (text.size() < 2 || text.back() != u']') {
        return Fail(line, "expected ']' at the end of the key section");
    }
    Text path = text.substr(1, text.size() - 2);
    const bool deletion = !path.empty() && path.front() == u'-';
    if (deletion) {
        path.remove_prefix(1);
    }
    std::size_t slash = path.find(u'\\');
    Text rootName = path.substr(0, slash);
    registry::KeyHandle rootHandle = registry::kNullHandle;
    for (const RootKeyName& root : kRootKeyNames) {
        if (EqualsIgnoringAsciiCase(rootName, root.longName) ||
            EqualsIgnoringAsciiCase(rootName, root.shortName)) {
            rootHandle = root.handle;
        }
    }
    if (rootHandle == registry::kNullHandle) {
        return Fail(line,
                    "expected a root key (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, "
                    "HKEY_LOCAL_MACHINE or HKEY_USERS) at the start of the key section");
    }
    m_components.clear();
    while (slash != Text::npos) {
        std::size_t next = path.find(u'\\', slash + 1);
        Text name = path.substr(slash + 1, next == Text::npos ? Text::npos : next - slash - 1);
        if (!name.empty()) {
            m_components.push_back(name);
        }
        slash = next;
    }
    if (deletion && m_components.empty()) {
        return Fail(line, "expected a key below the root: a root key cannot be deleted");
    }
    m_section = deletion ? Section::Deleted : Section::Key;
    m_sectionHasAt = false;
    m_sectionHasAtName = false;
    m_result.operations.AddKey(deletion ? RegOperationKind::DeleteKey : RegOperationKind::OpenKey,
                               line, rootHandle, m_components);
    return true;
}

bool RegParser::ParseValue(std::size_t& index) {
    const std::size_t line = index + 1;
    if (m_section == Section::None) {
        return Fail(line, "expected a key section \"[...]\" before the first value");
    }
    if (m_section == Section::Deleted) {
        return Fail(line, "expected a key section \"[...]\": values cannot follow a key deletion");
    }
    Text text = TrimLeft(m_lines[index].text);
    RegOperationKind kind = RegOperationKind::SetValue;
    std::uint32_t type = 0;
    m_data.clear();
    Text rest = text.substr(1);
    const Text atName = m_options.defaultIsUnnamed ? u"" : u"Default";
    if (text.front() == u'@') {
        m_name = atName;
    } else if (!ParseName(text, index, &m_name, &rest)) {
        return false;
    }
    const bool byAt = text.front() == u'@';
    if (byAt || EqualsIgnoringAsciiCase(m_name, atName)) {
        if (byAt ? m_sectionHasAtName : m_sectionHasAt) {
            Warn(line, "@ and \"" + files::Utf16ToUtf8(atName) +
                           "\" name the same value in this key; the later one is kept");
        }
        (byAt ? m_sectionHasAt : m_sectionHasAtName) = true;
    }
    Text data = TrimLeft(rest);
    if (data.empty() || data.front() != u'=') {
        return Fail(line, "expected '=' after the value name");
    }
    data = TrimLeft(data.substr(1));
    bool parsed = false;
    if (!data.empty() && data.front() == u'"') {
        parsed = ParseQuotedText(data, index, &m_text);
        m_text.push_back(u'\0');
        type = kRegSz;
        SetUtf16LeBytes(m_text, &m_data);
    } else if (!data.empty() && data.front() == u'-' && IsBlankOrComment(data.substr(1))) {
        kind = RegOperationKind::DeleteValue;
        parsed = true;
    } else if (StartsWithIgnoringAsciiCase(data, u"dword:")) {
        parsed = ParseDword(data.substr(6), line, &type);
    } else if (StartsWithIgnoringAsciiCase(data, u"hex")) {
        parsed = ParseHex(data.substr(3), index, &type);
    } else if (StartsWithIgnoringAsciiCase(data, u"multi_sz:")) {
        parsed = ParseMultiSz(data.substr(9), index, &type);
    } else {
        return Fail(line, "expected \"text\", dword:, hex:, hex(N):, multi_sz: or - after '='");
    }
    if (parsed) {
        m_result.operations.AddValue(kind, line, m_name, type, m_data);
    }
    return parsed;
}

// `text` starts with the opening quote. The name ends at the first quote followed by '=' (when
// escaped, one not written as `\"`). A line holding no other quote (when escaped, none but
// `\"`) goes on in the next line, the line break being part of the name. `*rest` gets what
// follows the closing quote, and `index` moves to its line.
bool RegParser::ParseName(Text text, std::size_t& index, std::u16string* name, Text* rest) {
    constexpr std::string_view kUnclosed = "expected '\"' and '=' after the value name";
    const std::size_t openedAt = index + 1;
    const char16_t* begin = text.data() + 1;
    Text segment = text.substr(1);
    while (true) {
        bool quoted = false;
        for (std::size_t p = 0; p < segment.size(); ++p) {
            if (segment[p] == u'"' && FollowedByEquals(segment, p + 1)) {
                const Text content = Between(begin, segment.data() + p);
                if (m_options.literal) {
                    *name = content;
                } else {
                    Unescape(content, openedAt, name);
                }
                *rest = segment.substr(p + 1);
                return true;
            }
            quoted = quoted || segment[p] == u'"';
            if (!m_options.literal && segment[p] == u'\\' && p + 1 < segment.size()) {
                ++p;
            }
        }
        if (quoted) {
            return Fail(openedAt, kUnclosed);
        }
        if (!NextTextLine(index, openedAt, kUnclosed)) {
            return false;
        }
        segment = m_lines[index].text;
    }
}

// The text ends at the last quote of a line: real files hold unescaped inner quotes. A line
// without a closing quote goes on in the next line, the line break being part of the text.
bool RegParser::ParseQuotedText(Text data, std::size_t& index, std::u16string* text) {
    const std::size_t openedAt = index + 1;
    const char16_t* begin = data.data() + 1;
    Text segment = data.substr(1);
    std::size_t close = ClosingQuote(segment, m_options.literal);
    while (close == Text::npos) {
        if (!NextTextLine(index, openedAt,
                          "expected '\"' to end the text, found the end of the file")) {
            return false;
        }
        segment = m_lines[index].text;
        close = ClosingQuote(segment, m_options.literal);
    }
    if (!IsBlankOrComment(segment.substr(close + 1))) {
        return Fail(index + 1, "expected the end of the line after the closing '\"'");
    }
    const Text content = Between(begin, segment.data() + close);
    if (m_options.literal) {
        *text = content;
    } else {
        Unescape(content, openedAt, text);
    }
    return true;
}

// Moves `index` on to the next line of a quoted name or text. At the end of the file the error
// is `unclosed`, named after `openedAt`, the line where the quote was opened.
bool RegParser::NextTextLine(std::size_t& index, std::size_t openedAt, std::string_view unclosed) {
    if (index + 1 >= m_lines.size()) {
        return Fail(openedAt, unclosed);
    }
    const Line& next = m_lines[++index];
    if (next.text.find(u'\0') != Text::npos) {
        return Fail(index + 1, "expected text, found a NUL character");
    }
    return true;
}

void RegParser::Unescape(Text content, std::size_t line, std::u16string* text) {
    text->clear();
    text->reserve(content.size());
    bool strayQuote = false;
    bool strayBackslash = false;
    for (std::size_t i = 0; i < content.size(); ++i) {
        char16_t c = content[i];
        if (c == u'\\' && i + 1 < content.size() &&
            (content[i + 1] == u'\\' || content[i + 1] == u'"')) {
            text->push_back(content[++i]);
            continue;
        }
        strayBackslash = strayBackslash || c == u'\\';
        strayQuote = strayQuote || c == u'"';
        text->push_back(c);
    }
    if (strayQuote) {
        Warn(line, "a '\"' not written as '\\\"' is taken as text");
    }
    if (strayBackslash) {
        Warn(line, "a '\\' not followed by '\\' or '\"' is kept as text");
    }
}

bool RegParser::ParseDword(Text data, std::size_t line, std::uint32_t* type) {
    data = TrimLeft(data);
    std::uint32_t value = 0;
    std::size_t length = 0;
    if (!ParseHexNumber(data, &value, &length) || !IsBlankOrComment(data.substr(length))) {
        return Fail(line, "expected 1 to 8 hex digits after dword:");
    }
    *type = kRegDword;
    const std::array<std::uint8_t, 4> bytes = Le32Bytes(value);
    m_data.assign(bytes.begin(), bytes.end());
    return true;
}

// `data` follows "hex": either ":" or "(N):", then the bytes, possibly over several lines.
bool RegParser::ParseHex(Text data, std::size_t& index, std::uint32_t* type) {
    const std::size_t line = index + 1;
    *type = kRegBinary;
    if (!data.empty() && data.front() == u'(') {
        std::size_t length = 0;
        if (!ParseHexNumber(data.substr(1), type, &length) || data.substr(1 + length, 2) != u"):") {
            return Fail(line, "expected hex(N): with N a type number of 1 to 8 hex digits");
        }
        data.remove_prefix(length + 2);
    } else if (data.empty() || data.front() != u':') {
        return Fail(line, "expected ':' or '(' after hex");
    }
    m_joined.clear();
    if (!GatherContinued(data.substr(1), index, false, &m_joined) ||
        !ParseHexBytes(m_joined, line)) {
        return false;
    }
    // In 8-bit REGEDIT4 files, the desktop's editors write hex(2) text in the code page, while
    // the ANSI flavours of our own exports keep its UTF-16 bytes: the shape tells them apart.
    if (*type == kRegExpandSz && m_narrowMultiSz && !LooksLikeWideText(m_data)) {
        const std::u16string text = codepage::AnsiToWide(
            std::string_view(reinterpret_cast<const char*>(m_data.data()), m_data.size()));
        SetUtf16LeBytes(text, &m_data);
        return true;
    }
    if (*type == kRegMultiSz && m_narrowMultiSz) {
        // One byte per character: each becomes a unit, widened in place from the end.
        const std::size_t narrow = m_data.size();
        m_data.resize(narrow * 2);
        for (std::size_t i = narrow; i-- > 0;) {
            m_data[2 * i] = m_data[i];
            m_data[2 * i + 1] = 0;
        }
    }
    return true;
}

bool RegParser::ParseHexBytes(Text text, std::size_t line) {
    std::vector<std::uint8_t>* bytes = &m_data;
    bytes->clear();
    bytes->reserve(text.size() / 3 + 1);
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && IsBlank(text[i])) {
            ++i;
        }
    };
    while (true) {
        skipBlanks();
        if (i == text.size() || text[i] == u';') {
            return true;
        }
        int high = HexDigitValue(text[i]);
        if (high < 0) {
            return Fail(line, "expected a byte of two hex digits in the hex data");
        }
        int value = high;
        ++i;
        if (i < text.size() && HexDigitValue(text[i]) >= 0) {
            value = value * 16 + HexDigitValue(text[i]);
            ++i;
        }
        bytes->push_back(static_cast<std::uint8_t>(value));
        skipBlanks();
        if (i == text.size() || text[i] == u';') {
            return true;
        }
        if (text[i] != u',') {
            return Fail(line, "expected ',' between the bytes of the hex data");
        }
        ++i;
    }
}

// "a","b" lists. The exporter writes every NUL unit as a separator, so a list ending in an
// empty string ("abc","","") is that form and the strings are joined with NULs; any other list
// ("a","b", as written by hand) is strings each ending in a NUL, then the closing empty string.
// Strings are never unescaped: the exporter writes quotes and backslashes in them as they are.
bool RegParser::ParseMultiSz(Text data, std::size_t& index, std::uint32_t* type) {
    const std::size_t line = index + 1;
    m_joined.clear();
    if (!GatherContinued(data, index, true, &m_joined)) {
        return false;
    }
    Text list = Trim(m_joined);
    if (list.size() < 2 || list.front() != u'"' || list.back() != u'"') {
        return Fail(line, "expected quoted texts separated by ',' after multi_sz:");
    }
    list = list.substr(1, list.size() - 2);
    std::vector<std::u16string> strings(1);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == u'"') {
            Text after = TrimLeft(list.substr(i + 1));
            if (!after.empty() && after.front() == u',') {
                after = TrimLeft(after.substr(1));
                if (!after.empty() && after.front() == u'"') {
                    strings.emplace_back();
                    i = list.size() - after.size();
                    continue;
                }
            }
        }
        strings.back().push_back(list[i]);
    }
    std::u16string units;
    const bool exporterForm = strings.back().empty();
    for (std::size_t i = 0; i < strings.size(); ++i) {
        units += strings[i];
        if (!exporterForm || i + 1 < strings.size()) {
            units.push_back(u'\0');
        }
    }
    if (!exporterForm) {
        units.push_back(u'\0');
    }
    *type = kRegMultiSz;
    SetUtf16LeBytes(units, &m_data);
    return true;
}

// A line ending in '\' (or, for lists, in ',') goes on in the next line, whose leading blanks
// are dropped. `index` moves to the last line used.
bool RegParser::GatherContinued(Text first, std::size_t& index, bool commaContinues,
                                std::u16string* out) {
    const std::size_t line = index + 1;
    Text piece = TrimRight(first);
    while (true) {
        const bool backslash = !piece.empty() && piece.back() == u'\\';
        const bool comma = commaContinues && !piece.empty() && piece.back() == u',';
        if (backslash) {
            piece.remove_suffix(1);
        }
        out->append(piece);
        if (!backslash && !comma) {
            return true;
        }
        if (index + 1 >= m_lines.size()) {
            return comma || Fail(line, "expected the data to go on in the next line after '\\'");
        }
        piece = Trim(m_lines[++index].text);
    }
}

std::string RegParser::Where(std::size_t line) const {
    return std::string(m_sourceName) + ":" + std::to_string(line) + ": ";
}

bool RegParser::Fail(std::size_t line, std::string_view what) {
    m_result.error = Where(line) + std::string(what);
    return false;
}

void RegParser::Warn(std::size_t line, std::string_view what) {
    if (m_result.warnings.size() >= kMaxWarnings) {
        ++m_droppedWarnings;
        return;
    }
    m_result.warnings.push_back(Where(line) + std::string(what));
}

}  // namespace

RegParseResult ParseRegText(std::string_view bytes, std::string_view sourceName,
                            const LoadOptions& options) {
    return RegParser(sourceName, options).Parse(DecodeRegBytes(bytes));
}

RegParseResult ParseRegBytes(std::string bytes, std::string_view sourceName,
                             const LoadOptions& options) {
    DecodedRegText decoded = DecodeRegBytes(bytes);
    std::string().swap(bytes);
    return RegParser(sourceName, options).Parse(std::move(decoded));
}

}  // namespace zubrel::platform::regload
