// Helpers of the clipboard tests: the editor driven through the tap-and-hold menus and the Edit
// popup, and records built by hand at the offsets another program would use.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <string_view>

#include "editor_fixture.h"

namespace zubrel::mainwindow::testing {

// A record as another program lays it out: name, type, data, size at 0, 520, 524, 4620.
QByteArray HandMadeRecord(std::u16string_view name, std::uint32_t type, const Bytes& data);

class ClipboardTest : public EditorTest {
  protected:
    // Expands the path with its buttons and taps its last node.
    void GoTo(const QStringList& labels);
    // Holds the pen on the node or on the named row and taps `command` in the menu that opens.
    void HoldNodeAndTap(KeyNode* node, std::uint32_t command);
    void HoldRowAndTap(const QString& rowName, std::uint32_t command);
    // Taps "Edit" on the menu bar; tells whether "Paste" shows enabled there, and taps it when
    // `tapPaste` and it is.
    bool OpenEditPopup(bool tapPaste);

    // The Unicode text and the private format's data on the clipboard, as placed.
    static QString ClipboardText();
    static QByteArray ClipboardRecord();
    static void PlaceRecord(const QByteArray& record);
};

}  // namespace zubrel::mainwindow::testing
