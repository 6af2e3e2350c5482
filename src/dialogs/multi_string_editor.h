// MultiStringEditor: "Edit Multi-String Value", for REG_MULTI_SZ values: one line per string,
// every NUL of the data a line break.
#pragma once

#include "dialogs/value_editor.h"

namespace zubrel::dialogs {

class LimitedTextEdit;

class MultiStringEditor : public ValueEditor {
    Q_OBJECT

  public:
    MultiStringEditor(const registry::RegistryStore& store, ValueEditRecord& record,
                      QWidget* owner);
    static int Run(const registry::RegistryStore& store, ValueEditRecord& record, QWidget* owner);

    LimitedTextEdit* DataField() const { return m_data; }
    QWidget* DataControl() const override;

  protected:
    void ShowData(std::span<const std::uint8_t> data) override;
    // Each line break one NUL unit; no terminator is added.
    std::vector<std::uint8_t> DataBytes() const override;
    bool DataModified() const override;

  private:
    LimitedTextEdit* m_data = nullptr;
};

}  // namespace zubrel::dialogs
