// The open-file and save-file dialogs, full screen on the device screen: a folder list, a name
// field and a filter list.
#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "platform/ui/full_screen_dialog.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zubrel::platform::files {

struct FileFilter {
    QString label;    // "Registration Files (*.reg)"
    QString pattern;  // "*.reg"; "*.*" matches every file; several separated by ';'
};

struct FileDialogOptions {
    std::vector<FileFilter> filters;
    int filterIndex = 1;      // 1-based filter chosen when the dialog opens (0 also the first)
    QString fileName;         // the name field's starting text
    int maxPathLength = 260;  // the name buffer, in UTF-16 units with the terminator
    QString initialFolder;    // empty: the current folder
    QString title;            // empty: "Open" or "Save As"
};

struct FileDialogResult {
    QString path;     // absolute
    int filterIndex;  // 1-based
};

// Both return nothing when cancelled. The save dialog asks before replacing an existing file; the
// open dialog gives back a typed name whether or not the file exists (the caller finds out when
// it reads it). A path that does not fit the name buffer is refused with a message; the dialog
// stays open. A tap on a folder opens it; a tap on a file puts its name in the name field.
std::optional<FileDialogResult> GetOpenFileName(QWidget* owner, const FileDialogOptions& options);
std::optional<FileDialogResult> GetSaveFileName(QWidget* owner, const FileDialogOptions& options);

// The dialog itself, findable on screen by tests.
class FileDialog : public ui::FullScreenDialog {
    Q_OBJECT

  public:
    enum class Mode { Open, Save };

    FileDialog(Mode mode, const FileDialogOptions& options, QWidget* owner);

    QString Folder() const { return m_folder; }
    void SetFolder(const QString& folder);
    QListWidget* Entries() const { return m_entries; }
    QLineEdit* NameField() const { return m_name; }
    QComboBox* FilterList() const { return m_filters; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    std::optional<FileDialogResult> Result() const { return m_result; }

    void OnCommand(std::uint32_t id) override;

  private:
    void Refill();
    void Accept();
    void EntryActivated();

    Mode m_mode;
    FileDialogOptions m_options;
    QString m_folder;
    QListWidget* m_entries = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_filters = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::optional<FileDialogResult> m_result;
};

}  // namespace zubrel::platform::files
