// The checks every read makes of a stored row before it believes it: a name, a class, and the
// columns of a value row.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/registry/sqlite_statement.h"

namespace zubrel::platform::registry {

// A stored name: whole UTF-16 units, within the limit, no NUL; key names also non-empty and
// without a backslash. `out` receives the units.
bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, std::u16string& out);
// The same into `out`, which holds kEngineMaxNameUnits units; `units` receives the length.
bool ReadName(std::span<const std::uint8_t> bytes, bool keyName, char16_t* out, std::size_t* units);
// A stored class text: whole units, within the limit, no NUL.
bool ReadClass(std::span<const std::uint8_t> bytes, std::u16string& out);

// The columns of a row of the value statements (seq, name, type, data), checked; `name` takes
// the name's units. The data stays valid until the statement moves on.
struct ValueRow {
    std::uint32_t seq = 0;
    std::uint32_t type = 0;
    std::span<const std::uint8_t> data;
};
bool ReadValueRow(const SqliteStatement& select, std::u16string& name, ValueRow& row);
// The same, the name read into `name`, which holds kEngineMaxNameUnits units; `nameUnits`
// receives its length.
bool ReadValueRow(const SqliteStatement& select, char16_t* name, std::size_t* nameUnits,
                  ValueRow& row);
// The row's columns but the name, which is left in `name` unread.
bool ReadValueColumns(const SqliteStatement& select, ValueRow& row,
                      std::span<const std::uint8_t>* name);
// The same of a row handed to an SQL function, its columns in the order seq, name, type, data.
bool ReadValueColumns(sqlite3_value* const* columns, ValueRow& row,
                      std::span<const std::uint8_t>* name);

}  // namespace zubrel::platform::registry
