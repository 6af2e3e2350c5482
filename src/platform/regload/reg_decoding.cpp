// Encoding and header detection of .reg files.
#include "platform/regload/reg_decoding.h"

#include <cstdint>
#include <span>

#include "platform/codepage/codepage.h"
#include "platform/files/utf8.h"
#include "platform/little_endian.h"

namespace zubrel::platform::regload {

using files::Utf16ToUtf8;
using files::Utf8ToUtf16;
namespace {

std::u16string_view FirstLine(std::u16string_view text) {
    std::size_t end = text.find_first_of(u"\r\n");
    std::u16string_view line = text.substr(0, end);
    while (!line.empty() && (line.back() == u' ' || line.back() == u'\t')) {
        line.remove_suffix(1);
    }
    return line;
}

RegHeader HeaderOf(std::u16string_view text) {
    std::u16string_view line = FirstLine(text);
    if (line == kRegEdit4Header) {
        return RegHeader::RegEdit4;
    }
    if (line == kVersion5Header) {
        return RegHeader::Version5;
    }
    return RegHeader::None;
}

// Whole units only: the caller reports an odd final byte.
std::u16string FromUtf16Le(std::string_view bytes) {
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = Utf16LeUnit(data, i);
    }
    return text;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

DecodedRegText DecodeRegBytes(std::string_view bytes) {
    DecodedRegText decoded;
    if (StartsWith(bytes, "\xFE\xFF")) {
        decoded.problem = "UTF-16 big-endian text is not supported; expected UTF-16LE";
        return decoded;
    }
    const bool bom16 = StartsWith(bytes, "\xFF\xFE");
    const bool bare16 = !bom16 && bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0';
    if (bom16 || bare16) {
        std::string_view units = bom16 ? bytes.substr(2) : bytes;
        decoded.wide = true;
        decoded.oddByte = units.size() % 2 != 0;
        decoded.text = FromUtf16Le(units);
        decoded.header = HeaderOf(decoded.text);
        return decoded;
    }
    const bool bom8 = StartsWith(bytes, "\xEF\xBB\xBF");
    std::string_view body = bom8 ? bytes.substr(3) : bytes;
    // The header is ASCII, so the code page reading of the first line decides it.
    std::u16string ansi = codepage::AnsiToWide(body);
    decoded.header = HeaderOf(ansi);
    if (bom8 || decoded.header == RegHeader::Version5) {
        if (std::optional<std::u16string> utf8 = Utf8ToUtf16(body)) {
            decoded.text = std::move(*utf8);
            decoded.narrowMultiSz = decoded.header != RegHeader::Version5;
            return decoded;
        }
        decoded.warning =
            "not valid UTF-8; read in code page " + std::to_string(codepage::AnsiCodePage());
    }
    decoded.text = std::move(ansi);
    decoded.narrowMultiSz = decoded.header != RegHeader::Version5;
    return decoded;
}

}  // namespace zubrel::platform::regload
