// The main window: creation, layout, the view commands, the Switch View popup and the exit.
#include "mainwindow/main_window.h"

#include <QResizeEvent>
#include <array>
#include <utility>

#include "dialogs/about_dialog.h"
#include "dialogs/import_confirmation.h"
#include "mainwindow/export_command.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/layout.h"
#include "mainwindow/settings.h"
#include "mainwindow/status_bar.h"
#include "mainwindow/value_list.h"
#include "platform/clipboard/clipboard.h"
#include "platform/instance/instance.h"
#include "platform/launcher/launcher.h"
#include "platform/ui/image_strip.h"
#include "platform/ui/menu.h"
#include "platform/ui/menu_bar.h"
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
    const std::u16string text = LoadString(id, kStringCapacity);
    return QString::fromStdU16String(text);
}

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

void PlaceIfSet(QWidget* widget, const std::optional<QRect>& rect) {
    if (widget != nullptr && rect) {
        widget->setGeometry(rect->x(), rect->y(), std::max(0, rect->width()),
                            std::max(0, rect->height()));
    }
}

}  // namespace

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

    m_clipboardFormat = platform::clipboard::RegisterFormat(kClipboardFormatName);
    CreateMenuBar();

    m_statusBar = new StatusBar(this);
    m_statusBar->hide();

    m_tree = KeyTree::Create(store, *this);
    m_values = ValueList::Create(store, *this);
    m_tree->SetFollowers(m_values, m_statusBar);
    m_values->SetColumnHeadingsShown(false);

    m_tree->InsertTopNode();

    m_viewFlags = kDefaultViewFlags;
    m_searchFlags = 0;
    const Settings settings = ReadSettings(store);
    m_viewFlags = settings.view;
    m_searchFlags = settings.findFlags;
    m_findText = settings.findString;
    if (settings.lastKey) {
        m_tree->NavigateToFullKeyPath(*settings.lastKey);
    } else {
        m_tree->SelectNode(m_tree->TopNode());
    }

    m_tree->setVisible(ShowsTree(m_viewFlags));
    m_values->setVisible(ShowsList(m_viewFlags));
    if (m_viewFlags & kStatusBarShown) {
        SetMenuTick(kCmdStatusBar, true);
        m_statusBar->show();
    }
    if (m_viewFlags & kColumnHeadingsShown) {
        SetMenuTick(kCmdColumnHeadings, true);
        m_values->SetColumnHeadingsShown(true);
    }
    // In values-only mode the focus goes to the list that is shown, not to the hidden tree.
    const ViewFlags mode = ViewMode(m_viewFlags);
    if (mode == kKeysAndValues || mode == kValuesOnly) {
        m_values->setFocus(Qt::OtherFocusReason);
    } else {
        m_tree->setFocus(Qt::OtherFocusReason);
    }
}

MainWindow::~MainWindow() = default;

QString MainWindow::ClassName() {
    return LoadQString(kClassNameStringId);
}

QString MainWindow::Title() {
    return LoadQString(kTitleStringId);
}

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

void MainWindow::SetFindBar(QWidget* findBar) {
    m_findBar = findBar;
    LayOut();
}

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

MainWindow::CommandHandler MainWindow::FindCommand(std::uint32_t id) {
    static constexpr std::array<std::pair<std::uint32_t, CommandHandler>, 11> kCommands = {{
        {kCmdSwitchView, &MainWindow::OnSwitchView},
        {kCmdViewKeys, &MainWindow::OnViewKeys},
        {kCmdViewValues, &MainWindow::OnViewValues},
        {kCmdViewBoth, &MainWindow::OnViewBoth},
        {kCmdStatusBar, &MainWindow::OnToggleStatusBar},
        {kCmdColumnHeadings, &MainWindow::OnToggleColumnHeadings},
        {kCmdRefresh, &MainWindow::OnRefresh},
        {kCmdExit, &MainWindow::OnExit},
        {kCmdAbout, &MainWindow::OnAbout},
        {kCmdImport, &MainWindow::OnImport},
        {kCmdExport, &MainWindow::OnExport},
    }};
    for (const auto& [command, handler] : kCommands) {
        if (command == id) {
            return handler;
        }
    }
    return nullptr;
}

