// The DWORD editor.
#include "dialogs/dword_editor.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

#include "dialogs/editor_conversions.h"
#include "platform/ui/control_id.h"
#include "platform/ui/spin_control.h"
#include "platform/ui/text_conversion.h"
#include "registry/value_data.h"

namespace zubrel::dialogs {

namespace {

using platform::ui::ToQString;
using platform::ui::ToU16String;

// A tap anywhere on the button's row chooses it, not only on its circle and text.
class WholeRowRadioButton : public QRadioButton {
  public:
    WholeRowRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

  protected:
    // Both the point and rect() are in the button's own coordinates, so no mapping is needed.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace

DwordEditor::DwordEditor(const registry::RegistryStore& store, ValueEditRecord& record,
                         QWidget* owner)
    : ValueEditor(QStringLiteral("Edit DWORD Value"), QStringLiteral("dlgeditdword"), store, record,
                  owner) {
    m_data = NewLineField(static_cast<int>(kMaxNumberLength), true);
    m_data->setMaxLength(static_cast<int>(kMaxNumberLength));
    const QRect field = MapDialogRect(7, kDataTop, 111, 12);
    m_data->setGeometry(field);
    // Qt emits textEdited for the user's typing but not for setText, so filling the field or
    // changing its base leaves the flag alone. Code that changes the number itself has to set the
    // flag.
    connect(m_data, &QLineEdit::textEdited, this, [this] { m_modified = true; });

    m_spin = new platform::ui::SpinControl(this);
    // QRect::right() is the last column inside the field, so one more puts the spin control
    // directly against it, without overlap.
    m_spin->setGeometry(field.right() + 1, field.top(), MapDialogRect(0, 0, 12, 0).width(),
                        field.height());
    platform::ui::SetControlId(m_spin, kSpinControlId);
    connect(m_spin, &platform::ui::SpinControl::stepProposed, this, &DwordEditor::OnSpinStep);

    auto* group = new QGroupBox(QStringLiteral("Base"), this);
    group->setGeometry(MapDialogRect(7, kDataTop + 16, 123, 44));
    const auto radio = [this, group](const QString& text, int row, int id, unsigned base) {
        // The group box as common parent makes the three buttons exclusive: checking one unchecks
        // the others.
        QRadioButton* button = new WholeRowRadioButton(text, group);
        // A tap on a base leaves the focus in the number field, where the panel types.
        button->setFocusPolicy(Qt::TabFocus);
        button->setGeometry(MapDialogRect(8, 11 + row * 10, 100, 10));
        platform::ui::SetControlId(button, id);
        // Qt emits clicked for a press by the user but not for setChecked, so the setChecked call
        // in ChooseBase does not call it again.
        connect(button, &QRadioButton::clicked, this, [this, base] { ChooseBase(base); });
        return button;
    };
    m_binary = radio(QStringLiteral("Binary"), 0, kBinaryBaseId, 2);
    m_decimal = radio(QStringLiteral("Decimal"), 1, kDecimalBaseId, 10);
    m_hexadecimal = radio(QStringLiteral("Hexadecimal"), 2, kHexadecimalBaseId, 16);
    // Has to agree with the initial m_base of 10, since no click runs ChooseBase here.
    m_decimal->setChecked(true);
    FollowCheckedBase();
    PlaceLowerPart(kDataTop + 66);
}

int DwordEditor::Run(const registry::RegistryStore& store, ValueEditRecord& record,
                     QWidget* owner) {
    DwordEditor editor(store, record, owner);
    // Qualified because the static Run above hides the inherited one.
    return editor.ValueEditor::Run();
}

QWidget* DwordEditor::DataControl() const {
    return m_data;
}

std::vector<QWidget*> DwordEditor::ControlsAfterData() const {
    return {m_binary, m_decimal, m_hexadecimal};
}

void DwordEditor::FollowCheckedBase() {
    for (QRadioButton* button : {m_binary, m_decimal, m_hexadecimal}) {
        button->setFocusPolicy(button->isChecked() ? Qt::TabFocus : Qt::NoFocus);
    }
}

QRadioButton* DwordEditor::BaseButton(unsigned base) const {
    switch (base) {
        case 2:
            return m_binary;
        case 16:
            return m_hexadecimal;
        default:
            return m_decimal;
    }
}

void DwordEditor::ShowData(std::span<const std::uint8_t> data) {
    m_data->setText(ToQString(NumberText(registry::DwordOf(data), m_base)));
    // setText raises no textEdited, but an earlier edit may have left the flag set.
    m_modified = false;
}

std::vector<std::uint8_t> DwordEditor::DataBytes() const {
    // Text without digits parses as 0, so four bytes result even from an empty field. In base 10,
    // "300" is 0x12C and is stored as 2C 01 00 00.
    const auto bytes = registry::DwordBytes(ParseNumber(ToU16String(m_data->text()), m_base));
    return {bytes.begin(), bytes.end()};
}

// The number stays; only its digits change.
void DwordEditor::ChooseBase(unsigned base) {
    // Must be read before m_base changes, because the digits on screen belong to the old base.
    // Going from decimal to hexadecimal, "255" becomes "FF"; read after the change it would be
    // taken as 0x255, which is 597. The modified flag stays as it was.
    const std::uint32_t number = ParseNumber(ToU16String(m_data->text()), m_base);
    m_base = base;
    BaseButton(base)->setChecked(true);
    FollowCheckedBase();
    m_data->setText(ToQString(NumberText(number, m_base)));
}

// The number stops at 0 and at 0xFFFFFFFF instead of wrapping round.
void DwordEditor::OnSpinStep(int delta) {
    const std::int64_t number = ParseNumber(ToU16String(m_data->text()), m_base);
    // The signed 64-bit type lets the result pass either end before it is clamped: 0 with a delta
    // of 1 gives -1 and then 0. A delta of -1 raises the number by one.
    const std::int64_t next = std::clamp<std::int64_t>(number - delta, 0, 0xFFFFFFFF);
    m_data->setText(ToQString(NumberText(static_cast<std::uint32_t>(next), m_base)));
    // Set by hand, as setText does not raise textEdited.
    m_modified = true;
}

}  // namespace zubrel::dialogs
