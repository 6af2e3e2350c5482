// regtool export: writes a key with its subtree, or the whole registry, as a .reg file.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string_view>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "format_names.h"
#include "platform/files/byte_sink.h"
#include "regfile/reg_exporter.h"
#include "registry/registry_store.h"
#include "registry/value_data.h"
#include "stream_sink.h"
#include "utf8.h"

namespace zubrel::regtool {

namespace {

// Whether `file` is where standard output goes (/dev/stdout, say): the summary must not land in
// the exported file then.
bool IsStandardOutput(const std::string& file) {
    struct stat target {};
    struct stat out {};
    // Device and inode together identify a file, so another path to it matches too, such as the
    // name the shell redirected standard output to. When either call fails the answer is false,
    // and the summary goes to standard output.
    return ::stat(file.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 &&
           target.st_dev == out.st_dev && target.st_ino == out.st_ino;
}

}  // namespace

// The format and the key are settled before any output is touched, so a usage mistake or a missing
// key ends the command with the target as it was.
int RunExport(Context& context) {
    const std::string& file = context.invocation.operands[1];
    const std::string* formatName = context.invocation.Value("--format");
    const std::optional<NamedFormat> format =
        FormatFromName(formatName != nullptr ? *formatName : kDefaultFormatName);
    if (!format) {
        return context.Usage("export: unknown --format '" + *formatName + "' (" +
                             std::string(kFormatNameList) + ")");
    }
    const std::optional<registry::KeyLocation> location = context.KeyOperand(true);
    if (!location) {
        return kExitUsage;
    }
    const auto device = context.OpenRegistry(platform::registry::FileAccess::Read);
    if (!device) {
        return kExitFailure;
    }
    const registry::RegistryStore store(*device);
    // Used in messages alone, with a single backslash for the whole registry; the exporter is
    // given the root and subpath instead.
    const std::string keyName = location->root == registry::RootKey::None
                                    ? std::string("\\")
                                    : Utf16ToUtf8(registry::FormatKeyNameText(*location));
    // The exporter writes a key it cannot open as an empty section; here a mistyped key fails.
    if (location->root != registry::RootKey::None) {
        // The handle only proves that the key opens: it goes out of scope before the exporter
        // starts.
        registry::ScopedKey key(store);
        if (const platform::Status status = registry::OpenLocation(store, *location, key);
            status != platform::ERROR_SUCCESS) {
            return context.Failure(keyName, status);
        }
    }
    const regfile::RegExporter exporter(store);
    if (file == "-") {
        StreamSink sink(context.out);
        std::string refusal;
        const platform::Status status = exporter.Export(sink, location->root, location->subpath,
                                                        format->format, format->form, &refusal);
        // Buffered bytes may fail to go out only now, so the stream is flushed before its state is
        // tested below.
        context.out.flush();
        if (!refusal.empty()) {
            return context.Failure("standard output: " + refusal);
        }
        if (status != platform::ERROR_SUCCESS || !context.out) {
            // The stream can be broken although the export returned ERROR_SUCCESS;
            // ERROR_WRITE_FAULT then gives the message an error to show.
            return context.Failure("standard output", status != platform::ERROR_SUCCESS
                                                          ? status
                                                          : platform::ERROR_WRITE_FAULT);
        }
        // Standard output holds the .reg text here, so the summary goes to standard error.
        context.err << "exported " << keyName << " to standard output\n";
        return kExitSuccess;
    }
    const regfile::ExportResult result =
        exporter.ExportFile(file, location->root, location->subpath, format->format, format->form);
    if (result.status != platform::ERROR_SUCCESS) {
        // "nothing written" is added only when the target is unchanged; without it the user has to
        // expect an altered file.
        return context.Failure(file + ": " + result.reason +
                               (result.targetChanged ? "" : ", nothing written"));
    }
    (IsStandardOutput(file) ? context.err : context.out)
        << "exported " << keyName << " to " << file << '\n';
    return kExitSuccess;
}

}  // namespace zubrel::regtool
