// The two command lines the editor answers on the terminal instead of starting: --help and
// --version, each alone. Any other command line is the path the import confirmation shows.
#pragma once

#include <optional>
#include <string>

namespace zubrel::app {

// The text to print for the command line argv[1..], or nullopt when it is a path.
std::optional<std::string> InformationRequest(int argc, char** argv);

}  // namespace zubrel::app
