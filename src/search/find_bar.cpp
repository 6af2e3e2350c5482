// The find bar and its owner-drawn close button.
#include "search/find_bar.h"

#include <QPainter>
#include <QPushButton>

#include "platform/ui/image_strip.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/theme.h"
#include "resources/command_ids.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::search {

namespace {

QImage GlyphImage() {
    const platform::ui::BitmapResource* bitmap = resources::FindBitmap(resources::kCloseGlyphId);
    if (bitmap == nullptr) {
        return {};
    }
    return platform::ui::BitmapPixmap(*bitmap).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

FindBarCloseButton::FindBarCloseButton(QWidget* parent)
    : QAbstractButton(parent), m_glyph(GlyphImage()), m_pressedGlyph(m_glyph) {
    m_pressedGlyph.invertPixels();
    setFocusPolicy(Qt::TabFocus);
}

void FindBarCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = rect();
    if (isDown()) {
        painter.fillRect(box, Qt::black);
    } else {
        painter.fillRect(box, platform::ui::WindowBackgroundColor());
        painter.setPen(QPen(Qt::black, 0));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
    painter.drawImage(QPoint(kGlyphOffset, kGlyphOffset), isDown() ? m_pressedGlyph : m_glyph);
    if (hasFocus()) {
        // Reached with Tab: a dotted ring inside the outline shows where the keyboard is.
        painter.setPen(QPen(isDown() ? Qt::white : Qt::black, 0, Qt::DotLine));
        painter.drawRect(box.adjusted(2, 2, -3, -3));
    }
}

FindBar::FindBar(platform::ui::ShellWindow& owner)
    : QFrame(&owner), m_units(platform::ui::DialogFont()) {
    hide();
    setFont(platform::ui::DialogFont());
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, platform::ui::WindowBackgroundColor());
    setPalette(colours);

    // A tap on the bar leaves the focus in the views; Tab still reaches the buttons.
    m_findNext = new QPushButton(QStringLiteral("Find Next"), this);
    m_findNext->setGeometry(m_units.Rect(2, 2, 42, 12));
    m_findNext->setFocusPolicy(Qt::TabFocus);
    m_options = new QPushButton(QStringLiteral("Options"), this);
    m_options->setGeometry(m_units.Rect(45, 2, 42, 12));
    m_options->setFocusPolicy(Qt::TabFocus);
    m_close = new FindBarCloseButton(this);
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setGeometry(m_units.Rect(124, 2, 12, 12));

    // Posted, so that the close command never destroys the bar inside its own button's click.
    platform::ui::ShellWindow* window = &owner;
    connect(m_findNext, &QPushButton::clicked, this,
            [window] { window->PostCommand(resources::kCmdFindNext); });
    connect(m_options, &QPushButton::clicked, this,
            [window] { window->PostCommand(resources::kCmdFind); });
    connect(m_close, &QAbstractButton::clicked, this,
            [window] { window->PostCommand(resources::kCmdCloseFindBar); });
}

}  // namespace zubrel::search
