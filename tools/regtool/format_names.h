// The names of the four .reg flavours on regtool's command line (--format).
#pragma once

#include <optional>
#include <string_view>

#include "regfile/export_format.h"

namespace zubrel::regtool {

// `remote` is the default: UTF-16 with every byte of every value, which the desktop editor
// imports as it is.
inline constexpr std::string_view kDefaultFormatName = "remote";

// "wince", "remote", "regedit5" or "regedit4"; nullopt for any other name.
std::optional<regfile::ExportFormat> FormatFromName(std::string_view name);

}  // namespace zubrel::regtool
