// ValueEditRecord: what a value editor is told to edit. The caller opens `key` before the editor
// runs and closes it afterwards.
#pragma once

#include <string>

#include "registry/registry_store.h"
#include "registry/value_type.h"

namespace zubrel::dialogs {

struct ValueEditRecord {
    // True: the value does not exist yet and the editor starts with empty data.
    bool isNew = false;
    platform::registry::KeyHandle key = platform::registry::kNullHandle;
    // At most 259 characters.
    std::u16string name;
    // Written on save; an editor that reads the stored value puts the stored type here.
    registry::ValueType type = registry::REG_NONE;
};

}  // namespace zubrel::dialogs
