// The main window: creation, layout, dispatch and the exit.
#include "mainwindow/main_window.h"

#include <QResizeEvent>
#include <utility>

#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/label_edit.h"
#include "mainwindow/layout.h"
#include "mainwindow/settings.h"
#include "mainwindow/value_list.h"
#include "platform/clipboard/clipboard.h"
#include "platform/instance/instance.h"
#include "platform/launcher/launcher.h"
#include "platform/ui/image_strip.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/status_bar.h"
#include "platform/ui/text_conversion.h"
#include "platform/ui/theme.h"
#include "resources/command_ids.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::mainwindow {

namespace {

using namespace resources;

// Strings are loaded into 100-character buffers.
constexpr std::size_t kStringCapacity = 100;

QString LoadQString(std::uint32_t id) {
    return platform::ui::ToQString(LoadString(id, kStringCapacity));
}

// The command number also serves as the button's id, which is what OnSwitchViewArrow compares when
// an arrow is clicked.
platform::ui::MenuBarButtonResource ImageButton(platform::ui::MenuBarButtonKind kind,
                                                std::uint32_t command, int image,
                                                std::u16string tooltip) {
    platform::ui::MenuBarButtonResource button;
    button.kind = kind;
    button.id = command;
    button.imageIndex = image;
    button.tooltip = std::move(tooltip);
    return button;
}

// A missing widget or an unset rectangle leaves things where they are. Negative sizes become 0: in
// a client area 10 rows high, the find bar's 29 rows put the bottom at -19, and with no status bar
// a single view would get a height of -18.
void PlaceIfSet(QWidget* widget, const std::optional<QRect>& rect) {
    if (widget != nullptr && rect) {
        widget->setGeometry(rect->x(), rect->y(), std::max(0, rect->width()),
                            std::max(0, rect->height()));
    }
}

}  // namespace

// Only the address of `store` is kept, so the store must outlive the window.
MainWindow::MainWindow(const registry::RegistryStore& store, QWidget* parent)
    : ShellWindow(parent), m_store(&store) {
    setWindowTitle(Title());
    const IconResource* icon = FindIcon(kProgramIconId);
    QIcon windowIcon(platform::ui::BitmapPixmap({icon->id, icon->large}));
    windowIcon.addPixmap(platform::ui::BitmapPixmap({icon->id, icon->small}));
    setWindowIcon(windowIcon);
    QPalette background = palette();
    background.setColor(QPalette::Window, platform::ui::WindowBackgroundColor());
    setPalette(background);
    SetAccelerators(FindAccelerators(kMainAcceleratorsId));

    // The watch takes the format's number, so the format is registered first.
    m_clipboardFormat = platform::clipboard::RegisterFormat(kClipboardFormatName);
    m_clipboardWatch = new platform::clipboard::FormatWatch(m_clipboardFormat, this);
    CreateMenuBar();

    // The status bar must exist before a key is selected below, because OnKeySelected writes the
    // path into it. It stays hidden until ShowParts has the stored flags to go by.
    m_statusBar = new platform::ui::StatusBar(this);
    m_statusBar->hide();
    CreateViews();
    // The top node goes in before the settings are applied: it is what gets selected when no
    // "LastKey" is stored.
    m_tree->InsertTopNode();

    m_viewFlags = kDefaultViewFlags;
    m_searchFlags = 0;
    const Settings settings = ReadSettings(store);
    m_viewFlags = settings.view;
    m_searchFlags = settings.findFlags;
    m_findText = settings.findString;
    // Either branch selects through the tree, whose selectedItemChanged signal leads to
    // OnKeySelected; that fills the value list and the status bar, so neither is filled here.
    if (settings.lastKey) {
        m_tree->NavigateToFullKeyPath(*settings.lastKey);
    } else {
        m_tree->SelectNode(m_tree->TopNode());
    }

    // This sets visibility and ticks only; the rectangles are set by LayOut, which resizeEvent
    // calls.
    ShowParts();
    // In values-only mode the focus goes to the list that is shown, not to the hidden tree.
    const ViewFlags mode = ViewMode(m_viewFlags);
    if (mode == kKeysAndValues || mode == kValuesOnly) {
        m_values->setFocus(Qt::OtherFocusReason);
    } else {
        m_tree->setFocus(Qt::OtherFocusReason);
    }
}

