// regtool's exit statuses, for every command.
#pragma once

namespace zubrel::regtool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the command failed and said why on stderr
inline constexpr int kExitUsage = 2;    // the command line was wrong

// find exits as grep does and diff as diff(1) does: 1 is an answer (nothing matched, the
// registries differ), so every error and usage error gives 2.
inline constexpr int kExitNoMatch = 1;
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitTrouble = 2;

}  // namespace zubrel::regtool
