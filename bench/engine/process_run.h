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

// Runs `argv` (argv[0] a path) to its end, through bench-helpers/peak_rss.
ProcessRun RunProcess(const std::vector<std::string>& argv);

}  // namespace zubrel::bench
