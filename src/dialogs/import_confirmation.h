// ImportConfirmation: shows a .reg file and asks whether to import it. "Yes" stays disabled:
// nothing is ever imported.
#pragma once

#include <cstddef>
#include <string>

#include "platform/ui/full_screen_dialog.h"
#include "platform/ui/text_view.h"

class QPushButton;

namespace zubrel::dialogs {

inline constexpr int kImportTextBoxId = 1012;
// A file larger than this counts as memory that cannot be had: the text box stays empty.
inline constexpr std::size_t kImportShowLimit = 16 * 1024 * 1024;

class ImportConfirmation : public platform::ui::FullScreenDialog {
    Q_OBJECT

  public:
    // Reads the file at once; the dialog holds nothing of it afterwards. `nativePath` is the
    // file system's bytes, as a command line gives them: they need not be UTF-8.
    ImportConfirmation(const std::string& nativePath, QWidget* owner);

    // Runs modally; 1 for Yes, 0 for No.
    static int Run(const std::string& nativePath, QWidget* owner);

    platform::ui::TextView* TextBox() const { return m_text; }
    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }

  private:
    platform::ui::TextView* m_text = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
};

// The Tools item "Import...": the open-file dialog with the .reg and all-files filters, then the
// confirmation for the chosen file; nothing when cancelled.
void ChooseFileToImport(QWidget* owner);

}  // namespace zubrel::dialogs
