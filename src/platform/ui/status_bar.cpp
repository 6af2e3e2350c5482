// The status bar: a sunken panel with one line of text.
#include "platform/ui/status_bar.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zubrel::platform::ui {

// Frames a sunken label in a raised panel; the label itself holds the text, so SetText writes it
// there and Text reads it back.
StatusBar::StatusBar(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setAutoFillBackground(true);
    m_text = new QLabel(this);
    m_text->setFrameShape(QFrame::Panel);
    m_text->setFrameShadow(QFrame::Sunken);
    // Left to detect the format itself, QLabel could render text that looks like markup as rich
    // text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setContentsMargins(2, 0, 2, 0);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_text);
}

void StatusBar::SetText(const QString& text) {
    m_text->setText(text);
}

QString StatusBar::Text() const {
    return m_text->text();
}

}  // namespace zubrel::platform::ui
