// "Add to Favorites": the proposed name, the key path and storing the favourite.
#include "dialogs/add_favorite.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/favorites_key.h"
#include "platform/ui/control_id.h"
#include "platform/ui/message_box.h"
#include "platform/ui/text_conversion.h"
#include "platform/ui/theme.h"

namespace zubrel::dialogs {

namespace {

using platform::ui::ToQString;

// Proposes a name for a registry key, lets the user change it and stores the name with the key's
// full path as a favourite. The path is formatted once in the constructor, and that one string
// supplies the proposed name, the read-only box and the stored value. Both buttons go through
// OnCommand, which ends the dialog on Cancel, or on OK once Store accepts the result.
platform::ui::DialogConvention AddFavoriteConvention() {
    platform::ui::DialogConvention convention;
    convention.doneButton = true;
    // The name is typed: the input panel stays as it is.
    convention.lowerInputPanel = false;
    convention.titleLine = true;
    convention.colouredTitle = false;
    convention.helpTopic = QStringLiteral("favorites");
    return convention;
}

// The text after the last backslash: the key's own name, a root's long name, "" for "My Device".
std::u16string ProposedName(std::u16string_view fullKeyPath) {
    // For "HKEY_LOCAL_MACHINE\Software\Acme" the last backslash is at 27 and the name is "Acme";
    // "HKEY_LOCAL_MACHINE" has none and is proposed whole.
    const std::size_t slash = fullKeyPath.rfind(u'\\');
    return std::u16string(slash == std::u16string_view::npos ? fullKeyPath
                                                             : fullKeyPath.substr(slash + 1));
}

}  // namespace

AddFavoriteDialog::AddFavoriteDialog(const registry::RegistryStore& store,
                                     const registry::KeyLocation& key, QWidget* owner)
    : FullScreenDialog(QStringLiteral("Add to Favorites"), AddFavoriteConvention(), owner),
      m_store(&store),
      m_fullKeyPath(registry::FormatFullKeyPath(key)) {
    auto* nameLabel = new QLabel(QStringLiteral("Favorite name:"), this);
    nameLabel->setGeometry(MapDialogRect(7, 18, 123, 9));
    m_name = new QLineEdit(this);
    m_name->setGeometry(MapDialogRect(7, 28, 123, 13));
    // Set before the text, so a proposed name longer than the limit is cut as well.
    m_name->setMaxLength(static_cast<int>(kFavoriteNameLength));
    m_name->setText(ToQString(ProposedName(m_fullKeyPath)));
    platform::ui::SetControlId(m_name, kFavoriteNameEditId);
    nameLabel->setBuddy(m_name);
    m_name->setAccessibleName(QStringLiteral("Favorite name"));

    auto* pathLabel = new QLabel(QStringLiteral("Key path:"), this);
    pathLabel->setGeometry(MapDialogRect(7, 46, 123, 9));
    m_path = new QLineEdit(this);
    m_path->setGeometry(MapDialogRect(7, 56, 123, 13));
    // The path can be read, scrolled and copied but not edited; Store uses m_fullKeyPath and never
    // reads this box.
    m_path->setReadOnly(true);
    QPalette readOnly = m_path->palette();
    readOnly.setColor(QPalette::Base, platform::ui::MenuBarColor());
    m_path->setPalette(readOnly);
    m_path->setText(ToQString(m_fullKeyPath));
    // Setting the text leaves the cursor at its end, which would scroll a long path out of view;
    // this shows its beginning.
    m_path->setCursorPosition(0);
    platform::ui::SetControlId(m_path, kFavoritePathEditId);
    pathLabel->setBuddy(m_path);
    m_path->setAccessibleName(QStringLiteral("Key path"));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(MapDialogRect(12, 78, 50, 14));
    m_ok->setDefault(true);
    platform::ui::SetControlId(m_ok, platform::ui::kIdOk);
    // The button sends its command id instead of closing the dialog itself, so the checks in
    // OnCommand apply to a click.
    connect(m_ok, &QPushButton::clicked, this,
            [this] { OnCommand(static_cast<std::uint32_t>(platform::ui::kIdOk)); });

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(MapDialogRect(74, 78, 50, 14));
    platform::ui::SetControlId(m_cancel, platform::ui::kIdCancel);
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { OnCommand(static_cast<std::uint32_t>(platform::ui::kIdCancel)); });

    m_name->setFocus(Qt::OtherFocusReason);
    // With the whole proposal selected, the first key typed replaces it, while OK at once accepts
    // it.
    m_name->selectAll();
}

int AddFavoriteDialog::Run(const registry::RegistryStore& store, const registry::KeyLocation& key,
                           QWidget* owner) {
    AddFavoriteDialog dialog(store, key, owner);
    return dialog.Exec();
}

void AddFavoriteDialog::OnCommand(std::uint32_t id) {
    // A command that arrives before the dialog runs or after it has ended is dropped, so it can
    // neither store a favourite nor end the dialog twice.
    if (!IsRunning()) {
        return;
    }
    if (id == static_cast<std::uint32_t>(platform::ui::kIdOk)) {
        // When Store returns false the dialog goes on running, and the user can try again or
        // cancel.
        if (Store()) {
            EndDialog(kStored);
        }
    } else if (id == static_cast<std::uint32_t>(platform::ui::kIdCancel)) {
        EndDialog(kCancelled);
    }
}

// NOTE: the whole path is stored, however long: a path cut short would name another key, or
// none. A missing Favorites key stores nothing, without a word; a write that fails is reported
// and the dialog stays open with what was typed.
bool AddFavoriteDialog::Store() {
    std::u16string name = platform::ui::ToU16String(m_name->text());
    // Taking the smaller length means a short name is never padded: "Acme" stays at 4 units, and
    // only a name above the limit is cut.
    name.resize(std::min(name.size(), kFavoriteNameLength));
    const platform::Status status = StoreFavorite(*m_store, name, m_fullKeyPath);
    // The missing key counts as done here, so the dialog closes with kStored in that case too.
    if (status == platform::ERROR_SUCCESS || status == platform::ERROR_FILE_NOT_FOUND) {
        return true;
    }
    platform::ui::ShowMessageBox(this,
                                 QStringLiteral("The favorite could not be stored (%1).")
                                     .arg(QString::fromUtf8(platform::StatusText(status))),
                                 QStringLiteral("Error"), platform::ui::MessageBoxButtons::Ok,
                                 platform::ui::MessageBoxIcon::Stop);
    return false;
}

}  // namespace zubrel::dialogs
