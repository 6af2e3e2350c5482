// The main window's commands: each a free handler of the window, in the file of its group;
// command_table.cpp maps the numeric ids to them.
#pragma once

#include <QRect>
#include <cstdint>
#include <optional>
#include <string>

#include "registry/registry_store.h"

namespace zubrel::mainwindow {

class MainWindow;

using Command = void (*)(MainWindow&);

// The handler of a command id, or nullptr for an id that does nothing.
Command FindCommand(std::uint32_t id);

// view_commands.cpp: view mode, status bar, column headings.
void RunSwitchView(MainWindow& window);
void RunViewKeys(MainWindow& window);
void RunViewValues(MainWindow& window);
void RunViewBoth(MainWindow& window);
void RunToggleStatusBar(MainWindow& window);
void RunToggleColumnHeadings(MainWindow& window);
// The Switch View button's arrow: the view-mode popup, the current mode marked, opening upward
// clear of the button.
void ShowViewModePopup(MainWindow& window, QRect buttonScreenRect);

// edit_commands.cpp: commands that act on the selected key or the focused view.
void RunRefresh(MainWindow& window);
// A new empty subkey of the selected key, "New key" or the first free "New key #n", whose
// label edit starts at once.
void RunNewKey(MainWindow& window);
// The selected key with its subtree, or the focused value, after the confirmation.
void RunDelete(MainWindow& window);
// Starts the label edit of the selected key or of the focused value.
void RunRename(MainWindow& window);
// Before any popup of the window opens: New Key and the New value items are enabled on a key,
// and Paste when a value record can be pasted.
void UpdateEditPopup(MainWindow& window);

// clipboard_commands.cpp: the selected key's name as text; the focused value as a record and its
// text form (Cut deletes it then); the record pasted into the selected key.
void RunCopyKeyName(MainWindow& window);
void RunCut(MainWindow& window);
void RunCopy(MainWindow& window);
void RunPaste(MainWindow& window);
// Whether the clipboard holds data of the private format, as last seen: asks no other program.
bool ClipboardHoldsValueRecord(const MainWindow& window);

// value_commands.cpp: the value editors. A tap on a row opens the editor of the row's value
// (BinaryEditor when `forceBinary`); the list is filled again when it closes.
void OpenValueEditorForRow(MainWindow& window, int row, bool forceBinary);
void RunModifyBinaryData(MainWindow& window);
void RunNewStringValue(MainWindow& window);
void RunNewBinaryValue(MainWindow& window);
void RunNewDwordValue(MainWindow& window);
void RunNewMultiStringValue(MainWindow& window);
void RunNewExpandStringValue(MainWindow& window);
// The first free name of "New Value #1", "New Value #2", ... (the counter wraps at 65536), or
// none when every one of the 65,536 names is taken.
std::optional<std::u16string> ChooseNewValueName(const registry::RegistryStore& store,
                                                 platform::registry::KeyHandle key);

// tools_commands.cpp: the Tools menu's About, Import and Exit.
void RunAbout(MainWindow& window);
void RunImport(MainWindow& window);
void RunExit(MainWindow& window);

// favorites_command.cpp: the Favorites sheet; the favourite opened there is navigated to.
void RunFavorites(MainWindow& window);

// find_commands.cpp: the Find dialog, then the find bar (made once) and Find Next; Find Next
// from the current selection under the wait cursor, selecting the match or saying the search is
// finished; closing the find bar.
void RunFind(MainWindow& window);
void RunFindNext(MainWindow& window);
// F3: Find Next while the find bar is up, else the Find dialog.
void RunFindAgain(MainWindow& window);
void RunCloseFindBar(MainWindow& window);

// export_command.cpp: asks for the file and its flavour in the save dialog, writes the selected
// node's key with its subtree ("My Device": the four roots) and says how it went. Cancel writes
// and shows nothing; a file that cannot be written is reported and left as it was.
void RunExportCommand(MainWindow& window);

}  // namespace zubrel::mainwindow
