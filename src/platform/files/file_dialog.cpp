// The file dialogs: a folder's entries filtered by pattern, a name field, and the checks that
// run before the dialog gives a path back.
#include "platform/files/file_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "platform/ui/control_id.h"
#include "platform/ui/message_box.h"

namespace zubrel::platform::files {

namespace {

// Item data that tells folders from files, since an entry's text is only its name.
constexpr int kIsFolderRole = Qt::UserRole + 1;

QString DefaultTitle(FileDialog::Mode mode) {
    return mode == FileDialog::Mode::Open ? QStringLiteral("Open") : QStringLiteral("Save As");
}

ui::DialogConvention MakeConvention() {
    ui::DialogConvention convention;
    convention.doneButton = true;
    convention.lowerInputPanel = false;
    return convention;
}

// "*.reg;*.txt" as name filters; "*.*" matches names without a dot too, as on the device.
QStringList Patterns(const QString& pattern) {
    QStringList patterns;
    const auto pieces = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QString trimmed = piece.trimmed();
        patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    // With no filters the combo box has no current data, so the pattern arrives empty; "*" then
    // lists every file.
    if (patterns.isEmpty()) {
        patterns << QStringLiteral("*");
    }
    return patterns;
}

}  // namespace

FileDialog::FileDialog(Mode mode, const FileDialogOptions& options, QWidget* owner)
    : ui::FullScreenDialog(options.title.isEmpty() ? DefaultTitle(mode) : options.title,
                           MakeConvention(), owner),
      m_mode(mode),
      m_options(options) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(3);

    auto* up = new QPushButton(QStringLiteral("Up"), this);
    up->setObjectName(QStringLiteral("up"));
    auto* folderLabel = new QLabel(this);
    folderLabel->setObjectName(QStringLiteral("folder"));
    // Plain text keeps a folder name that contains markup, such as "<b>", from being rendered as
    // rich text.
    folderLabel->setTextFormat(Qt::PlainText);
    grid->addWidget(folderLabel, 0, 0, 1, 2);
    grid->addWidget(up, 0, 2);

    m_entries = new QListWidget(this);
    m_entries->setAccessibleName(QStringLiteral("Folders and files"));
    grid->addWidget(m_entries, 1, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Name:"), this), 2, 0);
    m_name = new QLineEdit(options.fileName, this);
    m_name->setAccessibleName(QStringLiteral("Name"));
    // The limit counts the terminator, so 260 allows 259 characters, and a longer starting name is
    // cut. This bounds only the name field; Accept checks the whole path.
    m_name->setMaxLength(std::max(1, options.maxPathLength - 1));
    grid->addWidget(m_name, 2, 1, 1, 2);

    // The filter labels are long for a 240-pixel screen: the list takes a row of its own.
    grid->addWidget(new QLabel(QStringLiteral("Type:"), this), 3, 0, 1, 3);
    m_filters = new QComboBox(this);
    m_filters->setAccessibleName(QStringLiteral("Type"));
    for (const FileFilter& filter : options.filters) {
        m_filters->addItem(filter.label, filter.pattern);
    }
    // Turns the 1-based index into the combo box's 0-based one. With two filters, 2 selects the
    // second, while 0 or an out-of-range 3 falls back to the first.
    const int chosen = options.filterIndex >= 1 ? options.filterIndex - 1 : 0;
    m_filters->setCurrentIndex(chosen < m_filters->count() ? chosen : 0);
    grid->addWidget(m_filters, 4, 0, 1, 3);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ui::SetControlId(m_ok, ui::kIdOk);
    ui::SetControlId(m_cancel, ui::kIdCancel);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    // At the root cdUp fails and the dialog stays where it is.
    connect(up, &QPushButton::clicked, this, [this] {
        QDir dir(m_folder);
        if (dir.cdUp()) {
            SetFolder(dir.absolutePath());
        }
    });
    // A tap opens a folder or puts a file's name in the name field, as on the device.
    connect(m_entries, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item->data(kIsFolderRole).toBool()) {
            // The path is built before SetFolder runs, because its refill deletes the clicked
            // item.
            SetFolder(QDir(m_folder).filePath(item->text()));
        } else {
            m_name->setText(item->text());
        }
    });
    connect(m_entries, &QListWidget::itemActivated, this, [this] { EntryActivated(); });
    // Connected after the filters are added and one is chosen, so that setup does not trigger a
    // refill while m_folder is still empty.
    connect(m_filters, &QComboBox::currentIndexChanged, this, [this] { Refill(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { EndDialog(0); });

    // Comes last because it fills the folder label and the entry list, using the chosen filter;
    // all three widgets must exist by now.
    SetFolder(options.initialFolder.isEmpty() ? QDir::currentPath()
                                              : QDir(options.initialFolder).absolutePath());
    m_name->setFocus();
}

// Every change of folder goes through here, so that m_folder, the label and the list stay in step.
// The folder is not checked for existence; a missing one just gives an empty list.
void FileDialog::SetFolder(const QString& folder) {
    m_folder = QDir::cleanPath(folder);
    if (auto* label = findChild<QLabel*>(QStringLiteral("folder"))) {
        label->setText(m_folder);
    }
    Refill();
}

void FileDialog::Refill() {
    m_entries->clear();
    const QDir dir(m_folder);
    // Folders are listed first and without the name filter, so a pattern such as "*.reg" never
    // hides the way to a file.
    const auto folders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const QFileInfo& info : folders) {
        // Constructing the item with m_entries as parent both adds it to the list and gives the
        // list ownership; clear() deletes it at the next refill.
        auto* item = new QListWidgetItem(folderIcon, info.fileName(), m_entries);
        item->setData(kIsFolderRole, true);
    }
    const auto files = dir.entryInfoList(Patterns(m_filters->currentData().toString()), QDir::Files,
                                         QDir::Name | QDir::IgnoreCase);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QFileInfo& info : files) {
        auto* item = new QListWidgetItem(fileIcon, info.fileName(), m_entries);
        item->setData(kIsFolderRole, false);
    }
}

