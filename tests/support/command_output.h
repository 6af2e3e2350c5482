// Running a shell command line from a test and taking what it prints, and the pieces of --help
// and manual pages that the package tests compare.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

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

// Every option a --help text names: "-f", "--recursive", ... wherever they stand after a blank
// or "[", "(" or "|".
inline std::set<std::string> OptionsNamed(const std::string& help) {
    const auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    };
    std::set<std::string> options;
    for (std::size_t i = 0; i < help.size(); ++i) {
        const bool starts =
            help[i] == '-' &&
            (i == 0 || std::string_view(" \t\n[(|").find(help[i - 1]) != std::string_view::npos);
        const std::size_t letter = i + (i + 1 < help.size() && help[i + 1] == '-' ? 2 : 1);
        if (!starts || letter >= help.size() || help[letter] < 'a' || help[letter] > 'z') {
            continue;
        }
        std::size_t end = letter;
        while (end < help.size() && isNameChar(help[end])) {
            ++end;
        }
        options.insert(help.substr(i, end - i));
        i = end;
    }
    return options;
}

// A manual page's text as it reads: "\-" as "-", "\e" as "\", font changes taken out.
inline std::string ManualText(const std::string& page) {
    std::string text;
    for (std::size_t i = 0; i < page.size(); ++i) {
        const char next = i + 1 < page.size() ? page[i + 1] : '\0';
        if (page[i] != '\\') {
            text += page[i];
        } else if (next == '-' || next == 'e') {
            text += next == '-' ? '-' : '\\';
            ++i;
        } else if (next == 'f' && i + 2 < page.size()) {
            i += 2;
        } else {
            text += page[i];
        }
    }
    return text;
}

}  // namespace zubrel::testsupport
