// The string editor.
#include "dialogs/string_editor.h"

#include <QLineEdit>

#include "dialogs/editor_conversions.h"
#include "platform/ui/text_conversion.h"
#include "registry/value_data.h"

namespace zubrel::dialogs {

// Edits a value as a single line of text. The base class reads the bytes and calls ShowData when
// the dialog is shown, and on saving it calls DataBytes only for a new or modified value.
// m_modified follows textEdited, which QLineEdit emits for the user's edits but not for setText.
StringEditor::StringEditor(const registry::RegistryStore& store, ValueEditRecord& record,
                           QWidget* owner)
    : ValueEditor(QStringLiteral("Edit String Value"), QStringLiteral("dlgeditstring"), store,
                  record, owner) {
    m_data = NewLineField(static_cast<int>(kMaxStringLength), false);
    m_data->setGeometry(MapDialogRect(7, kDataTop, 123, 12));
    connect(m_data, &QLineEdit::textEdited, this, [this] { m_modified = true; });
    PlaceLowerPart(kDataTop + 18);
}

int StringEditor::Run(const registry::RegistryStore& store, ValueEditRecord& record,
                      QWidget* owner) {
    StringEditor editor(store, record, owner);
    // Names the base class because the static Run hides its Run.
    return editor.ValueEditor::Run();
}

QWidget* StringEditor::DataControl() const {
    return m_data;
}

void StringEditor::ShowData(std::span<const std::uint8_t> data) {
    SetFieldText(m_data, platform::ui::ToQString(registry::TextOf(data)));
    m_data->setCursorPosition(0);
    m_modified = false;
}

// "AB" gives 3 units with the NUL, so 6 bytes.
std::vector<std::uint8_t> StringEditor::DataBytes() const {
    return registry::TextBytes(platform::ui::ToU16String(m_data->text()));
}

}  // namespace zubrel::dialogs
