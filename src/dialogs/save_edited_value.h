// SaveEditedValue: writes an editor's result, renaming the value when its name was changed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dialogs/value_edit_record.h"
#include "platform/status.h"
#include "registry/registry_store.h"

namespace zubrel::dialogs {

enum class SaveResult {
    Saved,
    NameExists,   // the new name is taken in the key (letter case aside): nothing written
    WriteFailed,  // `status` says why; nothing written, a renamed value keeps its old name
};

struct SaveOutcome {
    SaveResult result = SaveResult::Saved;
    platform::Status status = platform::ERROR_SUCCESS;
};

// Writes `data` with the record's type under `name`. A changed name (compared exactly) writes
// the new value and deletes the old one in one batch, so that either both happen or neither.
SaveOutcome SaveEditedValue(const registry::RegistryStore& store, const ValueEditRecord& record,
                            std::u16string_view name, std::span<const std::uint8_t> data);

}  // namespace zubrel::dialogs
