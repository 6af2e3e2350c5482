// The flavour names of --format.
#include "format_names.h"

#include <array>

namespace zubrel::regtool {
namespace {

struct FormatName {
    std::string_view name;
    NamedFormat format;
};

using regfile::ExportFormat;
using regfile::RegForm;

// remote and exact share one ExportFormat and differ in RegForm alone. The names are also written
// out in kFormatNameList and in the command table's --format option, so a new row here needs both
// changed.
constexpr std::array<FormatName, 5> kFormatNames{{
    {"wince", {ExportFormat::WinCE, RegForm::Flavour}},
    {kDefaultFormatName, {ExportFormat::RemoteRegEdit, RegForm::Flavour}},
    {"regedit5", {ExportFormat::RegEdit5, RegForm::Flavour}},
    {"regedit4", {ExportFormat::RegEdit4, RegForm::Flavour}},
    {"exact", {ExportFormat::RemoteRegEdit, RegForm::Exact}},
}};

}  // namespace

std::optional<NamedFormat> FormatFromName(std::string_view name) {
    for (const FormatName& entry : kFormatNames) {
        // The comparison is exact, letter case included.
        if (entry.name == name) {
            return entry.format;
        }
    }
    return std::nullopt;
}

}  // namespace zubrel::regtool
