// The exit statuses of the editor probes (startup_probe, find_next_probe), which the
// whole-process figures read.
#pragma once

namespace zubrel::bench {

// The window has painted (and the find probe's Find Next has run).
inline constexpr int kProbePainted = 0;
inline constexpr int kProbeCannotOpenRegistry = 1;
inline constexpr int kProbeUsage = 2;
// A running editor answered, so this start would only have brought that one forward.
inline constexpr int kProbeOtherEditorRunning = 3;

}  // namespace zubrel::bench
