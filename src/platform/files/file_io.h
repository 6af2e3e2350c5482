// Reading a whole file, with status codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace zubrel::platform::files {

// A path of the system (UTF-16) as the file system's bytes (UTF-8).
std::string NativePath(std::u16string_view path);

// Reads the whole of a regular file into `bytes`. ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED; ERROR_INVALID_PARAMETER for anything but a regular file (a FIFO, a
// folder: never waits on it); ERROR_NOT_ENOUGH_MEMORY when it is larger than `maxBytes`;
// ERROR_READ_FAULT when reading fails. `bytes` is empty on failure.
Status ReadWholeFile(std::u16string_view path, std::size_t maxBytes,
                     std::vector<std::uint8_t>& bytes);
// The same for a path given as the file system's bytes, which need not be UTF-8.
Status ReadWholeNativeFile(const std::string& nativePath, std::size_t maxBytes,
                           std::vector<std::uint8_t>& bytes);

}  // namespace zubrel::platform::files
