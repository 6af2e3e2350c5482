// The four .reg file flavours, and the save dialog's filters that choose them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zubrel::regfile {

// A small integer code; 0 and 1 are unused. The type holds any 32-bit code so that callers can
// pass (and the encoder can refuse) a code that names no flavour.
enum class ExportFormat : std::uint32_t {
    WinCE = 2,
    RegEdit4 = 3,
    RegEdit5 = 4,
    RemoteRegEdit = 5,
};

// True for the four codes above.
bool IsExportFormat(ExportFormat format);

struct ExportFilter {
    std::u16string_view label;
    std::u16string_view pattern;
    ExportFormat format;
};

// The save dialog's filters, in the order the dialog lists them (not the order of the codes).
inline constexpr std::array<ExportFilter, 4> kExportFilters = {{
    {u"WinCE Registration Files (*.reg)", u"*.reg", ExportFormat::WinCE},
    {u"eVT Remote RegEdit (*.reg)", u"*.reg", ExportFormat::RemoteRegEdit},
    {u"Win RegEdit 5 (Win2K/XP/NET)", u"*.reg", ExportFormat::RegEdit5},
    {u"Win RegEdit 4 (Win9X/NT4)", u"*.reg", ExportFormat::RegEdit4},
}};

// The flavour of the dialog's filter `filterIndex`, counted from 1; none outside 1..4.
std::optional<ExportFormat> ExportFormatForFilter(int filterIndex);

}  // namespace zubrel::regfile
