// What the write and rename benchmarks share: writable copies of the 10k registry, bare SQLite
// access to such a file, and the subtree they change.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/device_registry.h"

namespace zubrel::bench {

// The row id of HKEY_LOCAL_MACHINE in every registry file.
inline constexpr std::int64_t kMachineRow = 3;

// A connection as the engine's own: WAL journal, full sync, no per-call mutex. Aborts when the
// file will not open.
sqlite3* OpenBare(const std::string& path);
// Runs `sql`; aborts on failure.
void Exec(sqlite3* db, const char* sql);

// A copy of the 10k registry, under `name` in the benchmarks' folder, that the writes may change.
std::string WritableCopy(const std::string& name);

// HKLM\`name` with `branches` subkeys of `leaves` subkeys each, every leaf with one value: 1 +
// branches × (1 + leaves) keys, made in one batch.
void MakeSubtree(platform::registry::DeviceRegistry& registry, std::u16string_view name,
                 int branches, int leaves);

}  // namespace zubrel::bench
