// The main window's commands: each a free handler of the window, in the file of its group;
// command_table.cpp maps the numeric ids to them.
#pragma once

#include <QRect>
#include <cstdint>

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

// edit_commands.cpp: commands that act on the focused view.
void RunRefresh(MainWindow& window);

// tools_commands.cpp: the Tools menu's About, Import and Exit.
void RunAbout(MainWindow& window);
void RunImport(MainWindow& window);
void RunExit(MainWindow& window);

// find_commands.cpp: the Find dialog, then the find bar (made once) and Find Next; Find Next
// from the current selection under the wait cursor, selecting the match or saying the search is
// finished; closing the find bar.
void RunFind(MainWindow& window);
void RunFindNext(MainWindow& window);
void RunCloseFindBar(MainWindow& window);

// export_command.cpp: asks for the file and its flavour in the save dialog, writes the selected
// node's key with its subtree ("My Device": the four roots) and says how it went. Cancel writes
// and shows nothing; a file that cannot be written is reported and left as it was.
void RunExportCommand(MainWindow& window);

}  // namespace zubrel::mainwindow
