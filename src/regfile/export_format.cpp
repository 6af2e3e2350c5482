// The four .reg file flavours, and the save dialog's filters that choose them.
#include "regfile/export_format.h"

namespace zubrel::regfile {

bool IsExportFormat(ExportFormat format) {
    switch (format) {
        case ExportFormat::WinCE:
        case ExportFormat::RegEdit4:
        case ExportFormat::RegEdit5:
        case ExportFormat::RemoteRegEdit:
            return true;
    }
    return false;
}

std::optional<ExportFormat> ExportFormatForFilter(int filterIndex) {
    if (filterIndex < 1 || filterIndex > static_cast<int>(kExportFilters.size())) {
        return std::nullopt;
    }
    return kExportFilters[static_cast<std::size_t>(filterIndex - 1)].format;
}

}  // namespace zubrel::regfile
