// BinaryEditor: "Edit Binary Value", every byte as two hexadecimal digits; for every type the
// other editors do not take, and for any value when binary editing is asked for. The value keeps
// its type.
#pragma once

#include "dialogs/value_editor.h"

namespace zubrel::dialogs {

class LimitedTextEdit;

class BinaryEditor : public ValueEditor {
    Q_OBJECT

  public:
    BinaryEditor(const registry::RegistryStore& store, ValueEditRecord& record, QWidget* owner);
    static int Run(const registry::RegistryStore& store, ValueEditRecord& record, QWidget* owner);

    LimitedTextEdit* DataField() const { return m_data; }
    QWidget* DataControl() const override;

  protected:
    void ShowData(std::span<const std::uint8_t> data) override;
    std::vector<std::uint8_t> DataBytes() const override;
    bool DataModified() const override;

  private:
    LimitedTextEdit* m_data = nullptr;
};

}  // namespace zubrel::dialogs
