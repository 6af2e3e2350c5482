// MainWindow: the program's one top-level window. It owns the menu bar, the status bar, the key
// tree and the value list, holds the program's shared state, loads the settings when it is made
// and saves them when it closes.
#pragma once

#include <QPointer>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "mainwindow/view_flags.h"
#include "platform/ui/shell_window.h"
#include "registry/key_location.h"
#include "registry/registry_store.h"

class QTreeWidgetItem;

namespace zubrel::platform::ui {
class StatusBar;
}
namespace zubrel::platform::clipboard {
class FormatWatch;
}

namespace zubrel::mainwindow {

class KeyTree;
class LabelEdits;
class ValueList;
using KeyNode = QTreeWidgetItem;

class MainWindow : public platform::ui::ShellWindow {
    Q_OBJECT

  public:
    // The creation sequence: menu bar, status bar, tree and list, "My Device", the settings and
    // "LastKey", the views as ViewFlags says.
    explicit MainWindow(const registry::RegistryStore& store, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The private clipboard format that carries a copied value between programs.
    static constexpr std::u16string_view kClipboardFormatName = u"Zubrel Registry Value";

    // String resources 3 and 1: how a second start finds this window.
    static QString ClassName();
    static QString Title();

    const registry::RegistryStore& Store() const { return *m_store; }
    KeyTree* Tree() const { return m_tree; }
    ValueList* Values() const { return m_values; }
    platform::ui::StatusBar* Status() const { return m_statusBar; }
    std::uint32_t ClipboardFormat() const { return m_clipboardFormat; }
    // Follows whether the private format is on the clipboard.
    const platform::clipboard::FormatWatch* ClipboardWatch() const { return m_clipboardWatch; }

    ViewFlags Flags() const { return m_viewFlags; }
    // Shows the views, the status bar and the column headings as the flags say, ticks the View
    // popup's items and lays the window out again.
    void SetFlags(ViewFlags flags);
    std::uint32_t SearchFlags() const { return m_searchFlags; }
    void SetSearchFlags(std::uint32_t flags) { m_searchFlags = flags; }
    const std::optional<std::u16string>& FindText() const { return m_findText; }
    void SetFindText(std::optional<std::u16string> text) { m_findText = std::move(text); }

    // The find bar, placed by the layout at the bottom while it exists.
    QWidget* FindBar() const { return m_findBar; }
    void SetFindBar(QWidget* findBar);

    // Places the find bar, the status bar and the views for the current ViewFlags.
    void LayOut();

    // The ShortKeyPath in the status bar, shown or not; "\" for "My Device".
    void ShowLocation(const registry::KeyLocation& location);

    void OnCommand(std::uint32_t id) override;
    void OnInitMenuPopup(platform::ui::Menu& menu) override;
    void OnHelp() override;
    void OnMessage(std::uint32_t message) override;
    // The exit sequence: the menu bar goes, the settings are saved.
    void OnClose() override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void CreateMenuBar();
    void CreateViews();
    void ShowParts();
    void OnSwitchViewArrow(std::uint32_t buttonId, QRect buttonScreenRect);
    void SetMenuTick(std::uint32_t id, bool ticked);
    // The tree's current key changed: status bar, value list and "LastKey" follow it.
    void OnKeySelected(KeyNode* node);

    const registry::RegistryStore* m_store;
    KeyTree* m_tree = nullptr;
    ValueList* m_values = nullptr;
    platform::ui::StatusBar* m_statusBar = nullptr;
    QPointer<QWidget> m_findBar;
    ViewFlags m_viewFlags = kDefaultViewFlags;
    std::uint32_t m_searchFlags = 0;
    std::optional<std::u16string> m_findText;
    std::uint32_t m_clipboardFormat = 0;
    platform::clipboard::FormatWatch* m_clipboardWatch = nullptr;
    std::unique_ptr<LabelEdits> m_labelEdits;
};

}  // namespace zubrel::mainwindow
