// regtool's exit statuses.
#pragma once

namespace zubrel::regtool {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;  // the command failed and said why on stderr
inline constexpr int kExitUsage = 2;    // the command line was wrong

}  // namespace zubrel::regtool
