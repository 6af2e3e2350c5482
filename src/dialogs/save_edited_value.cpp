// Saving an edited value.
#include "dialogs/save_edited_value.h"

namespace zubrel::dialogs {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;
using platform::Status;

SaveOutcome SaveEditedValue(const registry::RegistryStore& store, const ValueEditRecord& record,
                            std::u16string_view name, std::span<const std::uint8_t> data) {
    const auto bytes = static_cast<std::uint32_t>(data.size());
    if (name == record.name) {
        const Status status = store.SetValue(record.key, name, record.type, data.data(), bytes);
        return {status == ERROR_SUCCESS ? SaveResult::Saved : SaveResult::WriteFailed, status};
    }
    // The test for the new name and the writes land as one, whatever another program does.
    bool taken = false;
    const Status status = store.RunBatch([&]() -> Status {
        if (store.QueryValue(record.key, name) == ERROR_SUCCESS) {
            taken = true;
            return platform::ERROR_FILE_EXISTS;
        }
        if (Status set = store.SetValue(record.key, name, record.type, data.data(), bytes);
            set != ERROR_SUCCESS) {
            return set;
        }
        if (record.isNew) {
            return ERROR_SUCCESS;
        }
        // An old value deleted meanwhile is gone already.
        const Status removed = store.DeleteValue(record.key, record.name);
        return removed == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : removed;
    });
    if (taken) {
        return {SaveResult::NameExists, ERROR_SUCCESS};
    }
    return {status == ERROR_SUCCESS ? SaveResult::Saved : SaveResult::WriteFailed, status};
}

}  // namespace zubrel::dialogs