void MainWindow::OnCommand(std::uint32_t id) {
    if (CommandHandler handler = FindCommand(id)) {
        (this->*handler)();
    }
}

// FIXME: "Paste" stays grayed until the paste command exists; it will look for
// m_clipboardFormat on the clipboard.
void MainWindow::OnInitMenuPopup(platform::ui::Menu&) {
    platform::ui::MenuBar* bar = GetMenuBar();
    if (bar == nullptr) {
        return;
    }
    const bool onKey = !m_tree->IsTopNode(m_tree->SelectedNode());
    for (std::uint32_t id : {kCmdNewKey, kCmdNewString, kCmdNewBinary, kCmdNewDword,
                             kCmdNewMultiString, kCmdNewExpandString}) {
        bar->SetItemEnabled(id, onKey);
    }
    bar->SetItemEnabled(kCmdPaste, false);
}

void MainWindow::OnHelp() {
    platform::launcher::ShowHelpTopic(QStringLiteral("MAIN_CONTENTS"));
}

void MainWindow::OnMessage(std::uint32_t message) {
    if (message == platform::instance::kCloseMessage) {
        CloseWindow();
    }
}

void MainWindow::OnClose() {
    SetMenuBar(nullptr);
    Settings settings;
    settings.view = m_viewFlags;
    settings.findFlags = m_searchFlags;
    settings.findString = m_findText;
    WriteSettings(*m_store, settings);
}

void MainWindow::OnSwitchViewArrow(std::uint32_t buttonId, QRect buttonScreenRect) {
    if (buttonId != kCmdSwitchView) {
        return;
    }
    platform::ui::Menu popup(FindMenu(kContextMenuId)->popups[kViewModeMenuIndex]);
    popup.CheckRadioItem(kCmdViewKeys, kCmdViewBoth, kCmdViewKeys + ViewMode(m_viewFlags));
    platform::ui::TrackOptions options;
    options.exclude = buttonScreenRect;
    popup.Track(buttonScreenRect.bottomLeft(), this, options);
}

void MainWindow::SetViewMode(ViewFlags mode) {
    m_viewFlags = WithViewMode(m_viewFlags, mode);
    ApplyViewMode();
}

void MainWindow::ApplyViewMode() {
    m_tree->setVisible(ShowsTree(m_viewFlags));
    m_values->setVisible(ShowsList(m_viewFlags));
    LayOut();
}

void MainWindow::SetMenuTick(std::uint32_t id, bool ticked) {
    if (platform::ui::MenuBar* bar = GetMenuBar()) {
        bar->SetItemChecked(id, ticked);
    }
}

void MainWindow::OnSwitchView() {
    const ViewFlags next = ViewMode(m_viewFlags) + 1;
    SetViewMode(next == kNeitherView ? kKeysOnly : next);
}

void MainWindow::OnViewKeys() {
    SetViewMode(kKeysOnly);
}

void MainWindow::OnViewValues() {
    SetViewMode(kValuesOnly);
}

void MainWindow::OnViewBoth() {
    SetViewMode(kKeysAndValues);
}

void MainWindow::OnToggleStatusBar() {
    m_viewFlags ^= kStatusBarShown;
    const bool shown = (m_viewFlags & kStatusBarShown) != 0;
    m_statusBar->setVisible(shown);
    SetMenuTick(kCmdStatusBar, shown);
    LayOut();
}

void MainWindow::OnToggleColumnHeadings() {
    m_viewFlags ^= kColumnHeadingsShown;
    const bool shown = (m_viewFlags & kColumnHeadingsShown) != 0;
    m_values->SetColumnHeadingsShown(shown);
    SetMenuTick(kCmdColumnHeadings, shown);
}

void MainWindow::OnRefresh() {
    if (m_tree->hasFocus()) {
        KeyNode* top = m_tree->TopNode();
        top->setExpanded(false);
        m_tree->Expand(top);
    }
    m_values->Fill(m_tree->LocationOf(m_tree->SelectedNode()));
}

void MainWindow::OnExit() {
    CloseWindow();
}

void MainWindow::OnAbout() {
    dialogs::AboutDialog::Run(this);
}

void MainWindow::OnImport() {
    dialogs::ChooseFileToImport(this);
}

void MainWindow::OnExport() {
    RunExportCommand(*this);
}

}  // namespace zubrel::mainwindow