// Defaulted here and not in the header, where LabelEdits is only declared: the unique_ptr needs
// the whole type to delete it.
MainWindow::~MainWindow() = default;

QString MainWindow::ClassName() {
    return LoadQString(kClassNameStringId);
}

QString MainWindow::Title() {
    return LoadQString(kTitleStringId);
}

// The menu bar and menu resources are dereferenced unchecked, so both must be present. The image
// numbers 0 and 1 index the bitmap strip passed to the bar.
void MainWindow::CreateMenuBar() {
    auto* bar = new platform::ui::MenuBar(*FindMenuBar(kMainMenuBarId), *FindMenu(kMainMenuId),
                                          FindBitmap(kMenuBarImagesId));
    bar->AppendButton(
        ImageButton(platform::ui::MenuBarButtonKind::ImagePush, kCmdFavorites, 0, u"Favorites"));
    bar->AppendButton(ImageButton(platform::ui::MenuBarButtonKind::ImageDropDown, kCmdSwitchView, 1,
                                  u"Switch View"));
    connect(bar, &platform::ui::MenuBar::dropDownArrowClicked, this,
            &MainWindow::OnSwitchViewArrow);
    SetMenuBar(bar);
}

// The views report their events here; the window hands them on.
void MainWindow::CreateViews() {
    // Both views are made before any signal is connected, and all connections stand before the
    // constructor makes its first selection, which relies on them.
    m_tree = KeyTree::Create(*m_store, *this);
    m_values = ValueList::Create(*m_store, *this);
    m_tree->setAccessibleName(QStringLiteral("Keys"));
    m_values->setAccessibleName(QStringLiteral("Values"));
    m_values->SetColumnHeadingsShown(false);
    connect(m_tree, &KeyTree::selectedItemChanged, this, &MainWindow::OnKeySelected);
    connect(m_tree, &KeyTree::heldAt, m_tree, &KeyTree::OnContextMenu);
    connect(m_values, &ValueList::heldAt, m_values, &ValueList::OnContextMenu);
    connect(m_tree, &KeyTree::menuKeyPressed, m_tree, &KeyTree::OnMenuKey);
    connect(m_values, &ValueList::menuKeyPressed, m_values, &ValueList::OnMenuKey);

    // One object serves all four edit signals, because the begin handlers leave the old name and
    // the editing flag in it for the end handlers.
    m_labelEdits = std::make_unique<LabelEdits>(*this);
    LabelEdits* edits = m_labelEdits.get();
    connect(m_tree, &KeyTree::labelEditBegun, this,
            [edits](QTreeWidgetItem* node) { edits->OnKeyEditBegun(node); });
    connect(m_tree, &KeyTree::labelEditEnded, this,
            [edits](QTreeWidgetItem* node, const QString& label, bool accepted) {
                edits->OnKeyEditEnded(node, label, accepted);
            });
    connect(m_values, &ValueList::labelEditBegun, this,
            [edits](QTreeWidgetItem* row) { edits->OnValueEditBegun(row); });
    connect(m_values, &ValueList::labelEditEnded, this,
            [edits](QTreeWidgetItem* row, const QString& label, bool accepted) {
                edits->OnValueEditEnded(row, label, accepted);
            });
    // Queued, so the value editor opens from the event loop after the list has finished handling
    // the tap, not from inside its signal.
    connect(
        m_values, &ValueList::rowTapped, this,
        [this](int row) { OpenValueEditorForRow(*this, row, false); }, Qt::QueuedConnection);
}

