// regtool: the command-line tool for device registry files.
#include <iostream>
#include <string_view>
#include <vector>

#include "context.h"
#include "exit_codes.h"
#include "help_text.h"
#include "invocation.h"
#include "platform/regload/device_file.h"

// Parses the arguments, takes one action and returns its exit code. Help is tested first, then
// version, then the parse error, so --help followed by a bad option still prints the help.
int main(int argc, char** argv) {
    using namespace zubrel::regtool;
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedCommandLine parsed = ParseCommandLine(args);
    Context context{
        parsed.invocation,
        parsed.invocation.file.value_or(zubrel::platform::regload::DeviceRegistryPath()), std::cout,
        std::cerr};
    int exitCode = kExitSuccess;
    if (parsed.invocation.help) {
        PrintHelp(std::cout);
    } else if (parsed.invocation.version) {
        PrintVersion(std::cout);
    } else if (!parsed.error.empty()) {
        exitCode = context.Usage(parsed.error);
    } else {
        // With no error, help or version, parsing has found a command and its exact operand count,
        // so the pointer is not null.
        exitCode = parsed.invocation.command->run(context);
    }
    // Buffered output may fail only when flushed, so the stream is tested after this. A command's
    // own failure code is kept.
    std::cout.flush();
    if (!std::cout && exitCode == kExitSuccess) {
        std::cerr << "regtool: cannot write the output\n";
        exitCode = kExitFailure;
    }
    return exitCode;
}
