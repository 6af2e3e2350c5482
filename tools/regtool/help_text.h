// regtool --help.
#pragma once

#include <iosfwd>

namespace zubrel::regtool {

void PrintHelp(std::ostream& out);

}  // namespace zubrel::regtool
