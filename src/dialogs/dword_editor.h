// DwordEditor: "Edit DWORD Value", a 32-bit number in binary, decimal or hexadecimal, with a
// spin control at the right of its field. Numbers are unsigned, as the value list shows them.
#pragma once

#include "dialogs/value_editor.h"

class QRadioButton;

namespace zubrel::platform::ui {
class SpinControl;
}

namespace zubrel::dialogs {

inline constexpr int kBinaryBaseId = 1010;
inline constexpr int kDecimalBaseId = 1011;
inline constexpr int kHexadecimalBaseId = 1012;
inline constexpr int kSpinControlId = 1013;

class DwordEditor : public ValueEditor {
    Q_OBJECT

  public:
    DwordEditor(const registry::RegistryStore& store, ValueEditRecord& record, QWidget* owner);
    static int Run(const registry::RegistryStore& store, ValueEditRecord& record, QWidget* owner);

    QLineEdit* DataField() const { return m_data; }
    QWidget* DataControl() const override;
    platform::ui::SpinControl* Spin() const { return m_spin; }
    QRadioButton* BaseButton(unsigned base) const;
    unsigned Base() const { return m_base; }

  protected:
    // The first four bytes in base 10.
    void ShowData(std::span<const std::uint8_t> data) override;
    // The field in the current base, four bytes, least significant first.
    std::vector<std::uint8_t> DataBytes() const override;
    bool DataModified() const override { return m_modified; }
    // The checked base: Tab reaches the group there, and the arrows move within it.
    std::vector<QWidget*> ControlsAfterData() const override;

  private:
    void ChooseBase(unsigned base);
    // Only the checked base button is a tab stop.
    void FollowCheckedBase();
    // The spin proposes moving its position by `delta`; the number moves the other way.
    void OnSpinStep(int delta);

    QLineEdit* m_data = nullptr;
    platform::ui::SpinControl* m_spin = nullptr;
    QRadioButton* m_binary = nullptr;
    QRadioButton* m_decimal = nullptr;
    QRadioButton* m_hexadecimal = nullptr;
    unsigned m_base = 10;
    bool m_modified = false;
};

}  // namespace zubrel::dialogs
