// The texts that begin a .reg file: the .reg writer writes them, the loader recognises them.
#pragma once

#include <string_view>

namespace zubrel::platform::regload {

// The byte-order mark of the UTF-16LE files that carry a header.
inline constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
// The first lines, without their line end: the 8-bit files' and the UTF-16 files'.
inline constexpr std::u16string_view kRegEdit4Header = u"REGEDIT4";
inline constexpr std::u16string_view kVersion5Header = u"Windows Registry Editor Version 5.00";

}  // namespace zubrel::platform::regload
