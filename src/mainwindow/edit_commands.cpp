// The commands that act on the selected key or on the view with the focus, and the Edit popup's
// enabling.
#include <QString>
#include <string>

#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "mainwindow/value_list.h"
#include "platform/registry/device_registry.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/text_conversion.h"
#include "registry/rename.h"
#include "registry/value_data.h"
#include "resources/command_ids.h"

namespace zubrel::mainwindow {

namespace {

using platform::ERROR_SUCCESS;
using platform::Status;
using platform::ui::MessageBoxButtons;
using platform::ui::MessageBoxIcon;
using platform::ui::ToQString;
using namespace resources;

constexpr std::u16string_view kNewKeyName = u"New key";
// "New key #2" ... "New key #65535" are tried when "New key" exists.
constexpr unsigned kLastNewKeyNumber = 65535;

void ShowError(MainWindow& window, const QString& text) {
    platform::ui::ShowMessageBox(&window, text, QStringLiteral("Error"), MessageBoxButtons::Ok,
                                 MessageBoxIcon::Stop);
}

bool Confirm(MainWindow& window, const QString& text, const QString& caption) {
    return platform::ui::ShowMessageBox(&window, text, caption, MessageBoxButtons::YesNo,
                                        MessageBoxIcon::Exclamation) == platform::ui::kIdYes;
}

std::u16string NewKeyName(unsigned number) {
    std::u16string name(kNewKeyName);
    if (number > 1) {
        name += u" #";
        for (const char c : std::to_string(number)) {
            name += static_cast<char16_t>(c);
        }
    }
    return name;
}

// Makes a new, empty subkey of `parent`: "New key", or the first free "New key #n" when that
// exists (opening an existing key would show a second node for it). Its name, or nullopt after
// the failure has been shown.
std::optional<std::u16string> CreateNewKey(MainWindow& window,
                                           const registry::KeyLocation& parent) {
    const registry::RegistryStore& store = window.Store();
    registry::ScopedKey opened(store);
    Status status = registry::OpenLocation(store, parent, opened);
    for (unsigned number = 1; status == ERROR_SUCCESS && number <= kLastNewKeyNumber; ++number) {
        const std::u16string name = NewKeyName(number);
        registry::ScopedKey created(store);
        std::uint32_t disposition = 0;
        status = store.CreateKey(opened.Get(), name, u"", created.Out(), &disposition);
        if (status == ERROR_SUCCESS && disposition == platform::registry::REG_CREATED_NEW_KEY) {
            return name;
        }
    }
    if (status == ERROR_SUCCESS) {
        ShowError(window, QStringLiteral("Cannot create a new key: every name from \"New key\" to "
                                         "\"New key #%1\" is taken.")
                              .arg(kLastNewKeyNumber));
    } else {
        ShowError(window, ToQString(registry::FillRenameMessage(
                              u"Cannot create a new key under %s (%r).",
                              registry::FormatShortKeyPath(parent), status)));
    }
    return std::nullopt;
}

void DeleteSelectedKey(MainWindow& window) {
    KeyTree& tree = *window.Tree();
    KeyNode* node = tree.SelectedNode();
    if (node == nullptr) {
        return;
    }
    if (tree.IsTopNode(node) || tree.IsRootNode(node)) {
        ShowError(window, QStringLiteral("You cannot delete a root key."));
        return;
    }
    KeyNode* parent = node->parent();
    if (!Confirm(window, QStringLiteral("Are you sure you want to delete this key?"),
                 QStringLiteral("Confirm Key Delete"))) {
        return;
    }
    // The whole label: a shortened one would name another key.
    const std::u16string name = platform::ui::ToU16String(node->text(0));
    const registry::RegistryStore& store = window.Store();
    registry::ScopedKey opened(store);
    Status status = registry::OpenLocation(store, tree.LocationOf(parent), opened);
    if (status == ERROR_SUCCESS) {
        status = store.DeleteKey(opened.Get(), name);
    }
    if (status != ERROR_SUCCESS) {
        ShowError(window, QStringLiteral("Error when deleting this key."));
        return;
    }
    // The selection goes where the tree control puts it: the next sibling, else the previous,
    // else the parent.
    const int index = parent->indexOfChild(node);
    KeyNode* next = parent->child(index + 1);
    if (next == nullptr) {
        next = index > 0 ? parent->child(index - 1) : parent;
    }
    tree.SelectNode(next);
    delete node;
    if (parent->childCount() == 0) {
        tree.SetHasChildren(parent, false);
    }
}

void DeleteFocusedValue(MainWindow& window) {
    ValueList& list = *window.Values();
    const std::optional<int> row = list.FocusedRow();
    if (!row) {
        return;
    }
    const registry::KeyLocation location = window.Tree()->LocationOf(window.Tree()->SelectedNode());
    const std::u16string name = list.RowName(*row);
    if (!Confirm(window, QStringLiteral("Are you sure you want to delete this value?"),
                 QStringLiteral("Confirm Value Delete"))) {
        return;
    }
    const registry::RegistryStore& store = window.Store();
    {
        registry::ScopedKey opened(store);
        Status status = registry::OpenLocation(store, location, opened);
        if (status == ERROR_SUCCESS) {
            status = store.DeleteValue(opened.Get(), name);
        }
        if (status != ERROR_SUCCESS) {
            ShowError(window, QStringLiteral("Error when deleting this value."));
        }
    }
    list.Fill(location);
}

}  // namespace

// From the tree: the whole tree is read again ("My Device" collapsed and expanded, which selects
// it); in either case the list is filled again for the selected key.
void RunRefresh(MainWindow& window) {
    KeyTree& tree = *window.Tree();
    if (tree.hasFocus()) {
        KeyNode* top = tree.TopNode();
        top->setExpanded(false);
        tree.Expand(top);
    }
    window.Values()->Fill(tree.LocationOf(tree.SelectedNode()));
}

// The key is made first and its node inserted after, so that a failure leaves no node behind
// and the list is filled for a key that exists. A key never expanded shows the new node as its
// only child until it is read again.
void RunNewKey(MainWindow& window) {
    KeyTree& tree = *window.Tree();
    KeyNode* parent = tree.SelectedNode();
    if (parent == nullptr || tree.IsTopNode(parent)) {
        return;
    }
    tree.setFocus(Qt::OtherFocusReason);
    const std::optional<std::u16string> name = CreateNewKey(window, tree.LocationOf(parent));
    if (!name) {
        return;
    }
    tree.SetHasChildren(parent, true);
    KeyNode* node = tree.InsertKeyNode(parent, ToQString(*name), false, registry::RootKey::None);
    tree.Expand(parent);
    tree.SelectNode(node);
    tree.StartLabelEdit(node);
}

void RunDelete(MainWindow& window) {
    if (window.Tree()->hasFocus()) {
        DeleteSelectedKey(window);
    } else if (window.Values()->hasFocus()) {
        DeleteFocusedValue(window);
    }
}

// Refusals (roots, names too long) are the label edit's.
void RunRename(MainWindow& window) {
    KeyTree& tree = *window.Tree();
    ValueList& list = *window.Values();
    if (tree.hasFocus()) {
        tree.StartLabelEdit(tree.SelectedNode());
    } else if (list.hasFocus()) {
        if (const std::optional<int> row = list.FocusedRow()) {
            list.StartLabelEdit(list.topLevelItem(*row));
        }
    }
}

void UpdateEditPopup(MainWindow& window) {
    platform::ui::MenuBar* bar = window.GetMenuBar();
    if (bar == nullptr) {
        return;
    }
    const KeyNode* selected = window.Tree()->SelectedNode();
    const bool onKey = selected != nullptr && !window.Tree()->IsTopNode(selected);
    for (std::uint32_t id : {kCmdNewKey, kCmdNewString, kCmdNewBinary, kCmdNewDword,
                             kCmdNewMultiString, kCmdNewExpandString}) {
        bar->SetItemEnabled(id, onKey);
    }
    bar->SetItemEnabled(kCmdPaste, onKey && ClipboardHoldsValueRecord(window));
}

}  // namespace zubrel::mainwindow
