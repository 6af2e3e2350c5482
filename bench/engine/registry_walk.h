// The walk a search makes over a registry, written once for the engine and for a plain tree.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/device_registry.h"

namespace zubrel::bench {

inline constexpr std::uint32_t kNameCapacity = 260;
inline constexpr std::uint32_t kDataCapacity = 4096;

// Visits every key below the four roots: opens it by its full subpath from its root, reads its
// subkeys' names and its values by index into the system's buffers, closes it. `Store` offers
// OpenKey, EnumKey, EnumValue and CloseKey as the engine does. Returns the keys visited.
template <typename Store>
std::uint64_t WalkAll(Store& store) {
    using platform::registry::KeyHandle;
    char16_t name[kNameCapacity];
    char16_t valueName[kNameCapacity];
    std::uint8_t data[kDataCapacity];
    std::uint64_t visited = 0;
    std::uint64_t checksum = 0;
    const KeyHandle roots[] = {
        platform::registry::kClassesRootHandle, platform::registry::kCurrentUserHandle,
        platform::registry::kLocalMachineHandle, platform::registry::kUsersHandle};
    std::vector<std::u16string> pending;
    for (const KeyHandle root : roots) {
        pending.assign(1, std::u16string());
        while (!pending.empty()) {
            const std::u16string subpath = std::move(pending.back());
            pending.pop_back();
            KeyHandle key{};
            if (store.OpenKey(root, subpath, &key) != platform::ERROR_SUCCESS) {
                continue;
            }
            ++visited;
            for (std::uint32_t i = 0;; ++i) {
                std::uint32_t units = kNameCapacity;
                if (store.EnumKey(key, i, name, &units, nullptr, nullptr) !=
                    platform::ERROR_SUCCESS) {
                    break;
                }
                std::u16string child = subpath;
                child += u'\\';
                child.append(name, units);
                pending.push_back(std::move(child));
            }
            for (std::uint32_t i = 0;; ++i) {
                std::uint32_t units = kNameCapacity;
                std::uint32_t type = 0;
                std::uint32_t bytes = kDataCapacity;
                if (store.EnumValue(key, i, valueName, &units, &type, data, &bytes) !=
                    platform::ERROR_SUCCESS) {
                    break;
                }
                checksum += units + type + bytes;
            }
            store.CloseKey(key);
        }
    }
    benchmark::DoNotOptimize(checksum);
    return visited;
}

}  // namespace zubrel::bench
