// The whole-process figures at 1,000,000 keys of the walks that only read and have no figure
// of their own elsewhere: a recursive query of the whole registry, and a diff of two registry
// files (the registry against a copy of itself: both walked to the end, nothing written).
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench_registries.h"
#include "million_keys.h"

namespace {

// A copy of `registry` beside the benchmarks' other files, made once.
std::string CopyOf(const std::string& registry) {
    const std::string copy =
        zubrel::bench::ScratchPath(std::filesystem::path(registry).filename().string() + ".copy");
    std::error_code error;
    if (!std::filesystem::exists(copy, error)) {
        std::filesystem::copy_file(registry, copy, error);
    }
    return copy;
}

const bool kMillionRegistered = [] {
    zubrel::bench::RegisterMillionKeyBenchmarks(
        "BM_QueryRecursiveProcess",
        [](const std::string& registry) {
            return std::vector<std::string>{ZUBREL_REGTOOL_PATH, "-f", registry, "query", "\\",
                                            "--recursive"};
        },
        0);
    zubrel::bench::RegisterMillionKeyBenchmarks(
        "BM_DiffRegistryFilesProcess",
        [](const std::string& registry) {
            return std::vector<std::string>{ZUBREL_REGTOOL_PATH, "diff", registry,
                                            CopyOf(registry)};
        },
        0);
    return true;
}();

}  // namespace