// Brings visibility, headings and menu ticks in line with `m_viewFlags` but moves nothing; a
// caller that changes the flags must lay out afterwards, as SetFlags does.
void MainWindow::ShowParts() {
    m_tree->setVisible(ShowsTree(m_viewFlags));
    m_values->setVisible(ShowsList(m_viewFlags));
    const bool statusBar = (m_viewFlags & kStatusBarShown) != 0;
    m_statusBar->setVisible(statusBar);
    SetMenuTick(kCmdStatusBar, statusBar);
    const bool headings = (m_viewFlags & kColumnHeadingsShown) != 0;
    m_values->SetColumnHeadingsShown(headings);
    SetMenuTick(kCmdColumnHeadings, headings);
}

// The flags are stored first because ShowParts and LayOut both read them from the member.
void MainWindow::SetFlags(ViewFlags flags) {
    m_viewFlags = flags;
    ShowParts();
    LayOut();
}

// Null takes the bar out of the layout and gives its rows back to the views. If the bar is
// destroyed instead, the QPointer turns null by itself, but the views grow only at the next
// LayOut.
void MainWindow::SetFindBar(QWidget* findBar) {
    m_findBar = findBar;
    LayOut();
}

// Scrolling comes after the new rectangles are set, since a view that has shrunk may no longer
// show its selected node or focused row. The views are used without a null check, so CreateViews
// must have run.
void MainWindow::LayOut() {
    const MainLayout layout = ComputeLayout(rect(), m_viewFlags, m_findBar != nullptr);
    PlaceIfSet(m_findBar, layout.findBar);
    PlaceIfSet(m_statusBar, layout.statusBar);
    PlaceIfSet(m_tree, layout.tree);
    PlaceIfSet(m_values, layout.list);
    m_tree->ScrollToSelectedNode();
    m_values->ScrollToFocusedRow();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    ShellWindow::resizeEvent(event);
    LayOut();
}

void MainWindow::ShowLocation(const registry::KeyLocation& location) {
    m_statusBar->SetText(platform::ui::ToQString(registry::FormatShortKeyPath(location)));
}

// "LastKey" is written on each change of selection rather than at exit, which is why OnClose has
// no need to save it.
void MainWindow::OnKeySelected(KeyNode* node) {
    const registry::KeyLocation location = m_tree->LocationOf(node);
    ShowLocation(location);
    m_values->Fill(location);
    WriteLastKey(*m_store, registry::FormatFullKeyPath(location));
}

// An id without a handler is ignored.
void MainWindow::OnCommand(std::uint32_t id) {
    if (Command handler = FindCommand(id)) {
        handler(*this);
    }
}

// The menu passed in is not looked at: the Edit popup's items are updated whichever popup is about
// to open.
void MainWindow::OnInitMenuPopup(platform::ui::Menu&) {
    UpdateEditPopup(*this);
}

void MainWindow::OnHelp() {
    platform::launcher::ShowHelpTopic(QStringLiteral("MAIN_CONTENTS"));
}

// The close message takes the same way out as the Exit command, through CloseWindow; other
// messages are ignored.
void MainWindow::OnMessage(std::uint32_t message) {
    if (message == platform::instance::kCloseMessage) {
        CloseWindow();
    }
}

// `lastKey` stays unset in these settings, and WriteSettings does not touch that value, so the
// path stored by the last selection or rename remains.
void MainWindow::OnClose() {
    SetMenuBar(nullptr);
    Settings settings;
    settings.view = m_viewFlags;
    settings.findFlags = m_searchFlags;
    settings.findString = m_findText;
    WriteSettings(*m_store, settings);
}

void MainWindow::OnSwitchViewArrow(std::uint32_t buttonId, QRect buttonScreenRect) {
    if (buttonId == kCmdSwitchView) {
        ShowViewModePopup(*this, buttonScreenRect);
    }
}

// There is no bar once OnClose has removed it, so a tick set after that is dropped.
void MainWindow::SetMenuTick(std::uint32_t id, bool ticked) {
    if (platform::ui::MenuBar* bar = GetMenuBar()) {
        bar->SetItemChecked(id, ticked);
    }
}

}  // namespace zubrel::mainwindow
