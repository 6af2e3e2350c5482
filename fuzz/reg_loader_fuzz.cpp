// Fuzzes the .reg loader on one scratch registry per process, in both quoting modes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/registry/device_registry.h"
#include "platform/regload/reg_loader.h"

namespace {

using zubrel::platform::ERROR_SUCCESS;
using zubrel::platform::registry::DeviceRegistry;
using zubrel::platform::registry::KeyHandle;

// Loads each input as .reg text twice, once per value of the literal option, and checks that a
// load either succeeds or changes nothing. A successful load is undone by Wipe, and a refused one
// must leave these four roots empty. Either way the roots are empty again before the next load,
// which the check after a refusal depends on.
constexpr KeyHandle kRoots[] = {
    zubrel::platform::registry::kClassesRootHandle, zubrel::platform::registry::kCurrentUserHandle,
    zubrel::platform::registry::kLocalMachineHandle, zubrel::platform::registry::kUsersHandle};

using zubrel::fuzz::Require;
using zubrel::fuzz::Scratch;

bool RootsEmpty(DeviceRegistry& registry) {
    for (const KeyHandle root : kRoots) {
        zubrel::platform::registry::KeyInfo info;
        // The counts of direct subkeys and values are enough, since anything deeper hangs below a
        // direct subkey.
        Require(registry.QueryInfoKey(root, nullptr, nullptr, &info) == ERROR_SUCCESS);
        if (info.subKeys != 0 || info.values != 0) {
            return false;
        }
    }
    return true;
}

// Removes everything a successful load created, leaving the four empty roots.
void Wipe(DeviceRegistry& registry) {
    std::u16string name(zubrel::platform::registry::kEngineMaxNameUnits + 1, u'\0');
    for (const KeyHandle root : kRoots) {
        for (;;) {
            std::uint32_t units = static_cast<std::uint32_t>(name.size());
            // The index stays 0 because each deletion moves the remaining keys down. Counting up
            // would skip some: after deleting the first of a, b and c, index 1 is c.
            if (registry.EnumKey(root, 0, name.data(), &units, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            Require(registry.DeleteKey(root, std::u16string_view(name.data(), units)) ==
                    ERROR_SUCCESS);
        }
        for (;;) {
            std::uint32_t units = static_cast<std::uint32_t>(name.size());
            if (registry.EnumValue(root, 0, name.data(), &units, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                break;
            }
            Require(registry.DeleteValue(root, std::u16string_view(name.data(), units)) ==
                    ERROR_SUCCESS);
        }
    }
    // The loops above end on any failing status, not just at the end of the list, so this confirms
    // that nothing is left.
    Require(RootsEmpty(registry));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DeviceRegistry& registry = Scratch();
    // The view covers size bytes without a copy, so zero bytes inside the input reach the loader
    // too.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool literal : {false, true}) {
        zubrel::platform::regload::LoadOptions options;
        options.literal = literal;
        const auto result =
            zubrel::platform::regload::LoadRegText(registry, bytes, "fuzz", options);
        if (result.status == ERROR_SUCCESS) {
            Wipe(registry);
        } else {
            // All or nothing: a refused file leaves the registry as it was, and says where.
            Require(!result.error.empty());
            Require(RootsEmpty(registry));
        }
    }
    return 0;
}
