// The commands that open a value editor: a tap on a row, Modify Binary Data and the five New
// value commands.
#include <cstdio>
#include <optional>

#include "dialogs/open_value_editor.h"
#include "dialogs/value_edit_record.h"
#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "mainwindow/value_list.h"
#include "platform/ui/message_box.h"
#include "registry/value_data.h"
#include "registry/value_type.h"

namespace zubrel::mainwindow {

namespace {

// Opens the value editor for an existing row or for a new value, and afterwards refills the list
// from the registry. The New commands differ only in the type they hand to RunNewValue, which gets
// a free name from ChooseNewValueName and passes the editor a filled record; the row commands pass
// the editor a location and a name instead. Both paths read the key's location from the tree
// before the editor runs and use that same location for the refill.
std::u16string NewValueName(std::uint16_t number) {
    // The longest text, "New Value #65535", takes 16 characters and a NUL.
    char text[24];
    std::snprintf(text, sizeof text, "New Value #%hu", number);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

void RunNewValue(MainWindow& window, registry::ValueType type) {
    const registry::RegistryStore& store = window.Store();
    const registry::KeyLocation location = window.Tree()->LocationOf(window.Tree()->SelectedNode());
    registry::ScopedKey key(store);
    registry::OpenLocation(store, location, key);
    if (std::optional<std::u16string> name = ChooseNewValueName(store, key.Get())) {
        dialogs::ValueEditRecord record;
        record.isNew = true;
        // The record carries the handle of `key`, so `key` is declared outside this branch and
        // outlives the editor call.
        record.key = key.Get();
        record.name = std::move(*name);
        record.type = type;
        dialogs::RunValueEditor(store, record, false, &window);
    } else {
        platform::ui::ShowMessageBox(
            &window,
            QStringLiteral("Every name from New Value #0 to New Value #65535 is taken "
                           "in this key. Rename or delete a value and try again."),
            QStringLiteral("Error"), platform::ui::MessageBoxButtons::Ok,
            platform::ui::MessageBoxIcon::Stop);
    }
    // Runs on both branches, even when no name was free. Fill takes the location and opens the key
    // itself, so it does not depend on `key`.
    window.Values()->Fill(location);
    window.Values()->setFocus(Qt::OtherFocusReason);
}

}  // namespace

// The counter wraps as a 16-bit number does; one round through all 65,536 numbers is enough.
std::optional<std::u16string> ChooseNewValueName(const registry::RegistryStore& store,
                                                 platform::registry::KeyHandle key) {
    std::uint16_t number = 1;
    // `tried` is wider than `number` on purpose: a 16-bit counter could never exceed 0xFFFF and
    // the loop would not end. The numbers run 1 to 65535 and then 0.
    for (std::uint32_t tried = 0; tried <= 0xFFFF; ++tried, ++number) {
        std::u16string name = NewValueName(number);
        // The lowest free number from 1 up wins: with #1 and #3 in the key, the second query fails
        // and "New Value #2" is returned.
        if (store.QueryValue(key, name) != platform::ERROR_SUCCESS) {
            return name;
        }
    }
    return std::nullopt;
}

void OpenValueEditorForRow(MainWindow& window, int row, bool forceBinary) {
    const registry::KeyLocation location = window.Tree()->LocationOf(window.Tree()->SelectedNode());
    dialogs::OpenValueEditor(window.Store(), location, window.Values()->RowName(row), forceBinary,
                             window.Values());
    window.Values()->Fill(location);
}

void RunModifyBinaryData(MainWindow& window) {
    // Without a focused row the command does nothing.
    if (std::optional<int> row = window.Values()->FocusedRow()) {
        OpenValueEditorForRow(window, *row, true);
    }
}

void RunNewStringValue(MainWindow& window) {
    RunNewValue(window, registry::REG_SZ);
}

void RunNewBinaryValue(MainWindow& window) {
    RunNewValue(window, registry::REG_BINARY);
}

void RunNewDwordValue(MainWindow& window) {
    RunNewValue(window, registry::REG_DWORD);
}

void RunNewMultiStringValue(MainWindow& window) {
    RunNewValue(window, registry::REG_MULTI_SZ);
}

void RunNewExpandStringValue(MainWindow& window) {
    RunNewValue(window, registry::REG_EXPAND_SZ);
}

}  // namespace zubrel::mainwindow
