// The generated registry files the engine benchmarks run on, made once per process.
#pragma once

#include <cstdint>
#include <string>

namespace zubrel::bench {

struct BenchRegistry {
    std::string path;
    std::uint64_t keys = 0;
    std::uint64_t values = 0;
    std::uint64_t nameAndDataBytes = 0;  // every key and value name, class text and data
};

// 10,000 keys with 50,000 values.
const BenchRegistry& Registry10k();
// 100,000 keys with 500,000 values, among them "Wide" with 10,000 subkeys and "Full" with
// 10,000 values.
const BenchRegistry& Registry100k();
// 1,000,000 keys with 5,000,000 values, shaped as the 100k registry; made only when asked for
// (a minute and more), for the benchmarks run with ZUBREL_BENCH_MILLION_KEYS=1.
const BenchRegistry& Registry1M();
// Whether the million-key benchmarks are asked for.
bool MillionKeysWanted();
// Below HKLM\Small a key "Wide" of 1,000 subkeys and "Full" of 1,000 values; below
// HKLM\Large the same with 10,000 each.
const BenchRegistry& RegistryForEnumeration();

// A scratch file path in the benchmarks' folder.
std::string ScratchPath(const std::string& name);

}  // namespace zubrel::bench
