// The names of the .reg flavours on regtool's command line (--format).
#pragma once

#include <optional>
#include <string_view>

#include "regfile/export_format.h"
#include "regfile/reg_writer.h"

namespace zubrel::regtool {

// `remote` is the default: UTF-16 with every byte of every value, which the desktop editor
// imports as it is.
inline constexpr std::string_view kDefaultFormatName = "remote";
// The names as usage errors list them.
inline constexpr std::string_view kFormatNameList = "wince, remote, regedit5, regedit4, exact";

struct NamedFormat {
    regfile::ExportFormat format;
    regfile::RegForm form;
};

// "wince", "remote", "regedit5", "regedit4", or "exact" (the remote flavour in the exact form,
// which imports back as it was: a snapshot); nullopt for any other name.
std::optional<NamedFormat> FormatFromName(std::string_view name);

}  // namespace zubrel::regtool
