// regtool diff: what turns registry A into registry B, as a .reg file or as a summary.
#include <unistd.h>

#include <array>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "commands.h"
#include "context.h"
#include "diff_operand.h"
#include "diff_summary.h"
#include "exit_codes.h"
#include "format_names.h"
#include "key_argument.h"
#include "platform/files/file_sink.h"
#include "regfile/reg_patch_writer.h"
#include "regfile/registry_diff.h"
#include "registry/registry_store.h"
#include "scratch_registry.h"
#include "stream_sink.h"

namespace zubrel::regtool {

namespace {

// Parses both operands, the first on a thread of its own when one can be had.
void ParseBoth(DiffOperand operandA, DiffOperand operandB,
               const platform::regload::LoadOptions& options, ParsedOperand* parsedA,
               ParsedOperand* parsedB) {
    std::thread first;
    try {
        first = std::thread([&] { *parsedA = ParseOperand(std::move(operandA), options); });
    } catch (const std::system_error&) {
        *parsedA = ParseOperand(std::move(operandA), options);
    }
    *parsedB = ParseOperand(std::move(operandB), options);
    if (first.joinable()) {
        first.join();
    }
}

}  // namespace

int RunDiff(Context& context) {
    const Invocation& invocation = context.invocation;
    const std::string* formatName = invocation.Value("--format");
    // A patch is always written in the exact form: "exact" is the remote flavour's patch.
    const std::optional<NamedFormat> format =
        FormatFromName(formatName != nullptr ? *formatName : kDefaultFormatName);
    if (!format) {
        return context.Usage("diff: unknown --format '" + *formatName + "' (" +
                             std::string(kFormatNameList) + ")");
    }
    const bool summary = invocation.Has("--summary");
    if (summary && formatName != nullptr) {
        return context.Usage("diff: --summary writes no .reg file, so it takes no --format");
    }
    registry::KeyLocation scope;
    if (const std::string* key = invocation.Value("--key")) {
        const std::optional<registry::KeyLocation> location = ParseKeyArgument(*key);
        if (!location) {
            return context.Usage("diff: --key '" + *key +
                                 "' names no root key (HKCR, HKCU, HKLM, HKU)");
        }
        scope = *location;
    }
    platform::regload::LoadOptions options;
    options.literal = invocation.Has("--literal");
    options.defaultIsUnnamed = invocation.Has("--default-is-unnamed");

    if (invocation.operands[0] == "-" && invocation.operands[1] == "-") {
        return context.Usage("diff: only one operand may be - (standard input)");
    }
    // Each operand is read once, so that a pipe gives what the file it carries would.
    const auto read = [&](const std::string& operand, DiffOperand* into) {
        return operand == "-"
                   ? ReadDiffOperand(STDIN_FILENO, "standard input", into, context.err, false)
                   : ReadDiffOperand(operand, into, context.err);
    };
    DiffOperand operandA;
    DiffOperand operandB;
    if (!read(invocation.operands[0], &operandA) || !read(invocation.operands[1], &operandB)) {
        return kExitTrouble;
    }
    const bool registryA = operandA.isRegistry;
    const bool registryB = operandB.isRegistry;
    // The folder outlives the registries made in it.
    ScratchFolder scratch;
    std::unique_ptr<DiffSide> a;
    std::unique_ptr<DiffSide> b;
    if (!registryA && !registryB) {
        // Two texts: parsing is most of the work, and each parse touches only its own file, so
        // the two run side by side; the sides are made here, one after the other.
        ParsedOperand parsedA;
        ParsedOperand parsedB;
        ParseBoth(std::move(operandA), std::move(operandB), options, &parsedA, &parsedB);
        a = SideOf(std::move(parsedA), scratch, context.err);
        b = a ? SideOf(std::move(parsedB), scratch, context.err) : nullptr;
    } else {
        a = OpenDiffSide(std::move(operandA), options, scratch, context.err);
        b = a ? OpenDiffSide(std::move(operandB), options, scratch, context.err) : nullptr;
    }
    if (!a || !b) {
        return kExitTrouble;
    }

    StreamSink stream(context.out);
    platform::files::FileSink file;
    platform::files::ByteSink* out = &stream;
    // "-o -" is standard output, as no -o is.
    const std::string* outputPath = invocation.Value("-o");
    if (outputPath != nullptr && *outputPath == "-") {
        outputPath = nullptr;
    }
    if (outputPath != nullptr) {
        // A patch written over one of its inputs, or over the device file, would destroy it.
        platform::files::OutputGuard guard;
        if (invocation.operands[0] != "-") {
            guard.Protect(invocation.operands[0], "operand A of the diff", registryA);
        }
        if (invocation.operands[1] != "-") {
            guard.Protect(invocation.operands[1], "operand B of the diff", registryB);
        }
        guard.Protect(context.registryPath, "the device file", true);
        if (file.Open(*outputPath, guard) != platform::ERROR_SUCCESS) {
            context.Failure(*outputPath + ": " + file.Reason() + ", nothing written");
            return kExitTrouble;
        }
        out = &file;
    }
    DiffSummary lines(*out);
    regfile::RegPatchWriter patch(*out, format->format);
    regfile::DiffSink& sink = summary ? static_cast<regfile::DiffSink&>(lines) : patch;

    const regfile::DiffResult result =
        regfile::DiffSources(a->Source(), b->Source(), scope.root, scope.subpath, sink);
    if (result.status != platform::ERROR_SUCCESS) {
        context.Failure(result.reason + (outputPath != nullptr ? ", nothing written" : ""));
        return kExitTrouble;
    }
    if (outputPath != nullptr && file.Commit() != platform::ERROR_SUCCESS) {
        context.Failure(*outputPath + ": " + file.Reason() + ", nothing written");
        return kExitTrouble;
    }
    if (!stream.Finish()) {
        context.err << "regtool: cannot write the output\n";
        return kExitTrouble;
    }
    return result.differ ? kExitDifferent : kExitSuccess;
}

}  // namespace zubrel::regtool
