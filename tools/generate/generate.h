// A seeded, deterministic synthetic registry, for tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/device_registry.h"

namespace zubrel::generate {

struct GenerateParams {
    std::uint64_t seed = 1;
    std::uint32_t keys = 1000;         // keys created below the base key, the big keys included
    std::uint32_t values = 5000;       // values spread over those keys, the big key's included
    std::uint32_t depth = 6;           // deepest level below the base key
    std::uint32_t fanOut = 8;          // subkeys per key before the next level starts
    std::uint32_t wideKeySubkeys = 0;  // one key with this many subkeys ("Wide")
    std::uint32_t fullKeyValues = 0;   // one key with this many values ("Full")
    std::uint32_t classPercent = 0;    // share of the keys, in percent, created with a class
};

// Sizes beyond what a test or benchmark registry needs; the plan alone would take gigabytes.
inline constexpr std::uint32_t kMaxGeneratedKeys = 10'000'000;
inline constexpr std::uint32_t kMaxGeneratedValues = 100'000'000;

// Why the parameters describe no registry ("" when they do): the big keys must fit in `keys`,
// the full key's values in `values`, a tree needs depth and fan-out of at least 1, the class
// share is a percentage, and the sizes stay within the maximums above.
std::string GenerateParamsProblem(const GenerateParams& params);

// Creates the registry under `base` + `subpath` in one batch. Same parameters, same registry.
// ERROR_INVALID_PARAMETER, with nothing written, when GenerateParamsProblem() finds one.
platform::Status Generate(platform::registry::DeviceRegistry& registry,
                          platform::registry::KeyHandle base, std::u16string_view subpath,
                          const GenerateParams& params);

}  // namespace zubrel::generate
