// Tests that need a process of their own: a child forked from the test, which reports back
// through a pipe, and which may give up root so that file modes hold for it (root writes any
// file, even one of mode 0444).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace zubrel::testsupport {

// The user (and group) a child becomes when it gives up root: nobody.
constexpr uid_t kNobody = 65534;

// In a child process: gives up root, or ends the child with status 3 when it cannot.
inline void DropRoot() {
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        _exit(3);
    }
}

// Runs `body` in a forked child and returns what it returned; a child that ends otherwise than
// by returning adds a note saying how it ended.
inline std::string RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string report = body();
        const ssize_t written = write(fds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += " [child ended abnormally: " + std::to_string(status) + "]";
    }
    return report;
}

}  // namespace zubrel::testsupport
