// Running a whole program as a user does, for benchmarks that time a process start to exit.
#pragma once

#include <string>
#include <vector>

namespace zubrel::bench {

struct ProcessRun {
    bool started = false;
    int exitCode = -1;   // -1 when it did not exit normally
    double seconds = 0;  // from the fork to the end of the wait
    double peakMiB = 0;  // the child's peak resident set
    std::string output;  // its standard output; standard error is discarded
};

// Runs `argv` (argv[0] a path) to its end, through bench-helpers/peak_rss. Without
// `keepOutput` the standard output is read as it comes and let go, for a figure that needs only
// the time: holding hundreds of megabytes would cost the reader, and so the timed command, more
// than the command's own writes.
ProcessRun RunProcess(const std::vector<std::string>& argv, bool keepOutput = true);

}  // namespace zubrel::bench
