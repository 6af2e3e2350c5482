// The Find dialog.
#include "search/find_dialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "platform/ui/control_id.h"
#include "platform/ui/soft_input_panel.h"
#include "platform/ui/text_conversion.h"
#include "search/find_engine.h"

namespace zubrel::search {

namespace {

// Shows the current search flags and find text in a modal dialog and returns the edited request,
// or nothing when cancelled. Run creates the dialog on the stack; the constructor fills the
// controls from the request, and the buttons and OnCommand both end in Confirm or Cancel. Confirm
// gathers the controls into m_chosen before it ends the dialog, and Run reads that member
// afterwards. The request passed in is never modified, so applying the result is up to the caller.
static_assert((kFindKeys | kFindValues | kFindData | kFindWholeString) == kFindDialogBits);

platform::ui::DialogConvention FindConvention() {
    platform::ui::DialogConvention convention;
    convention.doneButton = false;
    convention.lowerInputPanel = true;
    convention.titleLine = true;
    convention.colouredTitle = true;
    convention.helpTopic = QStringLiteral("dlgfind");
    return convention;
}

QCheckBox* CheckBox(const QString& text, bool ticked, QRect rect, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(ticked);
    box->setGeometry(rect);
    return box;
}

}  // namespace

FindDialog::FindDialog(const FindRequest& current, QWidget* owner)
    : FullScreenDialog(QStringLiteral("Find"), FindConvention(), owner),
      m_otherBits(current.findFlags & ~kFindDialogBits) {
    auto* label = new QLabel(QStringLiteral("Find what:"), this);
    label->setGeometry(MapDialogRect(4, 18, 38, 10));
    m_findWhat = new QLineEdit(this);
    m_findWhat->setGeometry(MapDialogRect(43, 16, 90, 13));
    // The find text has no length limit of its own.
    m_findWhat->setMaxLength(std::numeric_limits<int>::max());
    // With no earlier text the field stays empty. The length limit has to be raised before this
    // point, because setText cuts its text to the current maximum, 32767 characters by default.
    if (current.findText) {
        m_findWhat->setText(platform::ui::ToQString(*current.findText));
    }
    label->setBuddy(m_findWhat);
    m_findWhat->setAccessibleName(label->text());

    auto* lookAt = new QGroupBox(QStringLiteral("Look at"), this);
    // The check boxes are children of the dialog, not of this group box, so their rectangles are
    // in dialog coordinates. Being created later, they also lie above it.
    lookAt->setGeometry(MapDialogRect(4, 33, 129, 26));
    const std::uint32_t flags = current.findFlags;
    m_keys = CheckBox(QStringLiteral("Keys"), (flags & kFindKeys) != 0,
                      MapDialogRect(10, 45, 34, 10), this);
    m_values = CheckBox(QStringLiteral("Values"), (flags & kFindValues) != 0,
                        MapDialogRect(48, 45, 40, 10), this);
    m_data = CheckBox(QStringLiteral("Data"), (flags & kFindData) != 0,
                      MapDialogRect(92, 45, 36, 10), this);
    m_wholeString = CheckBox(QStringLiteral("Match whole string only"),
                             (flags & kFindWholeString) != 0, MapDialogRect(6, 63, 127, 10), this);

    m_findNext = new QPushButton(QStringLiteral("Find Next"), this);
    m_findNext->setGeometry(MapDialogRect(20, 78, 46, 14));
    m_findNext->setDefault(true);
    platform::ui::SetControlId(m_findNext, platform::ui::kIdOk);
    connect(m_findNext, &QPushButton::clicked, this, [this] { Confirm(platform::ui::kIdOk); });

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setGeometry(MapDialogRect(72, 78, 46, 14));
    platform::ui::SetControlId(m_cancel, platform::ui::kIdCancel);
    connect(m_cancel, &QPushButton::clicked, this, &FindDialog::Cancel);

    m_notes = new QLabel(
        QStringLiteral("Find release notes:\r\n- Substring search is case sensitive.\r\n- Whole "
                       "string search is case insensitive.\r\n- Search is performed based on the "
                       "real registry order (not alphabetical order)."),
        this);
    m_notes->setTextFormat(Qt::PlainText);
    m_notes->setWordWrap(true);
    m_notes->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notes->setGeometry(MapDialogRect(4, 98, 129, 48));

    // The last text comes back selected: typing replaces it, an arrow keeps it.
    m_findWhat->selectAll();
    m_findWhat->setFocus(Qt::OtherFocusReason);
}

std::optional<FindRequest> FindDialog::Run(const FindRequest& current, QWidget* owner) {
    FindDialog dialog(current, owner);
    // Cancel ends the dialog with 0 and Confirm with its command id, so 0 means there is no
    // request to return.
    if (dialog.Exec() == 0) {
        return std::nullopt;
    }
    return dialog.m_chosen;
}

void FindDialog::OnCommand(std::uint32_t id) {
    if (id == static_cast<std::uint32_t>(platform::ui::kIdOk)) {
        Confirm(platform::ui::kIdOk);
    } else if (id == static_cast<std::uint32_t>(platform::ui::kIdCancel)) {
        Cancel();
    }
}

void FindDialog::Confirm(int commandId) {
    // Both the button's click and the OK command lead here. Once the dialog is no longer running,
    // a further call must not replace the answer in m_chosen.
    if (!IsRunning()) {
        return;
    }
    platform::ui::LowerInputPanel();
    // Starts from the bits that have no check box, so they survive the edit. Opened with 0x25, the
    // dialog ticks Keys and Data and keeps 0x20 here; confirming with only Values and the
    // whole-string box ticked then gives 0x2A.
    std::uint32_t flags = m_otherBits;
    flags |= m_keys->isChecked() ? kFindKeys : 0u;
    flags |= m_values->isChecked() ? kFindValues : 0u;
    flags |= m_data->isChecked() ? kFindData : 0u;
    flags |= m_wholeString->isChecked() ? kFindWholeString : 0u;
    // An empty field is stored as an empty string, not as none, so a confirmed empty search
    // differs from one never made.
    m_chosen = FindRequest{flags, platform::ui::ToU16String(m_findWhat->text())};
    EndDialog(commandId);
}

void FindDialog::Cancel() {
    platform::ui::LowerInputPanel();
    EndDialog(0);
}

}  // namespace zubrel::search
