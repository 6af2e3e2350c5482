// SoftInputPanel: a small keyboard of five rows; each key sends a key press to the focused control.
#include "platform/ui/soft_input_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/device_screen.h"
#include "platform/ui/theme.h"

namespace zubrel::platform::ui {

namespace {

// Builds a keyboard from a table of key names and turns each click into a key press and release
// for whichever widget has the focus. A key's name travels from the table through its button's
// click handler to Press, which derives the key code and the text from it. Neither the panel nor
// its buttons take the focus, so the control being typed into keeps it. Shift lasts for one key.
// The free functions at the end show, hide and query the panel of the current device screen.
struct KeyDef {
    const char* name;  // the text typed, or the name of a special key
    int stretch;       // width in quarter keys
};

// clang-format off
const std::vector<std::vector<KeyDef>> kRows = {
    {{"1", 4}, {"2", 4}, {"3", 4}, {"4", 4}, {"5", 4}, {"6", 4}, {"7", 4}, {"8", 4}, {"9", 4},
     {"0", 4}, {"-", 4}, {"=", 4}, {"Bksp", 6}},
    {{"Tab", 5}, {"q", 4}, {"w", 4}, {"e", 4}, {"r", 4}, {"t", 4}, {"y", 4}, {"u", 4}, {"i", 4},
     {"o", 4}, {"p", 4}, {"[", 4}, {"]", 5}},
    {{"a", 4}, {"s", 4}, {"d", 4}, {"f", 4}, {"g", 4}, {"h", 4}, {"j", 4}, {"k", 4}, {"l", 4},
     {";", 4}, {"'", 4}, {"\\", 4}, {"Enter", 6}},
    {{"Shift", 6}, {"z", 4}, {"x", 4}, {"c", 4}, {"v", 4}, {"b", 4}, {"n", 4}, {"m", 4}, {",", 4},
     {".", 4}, {"/", 4}, {"`", 4}},
    {{" ", 1}},
};
// clang-format on

const char* const kShiftedDigits = ")!@#$%^&*(";

// Gives what a key types under Shift: 7 indexes kShiftedDigits and becomes &, while ; at index 4
// of plain becomes : at index 4 of shifted, so those two strings must keep the same order and
// length. Names longer than one character and the space come back unchanged.
QString Shifted(const QString& text) {
    if (text.size() != 1) {
        return text;
    }
    const QChar c = text.at(0);
    if (c.isLetter()) {
        return c.toUpper();
    }
    if (c.isDigit()) {
        return QString(QChar::fromLatin1(kShiftedDigits[c.digitValue()]));
    }
    static const QString plain = QStringLiteral("-=[];'\\,./`");
    static const QString shifted = QStringLiteral("_+{}:\"|<>?~");
    const qsizetype at = plain.indexOf(c);
    return at >= 0 ? QString(shifted.at(at)) : text;
}

// Press passes the unshifted name, so a shifted 1 still carries the code of 1 and only its text
// becomes !. Letters are raised to upper case first: a gives 0x41, which is Qt::Key_A.
int KeyCode(const QString& name) {
    if (name == QLatin1String("Bksp")) {
        return Qt::Key_Backspace;
    }
    if (name == QLatin1String("Enter")) {
        return Qt::Key_Return;
    }
    if (name == QLatin1String("Tab")) {
        return Qt::Key_Tab;
    }
    if (name.size() != 1) {
        return Qt::Key_unknown;
    }
    const QChar c = name.at(0).toUpper();
    // Qt's codes of printable keys are their upper-case Latin-1 characters.
    return c.unicode() < 0x80 ? static_cast<int>(c.unicode()) : static_cast<int>(Qt::Key_unknown);
}

QString TypedText(const QString& name, bool shifted) {
    if (name == QLatin1String("Bksp")) {
        return QStringLiteral("\b");
    }
    if (name == QLatin1String("Enter")) {
        return QStringLiteral("\r");
    }
    if (name == QLatin1String("Tab")) {
        return QStringLiteral("\t");
    }
    return shifted ? Shifted(name) : name;
}

}  // namespace

SoftInputPanel::SoftInputPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setFocusPolicy(Qt::NoFocus);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, MenuBarColor());
    colours.setColor(QPalette::Button, Qt::white);
    setPalette(colours);
    QFont keyFont = ShellFont();
    keyFont.setPixelSize(11);
    setFont(keyFont);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    for (const auto& row : kRows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(0);
        for (const KeyDef& def : row) {
            const QString name = QString::fromLatin1(def.name);
            auto* key = new QToolButton(this);
            // SetShifted recovers the name from here, since the label changes with Shift; Key
            // finds buttons by it as well.
            key->setObjectName(QStringLiteral("key:") + name);
            key->setText(name == QLatin1String(" ") ? QString() : name);
            if (name == QLatin1String(" ")) {
                key->setAccessibleName(QStringLiteral("Space"));
            }
            key->setFocusPolicy(Qt::NoFocus);
            key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            // A tiny minimum leaves the widths to the stretch factors: Bksp gets 6 of its row's 54
            // parts.
            key->setMinimumSize(1, 1);
            connect(key, &QToolButton::clicked, this, [this, name] { Press(name); });
            line->addWidget(key, def.stretch);
        }
        rows->addLayout(line, 1);
    }
}

