// The exit statuses of startup_probe, which the whole-process start-up figures read.
#pragma once

namespace zubrel::bench {

// The window has painted.
inline constexpr int kProbePainted = 0;
inline constexpr int kProbeCannotOpenRegistry = 1;
inline constexpr int kProbeUsage = 2;
// A running editor answered, so this start would only have brought that one forward.
inline constexpr int kProbeOtherEditorRunning = 3;

}  // namespace zubrel::bench
