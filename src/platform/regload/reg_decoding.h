// Turning the bytes of a .reg file into UTF-16 text: which encoding, which header.
#pragma once

#include <string>
#include <string_view>

namespace zubrel::platform::regload {

enum class RegHeader { None, RegEdit4, Version5 };

inline constexpr std::u16string_view kRegEdit4Header = u"REGEDIT4";
inline constexpr std::u16string_view kVersion5Header = u"Windows Registry Editor Version 5.00";

struct DecodedRegText {
    std::u16string text;  // the whole file without its byte-order mark, header line included
    RegHeader header = RegHeader::None;
    // An 8-bit file with the REGEDIT4 data model: hex(7) data holds one byte per character.
    bool narrowMultiSz = false;
    // The file is UTF-16 text.
    bool wide = false;
    // The UTF-16 text had an odd number of bytes; the last one is not in `text`.
    bool oddByte = false;
    std::string problem;  // why the file cannot be read at all (at its first line), or empty
    std::string warning;  // how an ambiguous encoding was resolved, or empty
};

// Encoding rules, first match wins:
// - FF FE: UTF-16LE. FE FF: UTF-16BE, refused (`problem`).
// - no byte-order mark, second byte 00 and first byte not 00: UTF-16LE (the WinCE flavour).
// - EF BB BF: UTF-8.
// - other 8-bit text under the version 5.00 header: UTF-8 when it is valid UTF-8, else the
//   device's code page (with a warning); any other 8-bit text: the device's code page.
DecodedRegText DecodeRegBytes(std::string_view bytes);

}  // namespace zubrel::platform::regload
