// Running a whole program as a user does.
#include "process_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace zubrel::bench {

// Forks a child whose standard output is a pipe, drains the pipe, waits for the child, and only
// then reads the peak file. A result with started false means that the temporary file, the pipe,
// the fork or the wait failed.
ProcessRun RunProcess(const std::vector<std::string>& argv, bool keepOutput) {
    // Started through peak_rss, which tells the command's own peak.
    char peakFile[] = "/tmp/zubrel-bench-peak-XXXXXX";
    const int peakFd = ::mkstemp(peakFile);
    if (peakFd < 0) {
        return {};
    }
    ::close(peakFd);
    std::vector<std::string> command = {ZUBREL_PEAK_RSS_PATH, peakFile};
    command.insert(command.end(), argv.begin(), argv.end());
    // These pointers lead into the strings of command, which must stay unchanged until execv.
    std::vector<char*> args;
    for (const std::string& arg : command) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    ProcessRun run;
    int pipeFds[2];
    // Close-on-exec drops the child's original pipe ends at execv; the copy on standard output
    // survives, since dup2 clears the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Drained before waitpid: a child that has filled the pipe blocks until someone reads, and
    // would never exit.
    if (keepOutput) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
            run.output.append(buffer, static_cast<std::size_t>(got));
        }
    } else {
        // A pipe's worth at a time.
        std::vector<char> buffer(64 * 1024);
        while (::read(pipeFds[0], buffer.data(), buffer.size()) > 0) {
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        ::unlink(peakFile);
        return run;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.started = true;
    // A file holding 51200 gives 50 MiB; without a readable number the peak stays 0.
    if (std::FILE* peak = std::fopen(peakFile, "r"); peak != nullptr) {
        long kib = 0;
        if (std::fscanf(peak, "%ld", &kib) == 1) {
            run.peakMiB = static_cast<double>(kib) / 1024.0;
        }
        std::fclose(peak);
    }
    ::unlink(peakFile);
    // A child ended by a signal gives -1; 127 can mean that execv itself failed.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace zubrel::bench
