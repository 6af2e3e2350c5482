// The editors' multi-line field.
#include "dialogs/limited_text_edit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>

namespace zubrel::dialogs {

// Keeps typed and pasted text within a limit counted in UTF-16 units. Both input paths ask Room()
// before anything is inserted: a key that does not fit is swallowed whole, while a paste is cut to
// what fits. Text set by the program passes through neither path, so it may exceed the limit.
LimitedTextEdit::LimitedTextEdit(int limit, bool upperCase, bool enterStartsLine, QWidget* parent)
    : QPlainTextEdit(parent),
      m_limit(limit),
      m_upperCase(upperCase),
      m_enterStartsLine(enterStartsLine) {
    setTabChangesFocus(true);
}

int LimitedTextEdit::Units() const {
    // QTextDocument counts a closing paragraph separator even when empty, so an empty field gives
    // 1 - 1 = 0.
    return document()->characterCount() - 1;
}

int LimitedTextEdit::Room() const {
    const QTextCursor cursor = textCursor();
    const int selected = cursor.selectionEnd() - cursor.selectionStart();
    // Selected text is about to be replaced, so it counts as free: limit 10, 8 units and 3
    // selected leave 5. Negative when the text is already too long.
    return m_limit - (Units() - selected);
}

void LimitedTextEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !m_enterStartsLine) {
        emit enterPressed();
        return;
    }
    QString text = event->text();
    const bool typing = enter || (!text.isEmpty() && text.at(0).isPrint());
    if (!typing || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    const int units = enter ? 1 : static_cast<int>(text.size());
    if (units > Room()) {
        return;
    }
    if (m_upperCase && !enter && text != text.toUpper()) {
        text = text.toUpper();
        QKeyEvent upper(event->type(), event->key(), event->modifiers(), text,
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&upper);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Pasted text goes in as far as there is room for it.
void LimitedTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || !source->hasText()) {
        return;
    }
    QString text = source->text();
    // Must come before the next replacement, so that one CR LF becomes one space.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!m_enterStartsLine) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    // Done before the cut, because upper case can lengthen a text: "ß" becomes "SS".
    if (m_upperCase) {
        text = text.toUpper();
    }
    const int room = std::max(0, Room());
    if (text.size() > room) {
        text.truncate(room);
    }
    textCursor().insertText(text);
    ensureCursorVisible();
}

}  // namespace zubrel::dialogs
