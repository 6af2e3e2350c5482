// regtool generate: writes a seeded synthetic registry below a key.
#include <ostream>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "generate/generate.h"
#include "registry/root_key.h"
#include "utf8.h"
#include "value_argument.h"

namespace zubrel::regtool {

namespace {

// Reads the numeric option `option` into `target` when given; false after a usage message.
template <typename Number>
bool ReadNumber(const Context& context, std::string_view option, Number& target) {
    const std::string* text = context.invocation.Value(option);
    if (text == nullptr) {
        // An option not given leaves the default that GenerateParams set.
        return true;
    }
    // For an unsigned field, Number(-1) is its largest value, 4294967295 at 32 bits. The limit
    // thus follows the field's width, and the cast below loses nothing.
    const std::optional<std::uint64_t> number = ParseNumber(*text, Number(-1));
    if (!number) {
        context.Usage("generate: " + std::string(option) + " takes a number, not '" + *text + "'");
        return false;
    }
    target = static_cast<Number>(*number);
    return true;
}

}  // namespace

int RunGenerate(Context& context) {
    const std::optional<registry::KeyLocation> location = context.KeyOperand(false);
    if (!location) {
        return kExitUsage;
    }
    // A root alone is refused: the synthetic keys go below a named key, not straight into the
    // root.
    if (location->subpath.empty()) {
        return context.Usage("generate: name a key below the root, such as HKLM\\Bench");
    }
    generate::GenerateParams params;
    // The chain stops at the first bad number, so just one usage message is printed, by
    // ReadNumber.
    if (!ReadNumber(context, "--seed", params.seed) ||
        !ReadNumber(context, "--keys", params.keys) ||
        !ReadNumber(context, "--values", params.values) ||
        !ReadNumber(context, "--depth", params.depth) ||
        !ReadNumber(context, "--fan-out", params.fanOut) ||
        !ReadNumber(context, "--wide", params.wideKeySubkeys) ||
        !ReadNumber(context, "--full", params.fullKeyValues)) {
        return kExitUsage;
    }
    // The numbers are checked together once all are read, and before the open with
    // FileAccess::Create below, so bad parameters leave the device file alone.
    const std::string problem = generate::GenerateParamsProblem(params);
    if (!problem.empty()) {
        return context.Usage("generate: " + problem);
    }

    const auto device = context.OpenRegistry(platform::registry::FileAccess::Create);
    if (!device) {
        return kExitFailure;
    }
    const std::string keyText = Utf16ToUtf8(registry::FormatKeyNameText(*location));
    const platform::Status status = generate::Generate(
        *device, registry::RootHandle(location->root), location->subpath, params);
    if (status != platform::ERROR_SUCCESS) {
        return context.Failure(keyText, status);
    }
    // These counts are the ones asked for in `params`, not a tally returned by Generate.
    context.out << "generated " << params.keys << " keys and " << params.values << " values below "
                << keyText << '\n';
    return kExitSuccess;
}

}  // namespace zubrel::regtool
