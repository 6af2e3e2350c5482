// regtool init: creates the device file, from the factory image or empty.
#include <filesystem>
#include <ostream>
#include <system_error>

#include "commands.h"
#include "context.h"
#include "exit_codes.h"
#include "platform/regload/device_file.h"

namespace zubrel::regtool {

int RunInit(Context& context) {
    const bool empty = context.invocation.Has("--empty");
    // Passed so that exists() reports a failure here instead of throwing. It returns false in that
    // case, which is why the condition tests `error` as well: a path that cannot be checked is
    // refused like an existing file.
    std::error_code error;
    // An existing device file holds someone's registry: never replace it.
    if (std::filesystem::exists(context.registryPath, error) || error) {
        return context.Failure(context.registryPath +
                               (error ? ": cannot be checked: " + error.message()
                                      : ": already exists; remove it to start afresh"));
    }
    // The seed decides what the new file holds: nothing with --empty, otherwise the factory
    // registry.
    const platform::registry::DeviceRegistry::OpenResult opened =
        platform::regload::OpenDeviceRegistry(
            context.registryPath,
            empty ? platform::regload::Seed::Empty : platform::regload::Seed::Factory);
    if (!opened.registry) {
        // The message from the open is preferred; the status text fills in when it is empty.
        return context.Failure(
            context.registryPath + ": " +
            (opened.message.empty() ? platform::StatusText(opened.status) : opened.message));
    }
    context.out << "created " << context.registryPath
                << (empty ? " (empty)" : " (factory registry)") << '\n';
    return kExitSuccess;
}

}  // namespace zubrel::regtool
