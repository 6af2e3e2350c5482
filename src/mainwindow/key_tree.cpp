// The key tree: lazy population, sorted siblings, navigation, selection handling and the
// tap-and-hold menu.
#include "mainwindow/key_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "mainwindow/label_order.h"
#include "platform/ui/image_strip.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/text_conversion.h"
#include "registry/root_key.h"
#include "registry/value_data.h"
#include "resources/command_ids.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::mainwindow {

namespace {

using platform::ERROR_SUCCESS;
using platform::ui::ToQString;
using registry::RootKey;

constexpr int kRootRole = Qt::UserRole;

// Siblings stand in alphabetical order without regard to case; names equal but for case
// (possible only on a registry made elsewhere) by their exact text.
bool LabelLess(const QString& a, const QString& b) {
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

// A key node: siblings sort by LabelLess also when a renamed node re-sorts its level. Its label,
// its icon (the tree's, shared by every key node) and its root are held in fields rather than
// as item data, so that a level of 100,000 keys is made and removed in a moment.
class KeyItem : public QTreeWidgetItem {
  public:
    KeyItem(QString label, const QIcon& icon, RootKey root)
        : m_label(std::move(label)), m_icon(icon), m_root(root) {}
    bool operator<(const QTreeWidgetItem& other) const override {
        return LabelLess(text(0), other.text(0));
    }
    QVariant data(int column, int role) const override {
        if (column == 0) {
            switch (role) {
                case Qt::DisplayRole:
                case Qt::EditRole:
                    return m_label;
                case Qt::DecorationRole:
                    return m_icon;
                case kRootRole:
                    return static_cast<int>(m_root);
                default:
                    break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override {
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            m_label = value.toString();
            emitDataChanged();
            return;
        }
        QTreeWidgetItem::setData(column, role, value);
    }

  private:
    QString m_label;
    QIcon m_icon;  // shares the tree's image
    RootKey m_root;
};

// A key's subkey count, or nullopt when it cannot be read.
std::optional<std::uint32_t> SubkeyCount(const registry::RegistryStore& store,
                                         platform::registry::KeyHandle key) {
    std::uint32_t count = 0;
    if (store.QueryKeyInfo(key, &count) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return count;
}

}  // namespace

KeyTree* KeyTree::Create(const registry::RegistryStore& store,
                         platform::ui::ShellWindow& mainWindow) {
    return new KeyTree(store, mainWindow);
}

KeyTree::KeyTree(const registry::RegistryStore& store, platform::ui::ShellWindow& owner)
    : TreeView(&owner), m_store(&store), m_owner(&owner) {
    setIconSize(QSize(resources::kImageSize, resources::kImageSize));

    const std::vector<QPixmap> images = platform::ui::SplitImageStrip(
        *resources::FindBitmap(resources::kTreeImagesId), resources::kImageSize);
    m_deviceIcon = QIcon(images.at(0));
    m_keyIcon.addPixmap(images.at(1), QIcon::Normal);
    m_keyIcon.addPixmap(images.at(2), QIcon::Selected);

    SetLabelEditEnabled(true);
    connect(this, &QTreeWidget::itemExpanded, this, &KeyTree::OnExpanding);
    connect(this, &QTreeWidget::itemCollapsed, this, &KeyTree::OnCollapsed);
}

void KeyTree::InsertTopNode() {
    auto* top = new KeyNode({ToQString(resources::LoadString(resources::kMyDeviceStringId, 100))});
    top->setIcon(0, m_deviceIcon);
    top->setData(0, kRootRole, static_cast<int>(RootKey::None));
    top->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    addTopLevelItem(top);
    Expand(top);
}

KeyNode* KeyTree::TopNode() const {
    return topLevelItem(0);
}

bool KeyTree::IsTopNode(const KeyNode* node) const {
    return node != nullptr && node->parent() == nullptr;
}

bool KeyTree::IsRootNode(const KeyNode* node) const {
    return node != nullptr && IsTopNode(node->parent());
}

void KeyTree::Expand(KeyNode* node) {
    if (node->isExpanded()) {
        Populate(node);
    } else {
        node->setExpanded(true);  // itemExpanded populates it
    }
}

KeyNode* KeyTree::MakeNode(QString label, bool hasChildren, RootKey root) {
    auto* node = new KeyItem(std::move(label), m_keyIcon, root);
    SetHasChildren(node, hasChildren);
    return node;
}

KeyNode* KeyTree::InsertKeyNode(KeyNode* parent, const QString& label, bool hasChildren,
                                RootKey root) {
    KeyNode* node = MakeNode(label, hasChildren, root);
    int position = 0;
    int end = parent->childCount();
    while (position < end) {
        const int middle = (position + end) / 2;
        if (LabelLess(label, parent->child(middle)->text(0))) {
            end = middle;
        } else {
            position = middle + 1;
        }
    }
    parent->insertChild(position, node);
    return node;
}

// Through the model's sort, which keeps the selection and the expanded nodes.
void KeyTree::SortChildren(KeyNode* parent) {
    parent->sortChildren(0, Qt::AscendingOrder);
}

void KeyTree::SetHasChildren(KeyNode* node, bool hasChildren) {
    node->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

bool KeyTree::HasChildren(const KeyNode* node) const {
    return node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

void KeyTree::Populate(KeyNode* node) {
    if (node->childCount() > 0) {
        return;
    }
    if (IsTopNode(node)) {
        PopulateRoots(node);
    } else {
        PopulateKey(node);
    }
}

void KeyTree::PopulateRoots(KeyNode* top) {
    for (RootKey root : registry::kRootKeys) {
        // A count that cannot be read leaves the button, so that expanding can try again.
        const std::optional<std::uint32_t> count =
            SubkeyCount(*m_store, registry::RootHandle(root));
        InsertKeyNode(top, ToQString(registry::RootName(root, registry::RootNameStyle::TreeLabel)),
                      count.value_or(1) > 0, root);
    }
}

void KeyTree::PopulateKey(KeyNode* node) {
    const registry::KeyLocation location = LocationOf(node);

    // The children go in as one sorted batch: the same order as inserting each at its sorted
    // place, without a view update per child.
    struct Child {
        QString label;
        bool hasChildren;
    };
    std::vector<Child> children;
    LabelOrder order;
    // The level is read from one state of the registry, which also spares each call a look for
    // changes made meanwhile by other processes.
    const platform::Status opened = m_store->RunSnapshot([&] {
        registry::ScopedKey key(*m_store);
        const platform::Status status = registry::OpenLocation(*m_store, location, key);
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // Room for any name the registry holds: a long one gets its node like any other.
        std::vector<char16_t> buffer(platform::registry::kEngineMaxNameUnits + 1);
        char16_t* const name = buffer.data();
        const auto capacity = static_cast<std::uint32_t>(buffer.size());
        for (std::uint32_t index = 0;; ++index) {
            std::uint32_t nameUnits = capacity;
            registry::ScopedKey subkey(*m_store);
            const platform::Status status =
                m_store->OpenSubkeyAt(key.Get(), index, name, &nameUnits, subkey.Out());
            // Whether the subkey has a subkey of its own; its values are not needed for that. A
            // subkey that is listed but cannot be opened keeps the button, so that expanding can
            // try again.
            bool hasChildren = true;
            if (status == ERROR_SUCCESS) {
                char16_t firstName[1];
                std::uint32_t firstUnits = 0;  // no room: only whether there is one
                hasChildren = m_store->EnumSubkey(subkey.Get(), 0, firstName, &firstUnits) !=
                              platform::ERROR_NO_MORE_ITEMS;
            } else {
                nameUnits = capacity;
                if (status == platform::ERROR_NO_MORE_ITEMS ||
                    m_store->EnumSubkey(key.Get(), index, name, &nameUnits) != ERROR_SUCCESS) {
                    break;
                }
            }
            const std::u16string_view subkeyName(name, nameUnits);
            children.push_back({ToQString(subkeyName), hasChildren});
            order.Add(children.back().label);
        }
        return ERROR_SUCCESS;
    });
    if (opened != ERROR_SUCCESS) {
        platform::ui::ShowMessageBox(this, QStringLiteral("error while opening the key"),
                                     QStringLiteral("error"), platform::ui::MessageBoxButtons::Ok,
                                     platform::ui::MessageBoxIcon::None);
        return;
    }
    // The children are put in display order in a loop of their own: reading them out of the
    // order they lie in memory is what costs, and a loop that only moves them lets those reads
    // overlap. The nodes are then made one after the other, each label moved in untouched.
    std::vector<Child> shown;
    shown.reserve(children.size());
    for (const std::uint32_t child : order.Sorted()) {
        shown.push_back(std::move(children[child]));
    }
    QList<KeyNode*> nodes;
    nodes.reserve(static_cast<qsizetype>(shown.size()));
    for (Child& child : shown) {
        nodes.push_back(MakeNode(std::move(child.label), child.hasChildren, RootKey::None));
    }
    node->addChildren(nodes);
}

KeyNode* KeyTree::SelectedNode() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

void KeyTree::SelectNode(KeyNode* node) {
    setCurrentItem(node);
}

// NOTE: the full label is used, also beyond 255 characters: a cut label would name another key.
registry::KeyLocation KeyTree::LocationOf(const KeyNode* node) const {
    if (node == nullptr || IsTopNode(node)) {
        return {};
    }
    if (IsRootNode(node)) {
        return {static_cast<RootKey>(node->data(0, kRootRole).toInt()), u""};
    }
    registry::KeyLocation location = LocationOf(node->parent());
    location.subpath += u'\\';
    location.subpath += platform::ui::ToU16String(node->text(0));
    return location;
}

KeyNode* KeyTree::Navigate(RootKey root, std::u16string_view subpath) {
    KeyNode* top = TopNode();
    Expand(top);
    KeyNode* target = top;
    if (root != RootKey::None) {
        target = nullptr;
        for (int i = 0; i < top->childCount(); ++i) {
            if (static_cast<RootKey>(top->child(i)->data(0, kRootRole).toInt()) == root) {
                target = top->child(i);
                break;
            }
        }
        if (target != nullptr) {
            Expand(target);
        }
        for (std::u16string_view component : registry::SplitComponents(subpath)) {
            if (target == nullptr) {
                break;
            }
            const QString label = ToQString(component);
            KeyNode* match = nullptr;
            for (int i = 0; i < target->childCount(); ++i) {
                if (target->child(i)->text(0) == label) {
                    match = target->child(i);
                    break;
                }
            }
            target = match;
            if (target != nullptr) {
                Expand(target);
            }
        }
    }
    if (target == nullptr) {
        setCurrentItem(nullptr);
        clearSelection();
        return nullptr;
    }
    SelectNode(target);
    ScrollToSelectedNode();
    return target;
}

KeyNode* KeyTree::NavigateToFullKeyPath(std::u16string_view text) {
    const registry::ParsedKeyPath parsed = registry::ParseFullKeyPath(text);
    std::u16string subpath;
    for (const std::u16string& component : parsed.components) {
        subpath += u'\\';
        subpath += component;
    }
    return Navigate(parsed.root, subpath);
}

void KeyTree::ScrollToSelectedNode() {
    if (KeyNode* node = SelectedNode()) {
        // Not scrollToItem: it bypasses the sideways scrolling of the tree view.
        scrollTo(indexFromItem(node), QAbstractItemView::EnsureVisible);
    }
}

void KeyTree::OnExpanding(KeyNode* node) {
    Populate(node);
}

void KeyTree::OnCollapsed(KeyNode* node) {
    // A collapse that hides the selected node moves the selection to the collapsed node.
    for (const KeyNode* above = SelectedNode(); above != nullptr; above = above->parent()) {
        if (above->parent() == node) {
            SelectNode(node);
            break;
        }
    }
    const QList<KeyNode*> children = node->takeChildren();
    qDeleteAll(children);
}

void KeyTree::OnContextMenu(QPoint screenPoint) {
    ShowMenu(itemAt(viewport()->mapFromGlobal(screenPoint)), screenPoint, false);
}

void KeyTree::OnMenuKey(KeyNode* node, QPoint screenPoint) {
    ShowMenu(node, screenPoint, true);
}

void KeyTree::ShowMenu(KeyNode* node, QPoint screenPoint, bool byKey) {
    setFocus(Qt::PopupFocusReason);
    platform::ui::TrackOptions options;
    options.firstItemActive = byKey;
    const platform::ui::MenuResource& menus = *resources::FindMenu(resources::kContextMenuId);
    if (node == nullptr) {
        platform::ui::Menu menu(menus.popups[resources::kEmptySpaceMenuIndex]);
        menu.Track(screenPoint, m_owner, options);
        return;
    }
    SelectNode(node);
    platform::ui::Menu menu(menus.popups[resources::kTreeMenuIndex]);
    const bool keyNode = !IsTopNode(node) && !IsRootNode(node);
    menu.SetItemEnabled(resources::kCmdDelete, keyNode);
    menu.SetItemEnabled(resources::kCmdRename, keyNode);
    menu.SetItemEnabled(resources::kCmdCopyKeyName, !IsTopNode(node));
    menu.Track(screenPoint, m_owner, options);
}

}  // namespace zubrel::mainwindow
