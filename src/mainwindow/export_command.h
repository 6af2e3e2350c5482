// The Export command: the key selected in the tree, or the whole registry, to a .reg file.
#pragma once

namespace zubrel::mainwindow {

class MainWindow;

// Asks for the file and its flavour in the save dialog, writes the selected node's key with its
// subtree ("My Device": the four roots) and says how it went. Cancel writes and shows nothing; a
// file that cannot be written is reported and left as it was.
void RunExportCommand(MainWindow& window);

}  // namespace zubrel::mainwindow
