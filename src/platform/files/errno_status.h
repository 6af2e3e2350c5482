// The system's status for an errno value, shared by everything that calls the kernel for files.
#pragma once

#include <string_view>

#include "platform/status.h"

namespace zubrel::platform::files {

// The status of the usual file errors (missing, denied, write-protected, full, out of memory);
// `fallback` for every other error, which each caller names for what it was doing.
Status StatusFromErrno(int error, Status fallback);

// As StatusFromErrno for a failed open of `path`: a missing file in a missing folder is a
// missing path (ERROR_PATH_NOT_FOUND), as the device tells the two apart.
Status StatusOfOpenFailure(int error, std::string_view path, Status fallback);

}  // namespace zubrel::platform::files
