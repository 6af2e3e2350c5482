// regtool backup: a copy of the device file as one state of it, also while the editor or
// another writer has it open. Copying the file with cp can miss what still lies in its log.
#include <array>
#include <fstream>
#include <ostream>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "platform/files/file_sink.h"
#include "platform/files/output_guard.h"
#include "scratch_registry.h"

namespace zubrel::regtool {

int RunBackup(Context& context) {
    const std::string& file = context.invocation.operands[0];
    if (file == "-") {
        return context.Usage(
            "backup: a registry file does not go to standard output; name a "
            "file (./- for one named -)");
    }
    const auto device = context.OpenRegistry(platform::registry::FileAccess::Read);
    if (!device) {
        return kExitFailure;
    }
    // The copy is made in a private folder, then written to FILE as any output is: nothing of
    // SQLite's own is ever made beside FILE, and FILE is replaced only once the copy is whole.
    ScratchFolder scratch;
    const std::string copy = scratch.SaveCopyOf(*device, context.err);
    if (copy.empty()) {
        return kExitFailure;
    }
    // A copy written over the device file or its log would destroy what it copies.
    platform::files::OutputGuard guard;
    guard.Protect(context.registryPath, "the device file", true);
    platform::files::FileSink sink;
    if (sink.Open(file, guard) != platform::ERROR_SUCCESS) {
        return context.Failure(file + ": " + sink.Reason() + ", nothing written");
    }
    std::ifstream in(copy, std::ios::binary);
    std::array<char, 1 << 16> buffer;
    while (in) {
        in.read(buffer.data(), buffer.size());
        const std::string_view got(buffer.data(), static_cast<std::size_t>(in.gcount()));
        if (!got.empty() && sink.Write(got) != platform::ERROR_SUCCESS) {
            return context.Failure(file + ": " + sink.Reason() +
                                   (sink.TargetChanged() ? "" : ", nothing written"));
        }
    }
    if (!in.eof()) {
        return context.Failure(copy + ": cannot read the copy, nothing written");
    }
    if (sink.Commit() != platform::ERROR_SUCCESS) {
        return context.Failure(file + ": " + sink.Reason() +
                               (sink.TargetChanged() ? "" : ", nothing written"));
    }
    context.out << "backed up " << context.registryPath << " to " << file << '\n';
    return kExitSuccess;
}

}  // namespace zubrel::regtool
