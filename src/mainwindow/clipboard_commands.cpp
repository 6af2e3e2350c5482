// Copy Key Name, Cut, Copy and Paste: a key's name as text, and values through the clipboard as
// a value record under the private format beside their text form.
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/value_editor.h"
#include "mainwindow/clipboard_value_record.h"
#include "mainwindow/commands.h"
#include "mainwindow/key_tree.h"
#include "mainwindow/main_window.h"
#include "mainwindow/value_list.h"
#include "platform/clipboard/clipboard.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/text_conversion.h"
#include "regfile/reg_text_encoder.h"
#include "registry/limits.h"
#include "registry/value_data.h"

namespace zubrel::mainwindow {

namespace {

namespace clipboard = platform::clipboard;
using platform::ui::MessageBoxButtons;
using platform::ui::MessageBoxIcon;

// Moves a registry value between the selected key and the clipboard, and puts a key's name there
// as text. Copying reads the focused value from the store into a ClipboardValueRecord and places
// its bytes beside a readable text form; pasting rebuilds the record from those bytes alone and
// writes it under the key selected at that moment. Cut is a copy followed by a delete that waits
// until the clipboard has taken the data. Commands that get as far as opening the key end by
// filling the value list again, except a paste whose replacement is declined.
QByteArray ToByteArray(std::span<const std::uint8_t> bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// The text stored as Unicode text: its units and a NUL.
QByteArray UnicodeText(std::u16string_view text) {
    return ToByteArray(registry::TextBytes(text));
}

// `"name"=` and the value's .reg text; the name as stored, not escaped, and no line end.
std::u16string TextForm(const ClipboardValueRecord& record) {
    // An empty name gives `""=`, and a name that itself contains a quote keeps it unchanged, so
    // a"b becomes `"a"b"=`.
    std::u16string text = u"\"" + record.Name() + u"\"=";
    const std::span<const std::uint8_t> data = record.Data();
    // When the encoder has no text for the value, the right side stays empty instead of failing
    // the copy, because the record beside it still carries the exact type and bytes.
    text += regfile::RegTextEncoder::EncodeValue(record.Type(), data.data(), record.Size(),
                                                 regfile::ExportFormat::WinCE)
                .value_or(std::u16string());
    return text;
}

void ShowError(MainWindow& window, const QString& text) {
    platform::ui::ShowMessageBox(&window, text, QStringLiteral("Error"), MessageBoxButtons::Ok,
                                 MessageBoxIcon::Stop);
}

QString ReasonOf(platform::Status status) {
    return QString::fromUtf8(platform::StatusText(status));
}

// Works from the tree's current selection, not from a location handed in, so the list matches the
// tree when the command ends.
void RefillValues(MainWindow& window) {
    const KeyTree& tree = *window.Tree();
    window.Values()->Fill(tree.LocationOf(tree.SelectedNode()));
}

// Copy, and for Cut the delete after it. A value that is gone places and deletes nothing; one
// the record cannot hold (over 4096 bytes, a name over 259 characters) is refused with a word.
void CopyFocusedValue(MainWindow& window, bool cut) {
    const std::optional<int> row = window.Values()->FocusedRow();
    if (!row) {
        return;
    }
    const KeyTree& tree = *window.Tree();
    const registry::KeyLocation location = tree.LocationOf(tree.SelectedNode());
    const std::u16string name = window.Values()->RowName(*row);
    {
        registry::ScopedKey key(window.Store());
        registry::OpenLocation(window.Store(), location, key);
        std::uint32_t type = 0;
        std::array<std::uint8_t, registry::kDataCapacity> data{};
        // Goes in as the room in the buffer and comes back as the count of bytes read, which is
        // why only the first `size` bytes go into the record.
        std::uint32_t size = registry::kDataCapacity;
        std::optional<ClipboardValueRecord> record;
        // A key that did not open yields ERROR_INVALID_HANDLE, which neither branch below reports:
        // no record is made, nothing is placed, and the refill at the end brings the list up to
        // date.
        const platform::Status read =
            key ? window.Store().QueryValue(key.Get(), name, &type, data.data(), &size)
                : platform::ERROR_INVALID_HANDLE;
        if (read == platform::ERROR_SUCCESS) {
            record = ClipboardValueRecord::Make(name, type, std::span(data).first(size));
            // Data too large for the buffer has already ended in ERROR_MORE_DATA, so a refusal by
            // Make is reported as a name that is too long.
            if (!record) {
                ShowError(window, platform::ui::ToQString(dialogs::kNameTooLongText));
            }
        } else if (read == platform::ERROR_MORE_DATA) {
            ShowError(window, platform::ui::ToQString(dialogs::kTooLargeText));
        }
        // Both forms are handed over in one call, and the delete sits inside its success branch:
        // if the clipboard refuses the data, Cut must leave the value in the registry, or its only
        // copy would be lost.
        if (record &&
            clipboard::SetContents({{clipboard::kUnicodeText, UnicodeText(TextForm(*record))},
                                    {window.ClipboardFormat(), ToByteArray(record->Bytes())}})) {
            if (cut) {
                const platform::Status deleted = window.Store().DeleteValue(key.Get(), name);
                if (deleted != platform::ERROR_SUCCESS) {
                    ShowError(window,
                              QStringLiteral("The value '%1' was copied to the clipboard but "
                                             "could not be deleted (%2).")
                                  .arg(platform::ui::ToQString(name), ReasonOf(deleted)));
                }
            }
        }
    }
    // Runs after failures too, since a value that could not be read may have vanished and its row
    // would otherwise linger. The block above has ended by then, so `key` is out of scope before
    // the list reads the store.
    RefillValues(window);
}

}  // namespace

void RunCopyKeyName(MainWindow& window) {
    const KeyTree& tree = *window.Tree();
    const KeyNode* node = tree.SelectedNode();
    // "My Device" has no key name.
    if (node == nullptr || tree.IsTopNode(node)) {
        return;
    }
    const std::u16string text = registry::FormatKeyNameText(tree.LocationOf(node));
    clipboard::SetContents({{clipboard::kUnicodeText, UnicodeText(text)}});
}

void RunCut(MainWindow& window) {
    CopyFocusedValue(window, true);
}

void RunCopy(MainWindow& window) {
    CopyFocusedValue(window, false);
}

// The record stays on the clipboard, for any number of pastes. A block of the private format
// that is no sound record (another program's) is no record.
void RunPaste(MainWindow& window) {
    const std::optional<QByteArray> bytes = clipboard::Data(window.ClipboardFormat());
    if (!bytes) {
        return;
    }
    // The record takes its own copy of the block, and its checks guarantee that Size() is at most
    // 4096, so the pointer and the count passed to SetValue below agree.
    const std::optional<ClipboardValueRecord> record = ClipboardValueRecord::FromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes->constData()),
                  static_cast<std::size_t>(bytes->size())));
    if (!record) {
        return;
    }
    const KeyTree& tree = *window.Tree();
    const registry::KeyLocation location = tree.LocationOf(tree.SelectedNode());
    {
        registry::ScopedKey key(window.Store());
        if (registry::OpenLocation(window.Store(), location, key) != platform::ERROR_SUCCESS) {
            RefillValues(window);
            return;
        }
        const std::u16string name = record->Name();
        const QString shownName = platform::ui::ToQString(name);
        // Asks only whether the name exists, fetching neither type nor data. Any status but
        // success goes straight to the write without a question.
        if (window.Store().QueryValue(key.Get(), name) == platform::ERROR_SUCCESS) {
            const int answer = platform::ui::ShowMessageBox(
                &window,
                QStringLiteral("This key already contains a value named '%1'.\r\rDo you want to "
                               "replace the old value with the one in the clipboard?")
                    .arg(shownName),
                QStringLiteral("Confirm Value Replace"), MessageBoxButtons::YesNo,
                MessageBoxIcon::Exclamation);
            if (answer != platform::ui::kIdYes) {
                // Declining leaves the key untouched, so the list needs no refill; the record also
                // stays on the clipboard.
                return;
            }
        }
        const std::span<const std::uint8_t> data = record->Data();
        const platform::Status written =
            window.Store().SetValue(key.Get(), name, record->Type(), data.data(), record->Size());
        if (written != platform::ERROR_SUCCESS) {
            ShowError(window, QStringLiteral("The value '%1' could not be written (%2).")
                                  .arg(shownName, ReasonOf(written)));
        }
    }
    RefillValues(window);
}

// Answers false when there is no watch. A true answer speaks only for the presence of the format:
// UpdateEditPopup enables Paste on it, and RunPaste still checks the block itself.
bool ClipboardHoldsValueRecord(const MainWindow& window) {
    return window.ClipboardWatch() != nullptr && window.ClipboardWatch()->Present();
}

}  // namespace zubrel::mainwindow
