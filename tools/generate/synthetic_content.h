// Plausible names and value data for a generated registry, drawn from a RandomSource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generate/random_source.h"

namespace zubrel::generate {

struct SyntheticValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

// Words joined in mixed case, ending in `ordinal`, which keeps siblings apart in any case.
std::u16string SyntheticKeyName(RandomSource& random, std::uint32_t ordinal);
// As for keys; the first value of a key is now and then the unnamed one ("").
std::u16string SyntheticValueName(RandomSource& random, std::uint32_t ordinal);
// A key's class text: a few words, now and then a long text.
std::u16string SyntheticKeyClass(RandomSource& random);
// Any type 0 to 8 or an unknown one, weighted as on a device; mostly small, a few up to ~300 bytes.
SyntheticValue SyntheticValueData(RandomSource& random);

}  // namespace zubrel::generate
