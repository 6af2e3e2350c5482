// Opening the editor that suits a value.
#include "dialogs/open_value_editor.h"

#include "dialogs/binary_editor.h"
#include "dialogs/dword_editor.h"
#include "dialogs/editor_conversions.h"
#include "dialogs/multi_string_editor.h"
#include "dialogs/string_editor.h"
#include "dialogs/value_editor.h"
#include "platform/ui/message_box.h"
#include "platform/ui/text_conversion.h"
#include "registry/value_data.h"

namespace zubrel::dialogs {

// Picks a value editor by the value's type and runs it modally. OpenValueEditor is the way in for
// a stored value: it opens the key, looks up the type, fills a ValueEditRecord and passes it to
// RunValueEditor. The record only borrows the key handle, so the key has to stay open until the
// editor returns.
int RunValueEditor(const registry::RegistryStore& store, ValueEditRecord& record, bool forceBinary,
                   QWidget* owner) {
    if (forceBinary) {
        return BinaryEditor::Run(store, record, owner);
    }
    switch (record.type) {
        case registry::REG_SZ:
        case registry::REG_EXPAND_SZ:
        case registry::REG_LINK:
            return StringEditor::Run(store, record, owner);
        case registry::REG_DWORD:
            return DwordEditor::Run(store, record, owner);
        case registry::REG_MULTI_SZ:
            return MultiStringEditor::Run(store, record, owner);
        // Any type without an editor of its own is edited as raw bytes.
        default:
            return BinaryEditor::Run(store, record, owner);
    }
}

int OpenValueEditor(const registry::RegistryStore& store, const registry::KeyLocation& location,
                    std::u16string_view name, bool forceBinary, QWidget* owner) {
    // Returns 0, so a caller sees a failure as it sees a cancelled edit: nothing was written.
    const auto showError = [owner](const char16_t* text) {
        platform::ui::ShowMessageBox(owner, platform::ui::ToQString(text), QStringLiteral("Error"),
                                     platform::ui::MessageBoxButtons::Ok,
                                     platform::ui::MessageBoxIcon::Stop);
        return 0;
    };
    // The name field cannot hold a longer name, and a name cut short names another value.
    if (name.size() > kMaxNameLength) {
        return showError(kNameTooLongText);
    }
    registry::ScopedKey key(store);
    ValueEditRecord record;
    record.isNew = false;
    record.name = std::u16string(name);
    std::uint32_t type = 0;
    // The order matters: key.Get() is used only once the key has opened. Only the type is asked
    // for here; the data is read later by ValueEditor::Run.
    if (registry::OpenLocation(store, location, key) != platform::ERROR_SUCCESS ||
        store.QueryValue(key.Get(), record.name, &type) != platform::ERROR_SUCCESS) {
        return showError(kReadErrorText);
    }
    record.key = key.Get();
    // This type selects the editor; ValueEditor::Run stores the type again when it reads the data.
    record.type = type;
    return RunValueEditor(store, record, forceBinary, owner);
}

}  // namespace zubrel::dialogs
