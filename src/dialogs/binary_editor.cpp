// The binary editor.
#include "dialogs/binary_editor.h"

#include <QPushButton>

#include "dialogs/editor_conversions.h"
#include "dialogs/limited_text_edit.h"
#include "platform/ui/control_id.h"
#include "platform/ui/text_conversion.h"
#include "registry/value_data.h"

namespace zubrel::dialogs {

// Shows a value's bytes as hexadecimal text in a wrapping field and turns the text back into
// bytes. The shared ValueEditor supplies the rest of the dialog and reaches the field through the
// overrides below: ShowData fills it, DataBytes parses it, and DataModified tells whether the user
// has changed it since.
BinaryEditor::BinaryEditor(const registry::RegistryStore& store, ValueEditRecord& record,
                           QWidget* owner)
    : ValueEditor(QStringLiteral("Edit Binary Value"), QStringLiteral("dlgeditbinary"), store,
                  record, owner) {
    m_data = new LimitedTextEdit(static_cast<int>(kMaxByteTextLength), true, false, this);
    m_data->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_data->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_data->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_data->setGeometry(MapDialogRect(7, kDataTop, 123, 62));
    // Hexadecimal digits need no shaping; 12,287 of them lay out much faster without it.
    QFont font = m_data->font();
    font.setStyleStrategy(QFont::PreferNoShaping);
    m_data->setFont(font);
    platform::ui::SetControlId(m_data, kValueDataFieldId);
    connect(m_data, &LimitedTextEdit::enterPressed, OkButton(), &QPushButton::click);
    PlaceLowerPart(kDataTop + 68);
}

int BinaryEditor::Run(const registry::RegistryStore& store, ValueEditRecord& record,
                      QWidget* owner) {
    BinaryEditor editor(store, record, owner);
    // The qualified name is needed because the static Run of this class hides the one inherited
    // from ValueEditor.
    return editor.ValueEditor::Run();
}

QWidget* BinaryEditor::DataControl() const {
    return m_data;
}

void BinaryEditor::ShowData(std::span<const std::uint8_t> data) {
    m_data->setPlainText(platform::ui::ToQString(registry::ByteText(data)));
    // DataModified reads this flag, so bytes just loaded must not count as an edit.
    m_data->document()->setModified(false);
}

std::vector<std::uint8_t> BinaryEditor::DataBytes() const {
    // Each group of three characters gives one byte: "0A FF" is read at 0 and 3 and gives 0x0A and
    // 0xFF.
    return ByteTextBytes(platform::ui::ToU16String(m_data->toPlainText()));
}

bool BinaryEditor::DataModified() const {
    return m_data->document()->isModified();
}

}  // namespace zubrel::dialogs
