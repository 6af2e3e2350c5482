// Status codes of the platform, numbered as on Win32; every registry and file call returns one.
#pragma once

#include <cstdint>

namespace zubrel::platform {

using Status = std::uint32_t;

inline constexpr Status ERROR_SUCCESS = 0;
inline constexpr Status ERROR_FILE_NOT_FOUND = 2;
inline constexpr Status ERROR_PATH_NOT_FOUND = 3;
inline constexpr Status ERROR_ACCESS_DENIED = 5;
inline constexpr Status ERROR_INVALID_HANDLE = 6;
inline constexpr Status ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr Status ERROR_WRITE_PROTECT = 19;
inline constexpr Status ERROR_WRITE_FAULT = 29;
inline constexpr Status ERROR_READ_FAULT = 30;
inline constexpr Status ERROR_FILE_EXISTS = 80;
inline constexpr Status ERROR_INVALID_PARAMETER = 87;
inline constexpr Status ERROR_DISK_FULL = 112;
inline constexpr Status ERROR_BUSY = 170;
inline constexpr Status ERROR_MORE_DATA = 234;
inline constexpr Status ERROR_NO_MORE_ITEMS = 259;
inline constexpr Status ERROR_BADDB = 1009;
inline constexpr Status ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr Status ERROR_KEY_DELETED = 1018;

// A short English description of a status, for messages and regtool's stderr.
const char* StatusText(Status status);

}  // namespace zubrel::platform
