// The figures of a whole regtool command at 1,000,000 keys, registered only when
// ZUBREL_BENCH_MILLION_KEYS=1 asks for them: its cost per key against that at 100,000 keys, and
// its peak memory against a fixed bound.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zubrel::bench {

// The command line of a run over the registry file `registry`.
using CommandLine = std::function<std::vector<std::string>(const std::string& registry)>;

// Registers `<name>PerKey_1M_vs_100k` (bound 1.1) and `<name>PeakMiB_1M_vs_64MiB` (bound 64 MiB)
// for `command`, which must exit with `exitCode`, over Registry100k() and Registry1M().
void RegisterMillionKeyBenchmarks(const std::string& name, CommandLine command, int exitCode);

}  // namespace zubrel::bench