// m_up changes before the signal goes out, so a slot that calls IsUp sees the new state; a
// repeated request returns early without a signal.
void SoftInputPanel::SetUp(bool up) {
    if (up == m_up) {
        return;
    }
    m_up = up;
    setVisible(up);
    if (up) {
        raise();
    }
    emit upChanged(up);
}

QAbstractButton* SoftInputPanel::Key(const QString& text) const {
    return findChild<QAbstractButton*>(QStringLiteral("key:") + text);
}

void SoftInputPanel::SetShifted(bool shifted) {
    m_shifted = shifted;
    const auto keys = findChildren<QToolButton*>();
    for (QToolButton* key : keys) {
        // Skips the four characters of the "key:" prefix.
        const QString name = key->objectName().mid(4);
        if (name.size() == 1 && name != QLatin1String(" ")) {
            key->setText(shifted ? Shifted(name) : name);
        }
    }
    if (QAbstractButton* shift = Key(QStringLiteral("Shift"))) {
        shift->setDown(shifted);
    }
}

void SoftInputPanel::Press(const QString& name) {
    if (name == QLatin1String("Shift")) {
        SetShifted(!m_shifted);
        return;
    }
    QWidget* target = QApplication::focusWidget();
    if (target != nullptr) {
        const QString text = TypedText(name, m_shifted);
        // Only one-character keys carry the Shift modifier; Bksp, Enter and Tab go out the same
        // with or without it.
        const Qt::KeyboardModifiers modifiers =
            m_shifted && name.size() == 1 ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, KeyCode(name), modifiers, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, KeyCode(name), modifiers, text);
        QApplication::sendEvent(target, &release);
    }
    // Shift is spent by the next key, even when no widget had the focus to receive it.
    if (m_shifted) {
        SetShifted(false);
    }
}

void ShowInputPanel() {
    if (DeviceScreen* screen = DeviceScreen::Current()) {
        screen->InputPanel()->SetUp(true);
    }
}

void HideInputPanel() {
    if (DeviceScreen* screen = DeviceScreen::Current()) {
        screen->InputPanel()->SetUp(false);
    }
}

void LowerInputPanel() {
    HideInputPanel();
}

// Without a current screen the answer is false, just as showing and hiding then do nothing.
bool IsInputPanelUp() {
    DeviceScreen* screen = DeviceScreen::Current();
    return screen != nullptr && screen->InputPanel()->IsUp();
}

}  // namespace zubrel::platform::ui
