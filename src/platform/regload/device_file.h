// Where the device registry lives, and opening it: a missing file is made from the factory image.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/device_registry.h"

namespace zubrel::platform::regload {

// $ZUBREL_REGISTRY when set, else $XDG_DATA_HOME (or ~/.local/share)/zubrel-regedit/device.reg.db.
std::string DeviceRegistryPath();

// The factory registry, as the bytes of src/resources/device/factory.reg (UTF-8 text under the
// "Windows Registry Editor Version 5.00" header, so that non-Latin names survive), embedded at
// build time.
std::string_view FactoryRegistryImage();

enum class Seed { Factory, Empty };

// Opens the device registry at `path`. An existing file is opened as it is (a file that is not a
// device registry is refused, untouched). A missing file (and its folders) is created and filled
// with the factory image, or left empty, atomically: the registry is filled in a temporary file
// beside it, closed, then moved into place without replacing anything, so a crash while filling
// leaves no file and processes creating it at once end up sharing one file.
registry::DeviceRegistry::OpenResult OpenDeviceRegistry(const std::string& path,
                                                        Seed seed = Seed::Factory);

}  // namespace zubrel::platform::regload
