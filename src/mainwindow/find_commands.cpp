// The Find commands: the Find dialog, Find Next and closing the find bar.
#include <QApplication>
#include <optional>

#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "mainwindow/value_list.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"
#include "search/find_bar.h"
#include "search/find_dialog.h"
#include "search/find_engine.h"

namespace zubrel::mainwindow {

namespace {

const QString kEndOfSearchText = QStringLiteral(
    "Finished searching through the registry.\r\n\r\nStart the search again from \"My Device\" "
    "to search the whole registry.");

// Where the walk starts: the selected key, after the focused value when a row has the focus.
search::SearchPosition StartPosition(const KeyTree& tree, const ValueList& values) {
    // With no node selected, or with "My Device" selected, LocationOf gives (None, ""), so the
    // position names no root key.
    const registry::KeyLocation key = tree.LocationOf(tree.SelectedNode());
    if (const std::optional<int> row = values.FocusedRow()) {
        return search::SearchPosition::AtValue(key, values.RowName(*row));
    }
    return search::SearchPosition::AtKey(key);
}

// Selection and focus set here are also the state the next search starts from: StartPosition reads
// the selected node and the focused row back. Navigate comes first, so that the row is looked up
// with the match's key already selected.
void ShowMatch(MainWindow& window, const search::SearchPosition& match) {
    KeyTree& tree = *window.Tree();
    ValueList& values = *window.Values();
    tree.Navigate(match.root, match.subpath);
    if (!match.IsValue()) {
        tree.setFocus(Qt::OtherFocusReason);
        return;
    }
    // When the list has no row of that name, the key stays selected and the focus stays where it
    // was.
    if (const std::optional<int> row = values.FindRow(*match.valueName)) {
        values.SelectRow(*row);
        values.ScrollToFocusedRow();
        values.setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace

void RunFind(MainWindow& window) {
    const std::optional<search::FindRequest> chosen =
        search::FindDialog::Run({window.SearchFlags(), window.FindText()}, &window);
    if (!chosen) {
        return;
    }
    // Stored before RunFindNext, which takes its options from the window and not from the dialog's
    // result. Cancel returns earlier and so keeps the previous text and flags.
    window.SetSearchFlags(chosen->findFlags);
    window.SetFindText(chosen->findText);
    // A bar that is already open is kept, so repeated searches never stack a second one.
    if (window.FindBar() == nullptr) {
        auto* bar = new search::FindBar(window);
        bar->show();
        window.SetFindBar(bar);
    }
    RunFindNext(window);
}

void RunFindNext(MainWindow& window) {
    const platform::ui::WaitCursor waiting;
    search::SearchPosition position = StartPosition(*window.Tree(), *window.Values());
    const search::SearchOptions options = search::SearchOptions::FromFindFlags(
        window.SearchFlags(), window.FindText().value_or(std::u16string()));
    // The position is both input and output: it goes in as the starting point and, on success,
    // holds the match.
    if (search::FindEngine(window.Store()).FindNext(position, options)) {
        ShowMatch(window, position);
        return;
    }
    platform::ui::ShowMessageBox(window.Values(), kEndOfSearchText, MainWindow::Title(),
                                 platform::ui::MessageBoxButtons::Ok,
                                 platform::ui::MessageBoxIcon::None);
}

// The open bar marks a search in progress: with it the search continues, without it the dialog
// asks for a new one.
void RunFindAgain(MainWindow& window) {
    if (window.FindBar() != nullptr) {
        RunFindNext(window);
    } else {
        RunFind(window);
    }
}

void RunCloseFindBar(MainWindow& window) {
    QWidget* bar = window.FindBar();
    if (bar == nullptr) {
        return;
    }
    // A bar button reached with Tab had the focus: it goes back to a view that is shown.
    if (bar->isAncestorOf(QApplication::focusWidget())) {
        QWidget* view = window.Tree()->isVisible() ? static_cast<QWidget*>(window.Tree())
                                                   : static_cast<QWidget*>(window.Values());
        view->setFocus(Qt::OtherFocusReason);
    }
    bar->hide();
    // Deletion waits for the event loop, so a bar button whose click led here is not destroyed
    // during its own handler. Clearing the window's pointer at once makes the next RunFind create
    // a new bar.
    bar->deleteLater();
    window.SetFindBar(nullptr);
}

}  // namespace zubrel::mainwindow
