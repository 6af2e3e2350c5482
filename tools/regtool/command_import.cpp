// regtool import: loads a .reg file into the device registry, all or nothing.
#include <ostream>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "platform/regload/reg_loader.h"

namespace zubrel::regtool {

int RunImport(Context& context) {
    const std::string& file = context.invocation.operands[0];
    platform::regload::LoadOptions options;
    options.literal = context.invocation.Has("--literal");
    options.defaultIsUnnamed = context.invocation.Has("--default-is-unnamed");

    const auto device = context.OpenRegistry();
    if (!device) {
        return kExitFailure;
    }
    const platform::regload::LoadResult result =
        platform::regload::LoadRegFile(*device, file, options);
    for (const std::string& warning : result.warnings) {
        context.err << warning << '\n';
    }
    if (result.status != platform::ERROR_SUCCESS) {
        if (!result.error.empty()) {
            context.err << result.error << '\n';
        }
        return context.Failure(file + ": nothing imported", result.status);
    }
    context.out << "imported " << result.keys << " keys and " << result.values << " values from "
                << file << " (" << result.warnings.size() << " warnings)\n";
    return kExitSuccess;
}

}  // namespace zubrel::regtool
