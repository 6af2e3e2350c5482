// What a command handler works with: its command line, the device file, the output streams.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "invocation.h"
#include "platform/registry/device_registry.h"
#include "registry/key_location.h"

namespace zubrel::regtool {

struct Context {
    const Invocation& invocation;
    std::string registryPath;
    std::ostream& out;
    std::ostream& err;

    // "regtool: <message>" and the pointer to --help on stderr; returns kExitUsage.
    int Usage(std::string_view message) const;
    // "regtool: <command>: <subject>: <status text> (<status>)" on stderr; returns kExitFailure.
    int Failure(std::string_view subject, platform::Status status) const;
    // "regtool: <command>: <message>" on stderr; returns kExitFailure.
    int Failure(std::string_view message) const;

    // The KEY operand. Nothing, after a usage message, when it names no root, or "My Device"
    // unless `allowMyDevice`.
    std::optional<registry::KeyLocation> KeyOperand(bool allowMyDevice) const;

    // Opens the device file. With FileAccess::Create a missing file is made from the factory
    // image; otherwise it is a failure, and nothing is made. A command that only reads opens it
    // with FileAccess::Read, which leaves the file and what lies beside it as they were. Null
    // (and the reason on stderr) on failure.
    std::unique_ptr<platform::registry::DeviceRegistry> OpenRegistry(
        platform::registry::FileAccess access) const;
};

}  // namespace zubrel::regtool
