// The multi-string editor.
#include "dialogs/multi_string_editor.h"

#include "dialogs/editor_conversions.h"
#include "dialogs/limited_text_edit.h"
#include "platform/ui/control_id.h"
#include "platform/ui/text_conversion.h"

namespace zubrel::dialogs {

namespace {

// The field holds a line break as one "\n"; the conversions speak CR LF.
const QString kFieldBreak = QStringLiteral("\n");
const QString kDataBreak = QStringLiteral("\r\n");

}  // namespace

MultiStringEditor::MultiStringEditor(const registry::RegistryStore& store, ValueEditRecord& record,
                                     QWidget* owner)
    : ValueEditor(QStringLiteral("Edit Multi-String Value"), QStringLiteral("dlgeditmultistring"),
                  store, record, owner) {
    m_data = new LimitedTextEdit(static_cast<int>(kMaxMultiStringUnits), false, true, this);
    m_data->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_data->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_data->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_data->setGeometry(MapDialogRect(7, kDataTop, 123, 62));
    platform::ui::SetControlId(m_data, kValueDataFieldId);
    // Comes last because PlaceLowerPart reads the geometry of DataControl() and moves the controls
    // made so far to the scrolling page, so m_data must exist and be placed by then. 68 is the
    // field's height of 62 plus a gap of 6 dialog units.
    PlaceLowerPart(kDataTop + 68);
}

int MultiStringEditor::Run(const registry::RegistryStore& store, ValueEditRecord& record,
                           QWidget* owner) {
    MultiStringEditor editor(store, record, owner);
    // The static Run hides the base class's Run, so the call has to name ValueEditor.
    return editor.ValueEditor::Run();
}

QWidget* MultiStringEditor::DataControl() const {
    return m_data;
}

void MultiStringEditor::ShowData(std::span<const std::uint8_t> data) {
    QString text = platform::ui::ToQString(MultiStringText(data));
    text.replace(kDataBreak, kFieldBreak);
    m_data->setPlainText(text);
    // From here on the flag stands for the user's edits alone. While it is clear, Save writes back
    // the bytes that were read instead of the result of DataBytes.
    m_data->document()->setModified(false);
}

std::vector<std::uint8_t> MultiStringEditor::DataBytes() const {
    QString text = m_data->toPlainText();
    // Undoes the replacement made in ShowData: "a", break, "b" goes to MultiStringBytes as
    // "a\r\nb", where the break becomes a single NUL unit.
    text.replace(kFieldBreak, kDataBreak);
    return MultiStringBytes(platform::ui::ToU16String(text));
}

bool MultiStringEditor::DataModified() const {
    return m_data->document()->isModified();
}

}  // namespace zubrel::dialogs
