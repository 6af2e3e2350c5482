// Reporting and opening the device file, shared by the command handlers.
#include "context.h"

#include <ostream>

#include "exit_codes.h"
#include "key_argument.h"
#include "open_failure.h"
#include "platform/regload/device_file.h"

namespace zubrel::regtool {

// The command is not named here, unlike in Failure(), so callers put it into the message
// themselves.
int Context::Usage(std::string_view message) const {
    err << "regtool: " << message << "\nTry 'regtool --help'.\n";
    return kExitUsage;
}

// Both forms of Failure() read invocation.command, which must therefore be set before either is
// called.
int Context::Failure(std::string_view subject, platform::Status status) const {
    err << "regtool: " << invocation.command->name << ": " << subject << ": "
        << platform::StatusText(status) << " (" << status << ")\n";
    return kExitFailure;
}

int Context::Failure(std::string_view message) const {
    err << "regtool: " << invocation.command->name << ": " << message << "\n";
    return kExitFailure;
}

std::optional<registry::KeyLocation> Context::KeyOperand(bool allowMyDevice) const {
    // at() throws std::out_of_range when there is no operand, so the operand count has to be
    // checked before this call.
    const std::string& text = invocation.operands.at(0);
    const std::string command(invocation.command->name);
    std::optional<registry::KeyLocation> location = ParseKeyArgument(text);
    if (!location) {
        // The returned status is dropped: the caller sees an empty result and returns kExitUsage
        // itself.
        Usage(command + ": '" + text + "' names no root key (HKCR, HKCU, HKLM, HKU)");
    } else if (location->root == registry::RootKey::None && !allowMyDevice) {
        Usage(command + ": '" + text + "' is not a key; name a root key or a key below one");
        // Emptied so that both refusals look the same to the caller.
        location.reset();
    }
    return location;
}

std::unique_ptr<platform::registry::DeviceRegistry> Context::OpenRegistry(
    platform::registry::FileAccess access) const {
    using platform::registry::FileAccess;
    // Create goes through the loader's own opening function, the other modes straight to
    // DeviceRegistry::Open().
    platform::registry::DeviceRegistry::OpenResult opened =
        access == FileAccess::Create
            ? platform::regload::OpenDeviceRegistry(registryPath)
            : platform::registry::DeviceRegistry::Open(registryPath, access);
    if (!opened.registry) {
        err << "regtool: ";
        if (opened.status == platform::ERROR_FILE_NOT_FOUND && access != FileAccess::Create) {
            err << registryPath << ": no such device registry; " << invocation.command->name
                << " makes none (init, add, delete, import and generate do) (" << opened.status
                << ")\n";
            return nullptr;
        }
        err << OpenFailureText(registryPath, opened) << '\n';
    }
    // Null here if opening failed. The move is spelled out because a member of a local is not
    // moved implicitly and a unique_ptr cannot be copied.
    return std::move(opened.registry);
}

}  // namespace zubrel::regtool
