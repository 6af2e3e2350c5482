// Runs the floor named by its first argument.
#include <cstdio>
#include <string_view>

#include "floors.h"

// Picks a floor by the first argument and returns its exit status. The floor gets the arguments
// after the command, so its argv[0] is its first operand; no command or an unknown one prints the
// usage.
int main(int argc, char** argv) {
    using namespace zubrel::bench::floors;
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "import") {
        return ImportFloor(argc - 2, argv + 2);
    }
    if (command == "find") {
        return FindFloor(argc - 2, argv + 2);
    }
    if (command == "diff") {
        return DiffFloor(argc - 2, argv + 2);
    }
    if (command == "export") {
        return ExportFloor(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "usage: floor import|find|diff|export ARGS...\n");
    return 2;
}
