// The program's entry routine: single instance, the device registry, the main window, the
// import confirmation for a command line, and the message loop.
#pragma once

namespace zubrel::app {

// The whole command line is `argv[1..]` joined by single blanks; Qt never sees the arguments,
// so platform settings come from the environment only. "--help" or "--version" alone prints
// and ends. Returns the exit status: 0, or 1 when the device registry cannot be opened.
int RunEditor(int argc, char** argv);

}  // namespace zubrel::app
