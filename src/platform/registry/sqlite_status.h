// Turns SQLite result codes into the platform's status codes.
#pragma once

#include <sqlite3.h>

#include "platform/status.h"

namespace zubrel::platform::engine {

// `db` (may be null) supplies the operating system's error number behind an I/O error.
Status StatusFromSqlite(int resultCode, sqlite3* db);

}  // namespace zubrel::platform::engine
