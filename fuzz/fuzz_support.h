// What the fuzz targets share: a check that stops the run, and one scratch registry per process.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/registry/device_registry.h"

namespace zubrel::fuzz {

inline void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// A registry in a private folder under $ZUBREL_FUZZ_SCRATCH (fuzz/run puts it on the memory
// file system, where syncing is free and many inputs run a second), else under /tmp.
inline platform::registry::DeviceRegistry& Scratch() {
    static const std::unique_ptr<platform::registry::DeviceRegistry> registry = [] {
        const char* base = std::getenv("ZUBREL_FUZZ_SCRATCH");
        std::string folder = base != nullptr && *base != '\0' ? base : "/tmp";
        folder += "/zubrel-fuzz-XXXXXX";
        Require(mkdtemp(folder.data()) != nullptr);
        auto opened = platform::registry::DeviceRegistry::Open(folder + "/device.reg.db");
        Require(opened.registry != nullptr);
        return std::move(opened.registry);
    }();
    return *registry;
}

}  // namespace zubrel::fuzz
