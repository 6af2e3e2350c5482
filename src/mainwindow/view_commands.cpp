// The view commands: Switch View, its arrow's popup and modes, the status bar and the column
// headings.
// They change ViewFlags and lay the window out again; the focus stays where it is.
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "platform/ui/menu.h"
#include "resources/command_ids.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::mainwindow {

namespace {

void SetViewMode(MainWindow& window, ViewFlags mode) {
    window.SetFlags(WithViewMode(window.Flags(), mode));
}

}  // namespace

// Mode 3 (from a stored value only) gives keys only.
void RunSwitchView(MainWindow& window) {
    const ViewFlags next = ViewMode(window.Flags()) + 1;
    SetViewMode(window, next == kNeitherView ? kKeysOnly : next);
}

void RunViewKeys(MainWindow& window) {
    SetViewMode(window, kKeysOnly);
}

void RunViewValues(MainWindow& window) {
    SetViewMode(window, kValuesOnly);
}

void RunViewBoth(MainWindow& window) {
    SetViewMode(window, kKeysAndValues);
}

void RunToggleStatusBar(MainWindow& window) {
    window.SetFlags(window.Flags() ^ kStatusBarShown);
}

void RunToggleColumnHeadings(MainWindow& window) {
    window.SetFlags(window.Flags() ^ kColumnHeadingsShown);
}

void ShowViewModePopup(MainWindow& window, QRect buttonScreenRect) {
    using namespace resources;
    platform::ui::Menu popup(FindMenu(kContextMenuId)->popups[kViewModeMenuIndex]);
    popup.CheckRadioItem(kCmdViewKeys, kCmdViewBoth, kCmdViewKeys + ViewMode(window.Flags()));
    platform::ui::TrackOptions options;
    options.exclude = buttonScreenRect;
    popup.Track(buttonScreenRect.bottomLeft(), &window, options);
}

}  // namespace zubrel::mainwindow
