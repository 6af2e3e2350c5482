// regtool export: writes a key with its subtree, or the whole registry, as a .reg file.
#include <array>
#include <optional>
#include <ostream>
#include <string_view>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "regfile/reg_exporter.h"
#include "registry/registry_store.h"
#include "registry/value_data.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

struct FormatName {
    std::string_view name;
    regfile::ExportFormat format;
};

// `remote` is the default: UTF-16 with every byte of every value, which the desktop editor
// imports as it is.
constexpr std::array<FormatName, 4> kFormatNames{{
    {"wince", regfile::ExportFormat::WinCE},
    {"remote", regfile::ExportFormat::RemoteRegEdit},
    {"regedit5", regfile::ExportFormat::RegEdit5},
    {"regedit4", regfile::ExportFormat::RegEdit4},
}};

std::optional<regfile::ExportFormat> FormatFromName(std::string_view name) {
    for (const FormatName& entry : kFormatNames) {
        if (entry.name == name) {
            return entry.format;
        }
    }
    return std::nullopt;
}

}  // namespace

int RunExport(Context& context) {
    const std::string& file = context.invocation.operands[1];
    const std::string* formatName = context.invocation.Value("--format");
    const std::optional<regfile::ExportFormat> format =
        FormatFromName(formatName != nullptr ? *formatName : "remote");
    if (!format) {
        return context.Usage("export: unknown --format '" + *formatName +
                             "' (wince, remote, regedit5, regedit4)");
    }
    const std::optional<registry::KeyLocation> location = context.KeyOperand(true);
    if (!location) {
        return kExitUsage;
    }
    const auto device = context.OpenRegistry();
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    const std::string keyName = location->root == registry::RootKey::None
                                    ? std::string("\\")
                                    : Utf16ToUtf8(registry::FormatKeyNameText(*location));
    // The exporter writes a key it cannot open as an empty section; here a mistyped key fails.
    if (location->root != registry::RootKey::None) {
        registry::ScopedKey key(store);
        if (const platform::Status status = registry::OpenLocation(store, *location, key);
            status != platform::ERROR_SUCCESS) {
            return context.Failure(keyName, status);
        }
    }
    const regfile::ExportResult result =
        regfile::RegExporter(store).ExportFile(file, location->root, location->subpath, *format);
    if (result.status != platform::ERROR_SUCCESS) {
        return context.Failure(file + ": " + result.reason + ", nothing written");
    }
    context.out << "exported " << keyName << " to " << file << '\n';
    return kExitSuccess;
}

}  // namespace zubrel::regtool
