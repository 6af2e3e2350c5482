// The main window's command table: one row per command id. An id without a row does nothing.
#include <array>

#include "mainwindow/commands.h"
#include "resources/command_ids.h"

namespace zubrel::mainwindow {

namespace {

using namespace resources;

// Ties numeric command ids to the free functions that carry them out, so that a caller holding an
// id looks up a handler with FindCommand and then calls it with the window.
struct CommandRow {
    std::uint32_t id;
    Command handler;
};

// The array takes its length from its rows, so a new command needs just a row here and no count to
// update. The rows may stand in any order as long as no id appears twice.
constexpr std::array kCommands{
    CommandRow{kCmdSwitchView, RunSwitchView},
    CommandRow{kCmdViewKeys, RunViewKeys},
    CommandRow{kCmdViewValues, RunViewValues},
    CommandRow{kCmdViewBoth, RunViewBoth},
    CommandRow{kCmdStatusBar, RunToggleStatusBar},
    CommandRow{kCmdColumnHeadings, RunToggleColumnHeadings},
    CommandRow{kCmdRefresh, RunRefresh},
    CommandRow{kCmdNewKey, RunNewKey},
    CommandRow{kCmdDelete, RunDelete},
    CommandRow{kCmdRename, RunRename},
    CommandRow{kCmdExport, RunExportCommand},
    CommandRow{kCmdCopyKeyName, RunCopyKeyName},
    CommandRow{kCmdCut, RunCut},
    CommandRow{kCmdCopy, RunCopy},
    CommandRow{kCmdPaste, RunPaste},
    CommandRow{kCmdNewString, RunNewStringValue},
    CommandRow{kCmdNewBinary, RunNewBinaryValue},
    CommandRow{kCmdNewDword, RunNewDwordValue},
    CommandRow{kCmdNewMultiString, RunNewMultiStringValue},
    CommandRow{kCmdNewExpandString, RunNewExpandStringValue},
    CommandRow{kCmdModifyBinary, RunModifyBinaryData},
    CommandRow{kCmdFind, RunFind},
    CommandRow{kCmdFindNext, RunFindNext},
    CommandRow{kCmdFindAgain, RunFindAgain},
    CommandRow{kCmdCloseFindBar, RunCloseFindBar},
    CommandRow{kCmdAbout, RunAbout},
    CommandRow{kCmdImport, RunImport},
    CommandRow{kCmdExit, RunExit},
    CommandRow{kCmdFavorites, RunFavorites},
};

}  // namespace

// Walks the table from the top and returns the first match, so a second row with the same id would
// never be reached. Callers must test for nullptr before calling the result.
Command FindCommand(std::uint32_t id) {
    for (const CommandRow& row : kCommands) {
        if (row.id == id) {
            return row.handler;
        }
    }
    return nullptr;
}

}  // namespace zubrel::mainwindow
