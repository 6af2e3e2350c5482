// Running a shell command line from a test and taking what it prints, and the pieces of --help
// and manual pages that the package tests compare.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace zubrel::testsupport {

struct CommandOutput {
    int exitCode = -1;  // -1 when it did not end normally
    std::string out;    // its standard output; standard error goes to the test's
};

inline CommandOutput RunCommandLine(const std::string& commandLine) {
    CommandOutput result;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    for (std::size_t got = 0; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        result.out.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    if (status != -1 && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every option a --help text names: "-f", "--recursive", ... wherever they stand.
inline std::set<std::string> OptionsNamed(const std::string& help) {
    std::set<std::string> options;
    const std::regex option(R"((^|[\s\[(|])(--?[a-z][a-z0-9-]*))");
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
        options.insert((*it)[2].str());
    }
    return options;
}

// A manual page's text as it reads: "\-" as "-", font changes and "\e" taken out.
inline std::string ManualText(std::string page) {
    const std::regex font(R"(\\f[BIRP])");
    page = std::regex_replace(page, font, "");
    std::string text;
    for (std::size_t i = 0; i < page.size(); ++i) {
        if (page[i] == '\\' && i + 1 < page.size() && (page[i + 1] == '-' || page[i + 1] == 'e')) {
            text += page[i + 1] == '-' ? '-' : '\\';
            ++i;
        } else {
            text += page[i];
        }
    }
    return text;
}

}  // namespace zubrel::testsupport
