// Opening the editor that suits a value.
#pragma once

#include <string_view>

#include "dialogs/value_edit_record.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"

class QWidget;

namespace zubrel::dialogs {

// Runs the editor for the record's type (BinaryEditor when `forceBinary`): StringEditor for
// REG_SZ, REG_EXPAND_SZ and REG_LINK, DwordEditor for REG_DWORD, MultiStringEditor for
// REG_MULTI_SZ, BinaryEditor for every other type. 1 when the value was written.
int RunValueEditor(const registry::RegistryStore& store, ValueEditRecord& record, bool forceBinary,
                   QWidget* owner);

// Opens the key at `location`, reads the type of the value `name` and runs its editor, owned by
// `owner`. A key that cannot be opened or a value that cannot be read shows "Error retriving
// this value from the registry." and opens no editor. The caller refills its list afterwards.
int OpenValueEditor(const registry::RegistryStore& store, const registry::KeyLocation& location,
                    std::u16string_view name, bool forceBinary, QWidget* owner);

}  // namespace zubrel::dialogs
