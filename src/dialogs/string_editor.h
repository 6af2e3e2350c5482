// StringEditor: "Edit String Value", for REG_SZ, REG_EXPAND_SZ and REG_LINK values.
#pragma once

#include "dialogs/value_editor.h"

namespace zubrel::dialogs {

class StringEditor : public ValueEditor {
    Q_OBJECT

  public:
    StringEditor(const registry::RegistryStore& store, ValueEditRecord& record, QWidget* owner);
    static int Run(const registry::RegistryStore& store, ValueEditRecord& record, QWidget* owner);

    QLineEdit* DataField() const { return m_data; }
    QWidget* DataControl() const override;

  protected:
    // The text up to its first NUL; REG_EXPAND_SZ references stay as they are.
    void ShowData(std::span<const std::uint8_t> data) override;
    // The text and a NUL: (characters + 1) x 2 bytes.
    std::vector<std::uint8_t> DataBytes() const override;
    bool DataModified() const override { return m_modified; }

  private:
    QLineEdit* m_data = nullptr;
    bool m_modified = false;
};

}  // namespace zubrel::dialogs
