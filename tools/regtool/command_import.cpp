// regtool import: loads a .reg file into the device registry, all or nothing; or, with
// --dry-run, tells what loading it would change and writes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "commands.h"
#include "context.h"
#include "diff_summary.h"
#include "exit_codes.h"
#include "platform/regload/reg_loader.h"
#include "regfile/registry_diff.h"
#include "registry/registry_store.h"
#include "scratch_registry.h"
#include "stream_sink.h"

namespace zubrel::regtool {

namespace {

constexpr std::string_view kStandardInput = "standard input";

// The name of `file` in messages: "-" is standard input.
std::string ShownName(const std::string& file) {
    return file == "-" ? std::string(kStandardInput) : file;
}

// Loads `file`, or standard input for "-", read once whatever it is (a pipe, a terminal).
platform::regload::LoadResult Load(platform::registry::DeviceRegistry& registry,
                                   const std::string& file,
                                   const platform::regload::LoadOptions& options) {
    if (file != "-") {
        return platform::regload::LoadRegFile(registry, file, options);
    }
    platform::regload::RegFileBytes bytes;
    std::string why;
    const platform::Status status = platform::regload::ReadRegBytes(STDIN_FILENO, &bytes, &why);
    if (status != platform::ERROR_SUCCESS) {
        platform::regload::LoadResult result;
        result.status = status;
        result.error = std::string(kStandardInput) + ": cannot read it: " + why;
        return result;
    }
    return platform::regload::LoadRegBytes(registry, std::move(bytes), kStandardInput, options);
}

void PrintWarnings(const Context& context, const platform::regload::LoadResult& result) {
    for (const std::string& warning : result.warnings) {
        context.err << warning << '\n';
    }
}

// The file is loaded into a copy of the device registry, and that compared with a second copy
// made from the same state (a copy of the first, so another writer changing the device file
// meanwhile cannot show up as a change). The device file is only read. A missing one is what
// import would make it, the factory registry, and stays missing.
int DryRun(Context& context, const std::string& file,
           const platform::regload::LoadOptions& options) {
    using platform::registry::DeviceRegistry;
    ScratchFolder scratch;
    std::unique_ptr<DeviceRegistry> device;
    struct stat info {};
    if (::stat(context.registryPath.c_str(), &info) == 0) {
        device = context.OpenRegistry(platform::registry::FileAccess::Read);
        if (!device) {
            return kExitFailure;
        }
    } else {
        device = scratch.NewRegistry(context.err, platform::regload::Seed::Factory);
    }
    const std::unique_ptr<DeviceRegistry> before =
        device ? scratch.CopyOf(*device, context.err) : nullptr;
    const std::unique_ptr<DeviceRegistry> after =
        before ? scratch.CopyOf(*before, context.err) : nullptr;
    if (!after) {
        return kExitFailure;
    }

    StreamSink out(context.out);
    DiffSummary summary(out);
    const platform::regload::LoadResult loaded = Load(*after, file, options);
    regfile::DiffResult compared;
    if (loaded.status == platform::ERROR_SUCCESS) {
        compared = regfile::DiffRegistries(registry::RegistryStore(*before),
                                           registry::RegistryStore(*after), registry::RootKey::None,
                                           u"", summary);
    }
    PrintWarnings(context, loaded);
    if (loaded.status != platform::ERROR_SUCCESS) {
        if (!loaded.error.empty()) {
            context.err << loaded.error << '\n';
        }
        return context.Failure(ShownName(file) + ": nothing would be imported", loaded.status);
    }
    if (compared.status != platform::ERROR_SUCCESS) {
        return context.Failure(compared.reason.empty()
                                   ? std::string(platform::StatusText(compared.status))
                                   : compared.reason);
    }
    const DiffTotals& totals = summary.Totals();
    context.out << "dry run of " << ShownName(file) << ": keys " << totals.keysAdded << " added, "
                << totals.keysChanged << " changed, " << totals.keysRemoved << " removed; values "
                << totals.valuesAdded << " added, " << totals.valuesChanged << " changed, "
                << totals.valuesRemoved << " removed (" << loaded.warnings.size()
                << " warnings); nothing written\n";
    return kExitSuccess;
}

}  // namespace

int RunImport(Context& context) {
    const std::string& file = context.invocation.operands[0];
    platform::regload::LoadOptions options;
    options.literal = context.invocation.Has("--literal");
    options.defaultIsUnnamed = context.invocation.Has("--default-is-unnamed");
    if (context.invocation.Has("--dry-run")) {
        return DryRun(context, file, options);
    }

    const auto device = context.OpenRegistry(platform::registry::FileAccess::Create);
    if (!device) {
        return kExitFailure;
    }
    const platform::regload::LoadResult result = Load(*device, file, options);
    PrintWarnings(context, result);
    if (result.status != platform::ERROR_SUCCESS) {
        if (!result.error.empty()) {
            context.err << result.error << '\n';
        }
        return context.Failure(ShownName(file) + ": nothing imported", result.status);
    }
    context.out << "imported " << result.keys << " keys and " << result.values << " values from "
                << ShownName(file) << " (" << result.warnings.size() << " warnings)\n";
    return kExitSuccess;
}

}  // namespace zubrel::regtool
