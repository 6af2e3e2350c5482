// Why a registry file did not open, in one line that names the file once.
#pragma once

#include <string>

#include "platform/registry/device_registry.h"

namespace zubrel::regtool {

// "<path>: <why> (<status>)". Most of the engine's messages name the file themselves; the path
// is put in front only when the message does not name it.
std::string OpenFailureText(const std::string& path,
                            const platform::registry::DeviceRegistry::OpenResult& opened);

}  // namespace zubrel::regtool
