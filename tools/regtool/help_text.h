// regtool --help and --version.
#pragma once

#include <iosfwd>

namespace zubrel::regtool {

void PrintHelp(std::ostream& out);
// "regtool (Zubrel Registry Editor) 0.1.0"
void PrintVersion(std::ostream& out);

}  // namespace zubrel::regtool
