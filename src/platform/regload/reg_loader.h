// The platform's .reg loader: reads a registration file into a device registry, all or nothing.
//
// Reads REGEDIT4 (the device's ANSI code page), "Windows Registry Editor Version 5.00" (UTF-16LE
// with FF FE), and header-less UTF-16LE or 8-bit files. The editor never calls it; the factory
// image and `regtool import` do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/device_registry.h"

namespace zubrel::platform {

struct LoadOptions {
    // Quoted text is taken literally, without `\\` and `\"` escapes (as plain RegEdit4 writes).
    bool literal = false;
    // `@=` names the unnamed value, as on the desktop; by default it names the value "Default".
    bool defaultIsUnnamed = false;
};

struct LoadResult {
    Status status = ERROR_SUCCESS;
    std::string error;                  // "file:line: what was expected", empty on success
    std::vector<std::string> warnings;  // "file:line: what was tolerated", also on success
    std::size_t keys = 0;               // key sections applied
    std::size_t values = 0;             // values set
};

LoadResult LoadRegText(DeviceRegistry& registry, std::string_view bytes,
                       std::string_view sourceName, const LoadOptions& options = {});
LoadResult LoadRegFile(DeviceRegistry& registry, const std::string& path,
                       const LoadOptions& options = {});

}  // namespace zubrel::platform
