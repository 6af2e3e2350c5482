// Enumerating a key's subkeys or values by index: the cost per item at 10,000 against 1,000.
// Both sides time 10,000 items (the 1,000-item key ten times), so the ratio of the times is the
// ratio of the costs per item.
#include <benchmark/benchmark.h>

#include "bench_registries.h"
#include "paired_timing.h"
#include "registry_walk.h"

namespace zubrel::bench {
namespace {

using platform::registry::DeviceRegistry;
using platform::registry::KeyHandle;

// Times listing a key's items by index at two sizes, which shows whether the cost of an item grows
// with the size of its key. Both Enumerate functions open a key under HKLM, ask for index 0, 1, 2
// and so on until a call fails, and return how many succeeded. PerItem takes either one as a
// callable, runs it over a large and a small key of the same open registry, and leaves the
// alternation and the ratio to RunPaired.
std::uint32_t EnumerateSubkeys(DeviceRegistry& registry, std::u16string_view subpath) {
    KeyHandle key{};
    registry.OpenKey(platform::registry::kLocalMachineHandle, subpath, &key);
    char16_t name[kNameCapacity];
    std::uint32_t count = 0;
    for (;; ++count) {
        std::uint32_t units = kNameCapacity;
        if (registry.EnumKey(key, count, name, &units, nullptr, nullptr) != 0) {
            break;
        }
    }
    registry.CloseKey(key);
    return count;
}

std::uint32_t EnumerateValues(DeviceRegistry& registry, std::u16string_view subpath) {
    KeyHandle key{};
    registry.OpenKey(platform::registry::kLocalMachineHandle, subpath, &key);
    char16_t name[kNameCapacity];
    std::uint8_t data[kDataCapacity];
    std::uint32_t count = 0;
    for (;; ++count) {
        // The call replaces both sizes with actual lengths, so the full capacities are restored
        // each time.
        std::uint32_t units = kNameCapacity;
        std::uint32_t type = 0;
        std::uint32_t bytes = kDataCapacity;
        if (registry.EnumValue(key, count, name, &units, &type, data, &bytes) != 0) {
            break;
        }
    }
    registry.CloseKey(key);
    return count;
}

template <typename Enumerate>
void PerItem(benchmark::State& state, const char16_t* small, const char16_t* large,
             Enumerate enumerate) {
    auto registry = DeviceRegistry::Open(RegistryForEnumeration().path).registry;
    // These untimed passes supply the item counters and also read both keys once before any timing
    // starts.
    const std::uint32_t largeCount = enumerate(*registry, large);
    const std::uint32_t smallCount = enumerate(*registry, small);
    // The scale of 1e6 must match the kMicrosecond unit at registration. With 2 ms for the ten
    // small passes, the large pass may take up to 3 ms.
    RunPaired(
        state, PairedOptions{.bound = 1.5, .unitScale = 1e6},
        [&] { return SecondsOf([&] { benchmark::DoNotOptimize(enumerate(*registry, large)); }); },
        [&] {
            return SecondsOf([&] {
                // Ten passes also open and close the small key ten times, against once for the
                // large key.
                for (int i = 0; i < 10; ++i) {
                    benchmark::DoNotOptimize(enumerate(*registry, small));
                }
            });
        });
    state.counters["items"] = largeCount;
    state.counters["baseline_items"] = smallCount;
}

void BM_EnumerateSubkeysPerItem_10000_vs_1000(benchmark::State& state) {
    PerItem(state, u"Small\\Wide", u"Large\\Wide", EnumerateSubkeys);
}
void BM_EnumerateValuesPerItem_10000_vs_1000(benchmark::State& state) {
    PerItem(state, u"Small\\Full", u"Large\\Full", EnumerateValues);
}

BENCHMARK(BM_EnumerateSubkeysPerItem_10000_vs_1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnumerateValuesPerItem_10000_vs_1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zubrel::bench
