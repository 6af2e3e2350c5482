// Turns SQLite result codes into the platform's status codes.
#include "platform/registry/sqlite_status.h"

#include <cerrno>

namespace zubrel::platform::registry {

Status StatusFromSqlite(int resultCode, int systemError) {
    switch (resultCode & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_FULL:
            return ERROR_DISK_FULL;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return ERROR_WRITE_PROTECT;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_SCHEMA:
        case SQLITE_MISMATCH:
            return ERROR_BADDB;
        case SQLITE_IOERR: {
            // A write refused for room (quota, file size limit) is a full disk to the caller;
            // SQLite itself reports only ENOSPC as SQLITE_FULL.
            if (systemError == ENOSPC || systemError == EFBIG || systemError == EDQUOT) {
                return ERROR_DISK_FULL;
            }
            if (systemError == EROFS) {
                return ERROR_WRITE_PROTECT;
            }
            return ERROR_REGISTRY_IO_FAILED;
        }
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

Status FailureStatus(sqlite3* db, int resultCode) {
    // SQLite keeps the system's error number of a failed write only in errno.
    const int systemError = errno != 0 ? errno : sqlite3_system_errno(db);
    return StatusFromSqlite(resultCode, systemError);
}

}  // namespace zubrel::platform::registry
