// The import confirmation and the "Import..." command.
#include "dialogs/import_confirmation.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/files/file_dialog.h"
#include "platform/files/file_io.h"
#include "platform/regload/reg_decoding.h"
#include "platform/ui/control_id.h"
#include "platform/ui/text_conversion.h"

namespace zubrel::dialogs {

namespace {

// Lets the user pick a registry file, then shows its text in a modal yes/no dialog.
// ChooseFileToImport hands the chosen path to ImportConfirmation::Run, whose dialog lives on the
// stack for that one call. The constructor reads and decodes the file through FileText before the
// dialog is shown, so showing it does not touch the file again. Each button ends the dialog with
// its own number, which Run returns.
platform::ui::DialogConvention ImportConvention() {
    platform::ui::DialogConvention convention;
    convention.doneButton = false;
    convention.lowerInputPanel = true;
    convention.titleLine = false;
    convention.helpTopic = QStringLiteral("dlgimportconfirm");
    return convention;
}

// The file's text; "" when it cannot be read. A UTF-16 file, as the loader tells one (the remote
// flavour has a byte-order mark, the WinCE flavour none), is decoded whole; any other file is
// its bytes up to the first zero byte, through the ANSI code page. Only regular files are read,
// so a FIFO or a device never blocks the dialog.
QString FileText(const std::string& nativePath) {
    std::vector<std::uint8_t> bytes;
    // A file over kImportShowLimit takes this path too. The failure is not reported: the dialog
    // still opens, with an empty text box.
    if (platform::files::ReadWholeNativeFile(nativePath, kImportShowLimit, bytes) !=
        platform::ERROR_SUCCESS) {
        return {};
    }
    const platform::regload::RegFileForm form = platform::regload::DetectRegForm(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (form.encoding == platform::regload::RegEncoding::Utf16Le) {
        std::u16string units;
        units.reserve((bytes.size() - form.textOffset) / 2);
        // Testing `at + 1` drops an odd last byte instead of reading past the buffer: with
        // textOffset 2 and 7 bytes, units come from offsets 2 and 4, and the byte at 6 is left
        // out.
        for (std::size_t at = form.textOffset; at + 1 < bytes.size(); at += 2) {
            // Low byte first: 0x16 followed by 0x04 gives 0x0416. A surrogate pair simply passes
            // through as two units.
            units.push_back(static_cast<char16_t>(bytes[at] | (bytes[at + 1] << 8)));
        }
        return platform::ui::ToQString(units);
    }
    // With no zero byte in the file, `end` is the end of the buffer and everything is converted;
    // the bytes 41 42 00 43 give only "AB".
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const std::u16string text = platform::codepage::AnsiToWide(
        std::string_view(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<std::size_t>(end - bytes.begin())));
    return platform::ui::ToQString(text);
}

}  // namespace

ImportConfirmation::ImportConfirmation(const std::string& nativePath, QWidget* owner)
    : FullScreenDialog(QStringLiteral("Import registry file"), ImportConvention(), owner) {
    auto* question = new QLabel(
        QStringLiteral("Are you sure you want to import the following file in the registry ?"),
        this);
    question->setWordWrap(true);
    question->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    question->setGeometry(MapDialogRect(7, 7, 123, 18));

    // Lines are not wrapped, so a long line is reached with the horizontal scroll bar set below.
    m_text = new platform::ui::TextView(platform::ui::TextView::Wrap::None, this);
    m_text->setGeometry(MapDialogRect(7, 32, 123, 91));
    m_text->setAccessibleName(QStringLiteral("File contents"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->SetText(FileText(nativePath));
    platform::ui::SetControlId(m_text, kImportTextBoxId);

    m_yes = new QPushButton(QStringLiteral("Yes"), this);
    m_yes->setGeometry(MapDialogRect(12, 133, 50, 14));
    m_yes->setDefault(true);
    m_yes->setEnabled(false);
    platform::ui::SetControlId(m_yes, platform::ui::kIdOk);
    connect(m_yes, &QPushButton::clicked, this, [this] { EndDialog(1); });

    m_no = new QPushButton(QStringLiteral("No"), this);
    m_no->setGeometry(MapDialogRect(74, 133, 50, 14));
    platform::ui::SetControlId(m_no, platform::ui::kIdCancel);
    connect(m_no, &QPushButton::clicked, this, [this] { EndDialog(0); });
}

int ImportConfirmation::Run(const std::string& nativePath, QWidget* owner) {
    ImportConfirmation dialog(nativePath, owner);
    return dialog.Exec();
}

void ChooseFileToImport(QWidget* owner) {
    platform::files::FileDialogOptions options;
    options.filters = {{QStringLiteral("Registration Files (*.reg)"), QStringLiteral("*.reg")},
                       {QStringLiteral("All Files (*.*)"), QStringLiteral("*.*")}};
    options.filterIndex = 1;
    options.maxPathLength = 260;
    const std::optional<platform::files::FileDialogResult> chosen =
        platform::files::GetOpenFileName(owner, options);
    if (chosen) {
        // The constructor wants the path as the file system's bytes, so the dialog's QString is
        // encoded here.
        ImportConfirmation::Run(QFile::encodeName(chosen->path).toStdString(), owner);
    }
}

}  // namespace zubrel::dialogs
