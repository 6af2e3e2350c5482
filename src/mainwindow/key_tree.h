// KeyTree: "My Device" over the four root keys and their subkeys, read lazily one level per
// expansion; the selected node is the program's current key.
#pragma once

#include <QIcon>
#include <QPoint>
#include <string_view>

#include "platform/ui/tree_view.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"

namespace zubrel::platform::ui {
class ShellWindow;
}

namespace zubrel::mainwindow {

using KeyNode = QTreeWidgetItem;

class KeyTree : public platform::ui::TreeView {
    Q_OBJECT

  public:
    // A child of `owner`, which receives the commands of the tap-and-hold menus and owns its
    // message boxes.
    KeyTree(const registry::RegistryStore& store, platform::ui::ShellWindow& owner);
    static KeyTree* Create(const registry::RegistryStore& store,
                           platform::ui::ShellWindow& mainWindow);

    // Inserts "My Device" and expands it, which inserts the four root nodes.
    void InsertTopNode();
    KeyNode* TopNode() const;
    bool IsTopNode(const KeyNode* node) const;
    bool IsRootNode(const KeyNode* node) const;

    // Populates the node when it has no child node yet, then shows it expanded.
    void Expand(KeyNode* node);
    // Inserted at its sorted place among the parent's children.
    KeyNode* InsertKeyNode(KeyNode* parent, const QString& label, bool hasChildren,
                           registry::RootKey root);
    // Puts the parent's children (that level only) in sorted order again, after a rename.
    void SortChildren(KeyNode* parent);
    void SetHasChildren(KeyNode* node, bool hasChildren);
    bool HasChildren(const KeyNode* node) const;

    KeyNode* SelectedNode() const;
    void SelectNode(KeyNode* node);
    // (None, "") for no node and for "My Device".
    registry::KeyLocation LocationOf(const KeyNode* node) const;

    // Selects the node of the key, expanding every level on the way, and returns it; nullptr,
    // and no node selected, when the key is not in the registry.
    KeyNode* Navigate(registry::RootKey root, std::u16string_view subpath);
    KeyNode* NavigateToFullKeyPath(std::u16string_view text);

    void ScrollToSelectedNode();

    // A tap-and-hold at a point of the screen: TV1 over a node (selected first), LV2 elsewhere.
    void OnContextMenu(QPoint screenPoint);
    // The Menu key or Shift+F10: the same menu for the current node, its first item marked.
    void OnMenuKey(KeyNode* node, QPoint screenPoint);

  private:
    void ShowMenu(KeyNode* node, QPoint screenPoint, bool byKey);
    void Populate(KeyNode* node);
    void PopulateRoots(KeyNode* top);
    void PopulateKey(KeyNode* node);
    KeyNode* MakeNode(QString label, bool hasChildren, registry::RootKey root);
    void OnExpanding(KeyNode* node);
    void OnCollapsed(KeyNode* node);

    const registry::RegistryStore* m_store;
    platform::ui::ShellWindow* m_owner;
    QIcon m_deviceIcon;
    QIcon m_keyIcon;  // closed folder, open folder while selected
};

}  // namespace zubrel::mainwindow
