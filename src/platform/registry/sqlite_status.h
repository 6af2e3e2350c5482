// Turns SQLite result codes into the platform's status codes.
#pragma once

#include <sqlite3.h>

#include "platform/status.h"

namespace zubrel::platform::registry {

// `systemError` is the operating system's error number behind an I/O error, or 0.
Status StatusFromSqlite(int resultCode, int systemError);
// The status of a call on `db` that failed with `resultCode`, its system error included.
Status FailureStatus(sqlite3* db, int resultCode);

}  // namespace zubrel::platform::registry
