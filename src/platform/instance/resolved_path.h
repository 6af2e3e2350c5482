// The full path of a file with every symbolic link on the way followed, for a file that may not
// exist yet: what tells two names of one file apart from two files before either is opened.
#pragma once

#include <string>

namespace zubrel::platform::instance {

// `path` made absolute, with "." and ".." and every symbolic link resolved as the kernel would
// resolve them, a link whose target is missing included; from the first component that does not
// exist on, the rest is taken as written (".." still goes up a level). The bytes of the path,
// in no particular encoding.
std::string ResolvedPath(const std::string& path);

}  // namespace zubrel::platform::instance
