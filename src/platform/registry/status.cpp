// Short English descriptions of the platform's status codes.
#include "platform/status.h"

namespace zubrel::platform {

// Maps a code to a string literal, so the result is never null, stays valid for the whole run and
// must not be freed. Some texts speak of the registry file rather than of the code in general:
// ERROR_BUSY reads as a lock because StatusFromSqlite gives it for SQLITE_BUSY and SQLITE_LOCKED.
const char* StatusText(Status status) {
    switch (status) {
        case ERROR_SUCCESS:
            return "success";
        case ERROR_FILE_NOT_FOUND:
            return "not found";
        case ERROR_PATH_NOT_FOUND:
            return "folder not found";
        case ERROR_ACCESS_DENIED:
            return "access denied";
        case ERROR_INVALID_HANDLE:
            return "unknown or closed key handle";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "out of memory";
        case ERROR_WRITE_PROTECT:
            return "the registry file is read-only";
        case ERROR_WRITE_FAULT:
            return "write failed";
        case ERROR_READ_FAULT:
            return "read failed";
        case ERROR_FILE_EXISTS:
            return "already exists";
        case ERROR_INVALID_PARAMETER:
            return "invalid parameter";
        case ERROR_DISK_FULL:
            return "disk full";
        case ERROR_BUSY:
            return "the registry file is locked by another program";
        case ERROR_MORE_DATA:
            return "buffer too small";
        case ERROR_NO_MORE_ITEMS:
            return "no more items";
        case ERROR_BADDB:
            return "the registry file is damaged or not a device registry";
        case ERROR_REGISTRY_IO_FAILED:
            return "registry file input/output failed";
        case ERROR_KEY_DELETED:
            return "the key has been deleted";
        // A code without a case of its own still gets a text, so callers can print the result
        // unchecked.
        default:
            return "unknown error";
    }
}

}  // namespace zubrel::platform