// Activation goes one step further than a click: a file is accepted at once, with the same checks
// as the OK button.
void FileDialog::EntryActivated() {
    QListWidgetItem* item = m_entries->currentItem();
    if (item == nullptr) {
        return;
    }
    if (item->data(kIsFolderRole).toBool()) {
        SetFolder(QDir(m_folder).filePath(item->text()));
        return;
    }
    m_name->setText(item->text());
    Accept();
}

// The one way to a successful result. Each return before the end leaves the dialog open with
// m_result unset.
void FileDialog::Accept() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        return;
    }
    // A relative name is resolved against the shown folder and an absolute one replaces it: in
    // "/home/docs", "../a.txt" becomes "/home/a.txt".
    const QString path = QDir::cleanPath(QDir(m_folder).absoluteFilePath(name));
    const QFileInfo info(path);
    // A typed folder is opened instead of returned, and the name is cleared so that the next OK
    // does not apply it again inside that folder.
    if (info.isDir()) {
        SetFolder(path);
        m_name->clear();
        return;
    }
    // Checked before the replace question, so nobody confirms a path that is then refused. With a
    // limit of 260, 259 units pass and 260 do not.
    if (path.size() > m_options.maxPathLength - 1) {
        ui::ShowMessageBox(this, QStringLiteral("The file name is too long."), windowTitle(),
                           ui::MessageBoxButtons::Ok, ui::MessageBoxIcon::Stop);
        return;
    }
    if (m_mode == Mode::Save && info.exists()) {
        const int answer = ui::ShowMessageBox(
            this, info.fileName() + QStringLiteral(" already exists.\nDo you want to replace it?"),
            windowTitle(), ui::MessageBoxButtons::YesNo, ui::MessageBoxIcon::Exclamation);
        if (answer != ui::kIdYes) {
            return;
        }
    }
    // Stored before EndDialog, so that Run finds it once Exec returns. The filter index goes back
    // to 1-based, or 0 when there are no filters.
    m_result = FileDialogResult{path, m_filters->count() > 0 ? m_filters->currentIndex() + 1 : 0};
    EndDialog(1);
}

void FileDialog::OnCommand(std::uint32_t id) {
    // The OK command must take the same path as the OK button, or the dialog could end without
    // Accept's checks and without a result.
    if (id == static_cast<std::uint32_t>(ui::kIdOk)) {
        Accept();
    } else {
        FullScreenDialog::OnCommand(id);
    }
}

namespace {

std::optional<FileDialogResult> Run(FileDialog::Mode mode, QWidget* owner,
                                    const FileDialogOptions& options) {
    FileDialog dialog(mode, options, owner);
    // Zero is the code the Cancel button passes to EndDialog; Accept passes 1 after storing a
    // result.
    if (dialog.Exec() == 0) {
        return std::nullopt;
    }
    return dialog.Result();
}

}  // namespace

std::optional<FileDialogResult> GetOpenFileName(QWidget* owner, const FileDialogOptions& options) {
    return Run(FileDialog::Mode::Open, owner, options);
}

std::optional<FileDialogResult> GetSaveFileName(QWidget* owner, const FileDialogOptions& options) {
    // Save mode differs from Open only in the default title and in Accept's question before
    // replacing a file.
    return Run(FileDialog::Mode::Save, owner, options);
}

}  // namespace zubrel::platform::files
