// The flavour names of --format.
#include "format_names.h"

#include <array>

namespace zubrel::regtool {
namespace {

struct FormatName {
    std::string_view name;
    regfile::ExportFormat format;
};

constexpr std::array<FormatName, 4> kFormatNames{{
    {"wince", regfile::ExportFormat::WinCE},
    {kDefaultFormatName, regfile::ExportFormat::RemoteRegEdit},
    {"regedit5", regfile::ExportFormat::RegEdit5},
    {"regedit4", regfile::ExportFormat::RegEdit4},
}};

}  // namespace

std::optional<regfile::ExportFormat> FormatFromName(std::string_view name) {
    for (const FormatName& entry : kFormatNames) {
        if (entry.name == name) {
            return entry.format;
        }
    }
    return std::nullopt;
}

}  // namespace zubrel::regtool
