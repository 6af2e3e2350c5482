// --help and --version of zubrel-regedit.
#include "app/information_request.h"

#include <string_view>

namespace zubrel::app {

namespace {

// Answers a lone --help or --version with the text to print, and gives nullopt for everything else
// so that the caller starts the editor.
constexpr std::string_view kHelp =
    "Usage: zubrel-regedit [FILE]\n"
    "       zubrel-regedit --help | --version\n"
    "The registry editor of a Pocket PC device, on a device registry file: $ZUBREL_REGISTRY,\n"
    "else $XDG_DATA_HOME/zubrel-regedit/device.reg.db (made from the factory registry when\n"
    "missing). One window runs per user: a second start brings it forward.\n"
    "\n"
    "FILE, the whole command line, is a .reg file shown in the import confirmation; nothing is\n"
    "imported (regtool import does that). A file named --help or --version is ./--help.\n"
    "\n"
    "Environment: ZUBREL_REGISTRY (the device file), ZUBREL_ZOOM (0.5 to 8, the screen's\n"
    "zoom, unless QT_SCALE_FACTOR is set), ZUBREL_CODEPAGE (1252 or 28591, the device's ANSI\n"
    "code page), XDG_DATA_HOME, XDG_STATE_HOME and XDG_RUNTIME_DIR.\n";

}  // namespace

std::optional<std::string> InformationRequest(int argc, char** argv) {
    // The option must be the only argument: "--help x" has an argc of 3 and counts as a path.
    if (argc != 2) {
        return std::nullopt;
    }
    const std::string_view argument = argv[1];
    // The match is exact, which is why "./--help" still reaches the editor as a file name.
    if (argument == "--help") {
        return std::string(kHelp);
    }
    if (argument == "--version") {
        return std::string("zubrel-regedit (Zubrel Registry Editor) ") + ZUBREL_VERSION + "\n";
    }
    return std::nullopt;
}

}  // namespace zubrel::app
