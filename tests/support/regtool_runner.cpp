// RegtoolRunner: fork and exec of the built regtool, its output caught in files.
#include "regtool_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

namespace zubrel::tools::testing {

namespace {

// Runs the built tool as a child process and hands back its exit code and what it printed. Run and
// RunWithInput put -f and the device file before the caller's arguments and pass them to RunRaw,
// which prepares everything, forks, waits for the child and only then reads its output files.
// Those files have fixed names in the runner's folder and are truncated by each child, so runs on
// one runner must follow one another.
std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

RegtoolResult RegtoolRunner::Run(const std::vector<std::string>& args) const {
    std::vector<std::string> withFile{"-f", DeviceFile().string()};
    withFile.insert(withFile.end(), args.begin(), args.end());
    return RunRaw(withFile, std::nullopt);
}

RegtoolResult RegtoolRunner::RunWithInput(const std::vector<std::string>& args,
                                          const std::string& input) const {
    const std::string inPath = (m_dir.Path() / "stdin").string();
    // The unnamed stream ends with this statement, which flushes and closes the file before the
    // child opens it.
    std::ofstream(inPath, std::ios::binary) << input;
    std::vector<std::string> withFile{"-f", DeviceFile().string()};
    withFile.insert(withFile.end(), args.begin(), args.end());
    return RunRaw(withFile, std::nullopt, std::nullopt, inPath);
}

RegtoolResult RegtoolRunner::RunRaw(const std::vector<std::string>& args,
                                    const std::optional<std::string>& registryEnv,
                                    const std::optional<std::string>& stdoutPath,
                                    const std::optional<std::string>& stdinPath) const {
    const std::string outPath = stdoutPath.value_or((m_dir.Path() / "stdout").string());
    const std::string errPath = (m_dir.Path() / "stderr").string();
    const std::string dataHome = (m_dir.Path() / "data-home").string();
    const std::string folder = m_dir.Path().string();
    std::vector<char*> argv{const_cast<char*>(ZUBREL_REGTOOL_PATH)};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // execve finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);

    // The environment is built before the fork: the child only redirects and executes.
    std::vector<std::string> environment;
    // An inherited value is dropped even when no new one follows, so a setting of the developer's
    // own never reaches the tool.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        if (!text.starts_with("ZUBREL_REGISTRY=") && !text.starts_with("XDG_DATA_HOME=")) {
            environment.emplace_back(text);
        }
    }
    environment.push_back("XDG_DATA_HOME=" + dataHome);
    if (registryEnv) {
        environment.push_back("ZUBREL_REGISTRY=" + *registryEnv);
    }
    // The pointers are taken once `environment` is complete: a later push_back could move the
    // strings and leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // Opened before the chdir, so a relative `stdoutPath` counts from the test's working
        // folder, while a relative `stdinPath`, opened after it, counts from the runner's.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(127);
        }
        // A relative path the tool writes lands in the folder, never where the test runs.
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        if (stdinPath) {
            const int in = ::open(stdinPath->c_str(), O_RDONLY);
            if (in < 0 || ::dup2(in, 0) < 0) {
                ::_exit(127);
            }
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    RegtoolResult result;
    int status = 0;
    // A failed fork (-1) skips the wait, and a child ended by a signal fails WIFEXITED; both leave
    // the exit code at -1.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    // With a `stdoutPath` of the caller's, `out` stays empty and the caller looks there itself.
    result.out = stdoutPath ? std::string() : ReadWhole(outPath);
    result.err = ReadWhole(errPath);
    return result;
}

}  // namespace zubrel::tools::testing
