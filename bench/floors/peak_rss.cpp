// peak_rss OUTPUT PROGRAM ARGS...: runs PROGRAM and writes its peak resident set in KiB to
// OUTPUT; exits as PROGRAM does. A benchmark that forks PROGRAM itself would count its own
// memory in the child's peak (the pages a child shares before exec count as its own), so the
// fork happens here, in a process of next to no memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: peak_rss OUTPUT PROGRAM ARGS...\n");
        return 2;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out != nullptr) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
