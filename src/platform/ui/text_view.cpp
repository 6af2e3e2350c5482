// TextView: every line one fixed height, the viewport a whole number of lines tall, the scroll
// position a multiple of the line height.
#include "platform/ui/text_view.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <algorithm>

namespace zubrel::platform::ui {

namespace {

constexpr int kSideMargin = 2;

}  // namespace

TextView::TextView(Wrap wrap, QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setLineWrapMode(wrap == Wrap::ToWidth ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    // The margin band below the last whole line is the box's own, drawn in the text colours.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TextView::SnapToLine);
    SetText(QString());
}

int TextView::LineHeight() const {
    return fontMetrics().lineSpacing();
}

void TextView::SetText(const QString& text) {
    QTextDocument* doc = document();
    doc->clear();
    doc->setDocumentMargin(0);
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(kSideMargin);
    frame.setRightMargin(kSideMargin);
    doc->rootFrame()->setFrameFormat(frame);
    // Lines of the font's spacing exactly: no fraction of a pixel adds up down the text.
    QTextBlockFormat block;
    block.setLineHeight(LineHeight(), QTextBlockFormat::FixedHeight);
    QTextCursor cursor(doc);
    cursor.setBlockFormat(block);
    cursor.insertText(text);
    // Shown from its first line, as a box that was just filled.
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    FitWholeLines();
}

void TextView::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    FitWholeLines();
}

// The scroll range follows the viewport's height only when the box itself is resized.
void TextView::UpdateScrollRange() {
    QResizeEvent same(size(), size());
    QTextEdit::resizeEvent(&same);
}

void TextView::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        SetText(document()->toRawText());
    }
}

// What is left below the last whole line becomes a margin, so no line shows cut at the bottom.
void TextView::FitWholeLines() {
    const int available = viewport()->height() + m_bottomMargin;
    const int margin = available > LineHeight() ? available % LineHeight() : 0;
    if (margin != m_bottomMargin) {
        m_bottomMargin = margin;
        setViewportMargins(0, 0, 0, m_bottomMargin);
        UpdateScrollRange();
    }
    verticalScrollBar()->setSingleStep(LineHeight());
    verticalScrollBar()->setPageStep(std::max(LineHeight(), viewport()->height()));
}

// A drag of the thumb or a wheel turn may stop between lines; the view moves to the nearer one.
void TextView::SnapToLine(int value) {
    const int line = LineHeight();
    const int snapped = std::min((value + line / 2) / line * line, verticalScrollBar()->maximum());
    if (snapped != value && snapped % line == 0) {
        verticalScrollBar()->setValue(snapped);
    }
}

}  // namespace zubrel::platform::ui
