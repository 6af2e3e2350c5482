// The Favorites button: the Favorites sheet over the key selected in the tree, and navigation to
// the favourite opened there.
#include "dialogs/favorites_sheet.h"
#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"

namespace zubrel::mainwindow {

void RunFavorites(MainWindow& window) {
    KeyTree& tree = *window.Tree();
    const std::optional<std::u16string> opened =
        dialogs::FavoritesSheet::Run(window.Store(), tree.LocationOf(tree.SelectedNode()), &window);
    if (opened) {
        tree.NavigateToFullKeyPath(*opened);
    }
}

}  // namespace zubrel::mainwindow
