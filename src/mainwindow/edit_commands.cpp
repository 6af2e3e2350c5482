// The commands that act on the view with the focus.
#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "mainwindow/value_list.h"

namespace zubrel::mainwindow {

// From the tree: the whole tree is read again ("My Device" collapsed and expanded, which selects
// it); in either case the list is filled again for the selected key.
void RunRefresh(MainWindow& window) {
    KeyTree& tree = *window.Tree();
    if (tree.hasFocus()) {
        KeyNode* top = tree.TopNode();
        top->setExpanded(false);
        tree.Expand(top);
    }
    window.Values()->Fill(tree.LocationOf(tree.SelectedNode()));
}

}  // namespace zubrel::mainwindow
