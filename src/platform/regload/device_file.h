// Where the device registry lives, and opening it: a missing file is made from the factory image.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/device_registry.h"

namespace zubrel::platform {

// $ZUBREL_REGISTRY when set, else $XDG_DATA_HOME (or ~/.local/share)/zubrel-regedit/device.reg.db.
std::string DeviceRegistryPath();

// The factory registry, as the bytes of its .reg file (UTF-16LE or ANSI, see factory.reg).
std::string_view FactoryRegistryImage();

enum class Seed { Factory, Empty };

// Opens the device registry at `path`. A missing file (and its folder) is created and filled
// with the factory image, or left empty, atomically: a crash while filling leaves no file.
DeviceRegistry::OpenResult OpenDeviceRegistry(const std::string& path, Seed seed = Seed::Factory);

}  // namespace zubrel::platform
