// MenuBar: buttons from the menu-bar resource; popups open above the bar; commands go to the owner.
#include "platform/ui/menu_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <functional>

#include "platform/ui/device_screen.h"
#include "platform/ui/image_strip.h"
#include "platform/ui/menu.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/tap_and_hold.h"
#include "platform/ui/text_conversion.h"
#include "platform/ui/theme.h"

namespace zubrel::platform::ui {

namespace {

// Lays out tool buttons from a resource, with one Menu per popup, and reports presses by id: a
// text button opens its menu, an image button posts a command to the owner, an arrow part emits a
// signal. m_entries keeps each resource with its button in bar order and serves the lookups, the
// keyboard mark and the presses. An event filter on the buttons drives one tooltip label and one
// hold timer. Keyboard control runs from StartKeyboardMode through KeyboardKey to PressMarked,
// which ends the mode before it acts.
constexpr int kImageButtonWidth = 26;

// The mark of the button the keyboard is on: a dotted frame drawn over it.
class KeyboardMark : public QWidget {
  public:
    explicit KeyboardMark(QWidget* parent) : QWidget(parent) {
        // The mark lies over a button and would otherwise take its clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
        // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and
        // height. On a 26 by 24 button the frame runs over x 1 to 24 and y 1 to 22, one pixel in
        // on each side.
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
};
constexpr int kArrowWidth = 11;

// An image button with an arrow part at its right; a press on the arrow is reported on its own
// and is not a click of the button.
class DropDownButton : public QToolButton {
  public:
    DropDownButton(std::function<void()> onArrow, QWidget* parent)
        : QToolButton(parent), m_onArrow(std::move(onArrow)) {}

    // On the 37-pixel button that AppendButton makes this is x 26 to 36. The press test and the
    // painting share it, so the drawn arrow and the active area agree.
    QRect ArrowRect() const { return QRect(width() - kArrowWidth, 0, kArrowWidth, height()); }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        // The base class does not see this press, so the button does not go down and emits no
        // clicked().
        if (event->button() == Qt::LeftButton &&
            ArrowRect().contains(event->position().toPoint())) {
            event->accept();
            m_onArrow();
            return;
        }
        QToolButton::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        QPainter painter(this);
        const QRect arrow = ArrowRect();
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(arrow.left(), 4, arrow.left(), height() - 5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? Qt::black : palette().color(QPalette::Mid));
        const int cx = arrow.center().x() + 1;
        const int cy = height() / 2 + 1;
        // On a 37 by 24 button cx is 32 and cy is 13: the base runs from (29, 11) to (35, 11) and
        // the tip is at (32, 14).
        const QPoint triangle[] = {{cx - 3, cy - 2}, {cx + 3, cy - 2}, {cx, cy + 1}};
        painter.drawPolygon(triangle, 3);
    }

  private:
    std::function<void()> m_onArrow;
};

}  // namespace

MenuBar::MenuBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, MenuBarColor());
    colours.setColor(QPalette::Button, MenuBarColor());
    setPalette(colours);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    m_holdTimer.setSingleShot(true);
    m_holdTimer.setInterval(TapAndHold::kHoldMilliseconds);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        // The button may have been let go by now, or the press may have been on an arrow part,
        // which does not put the button down; neither shows a tip.
        if (m_held != nullptr && m_held->isDown()) {
            ShowToolTip(m_held);
        }
    });
}

MenuBar::MenuBar(const MenuBarResource& bar, const MenuResource& menu, const BitmapResource* images,
                 QWidget* parent)
    : MenuBar(parent) {
    // Set before the loop below, because AppendButton takes the icons from it. The pointer is
    // kept, so the images must outlive later AppendButton calls.
    m_images = images;
    for (const MenuItemResource& popup : menu.popups) {
        // The resource order is kept, since a text button names its menu by popupIndex.
        m_popups.push_back(new Menu(popup, this));
    }
    for (const MenuBarButtonResource& button : bar.buttons) {
        AppendButton(button);
    }
}

MenuBar::~MenuBar() {
    // The label is a child of the screen or window, not of the bar, so it would not be deleted
    // along with the bar.
    delete m_tip;
}

void MenuBar::AppendButton(const MenuBarButtonResource& resource) {
    QToolButton* button = nullptr;
    // The lambdas below outlive `resource`, so they capture this copy of the id.
    const std::uint32_t id = resource.id;
    if (resource.kind == MenuBarButtonKind::ImageDropDown) {
        button = new DropDownButton(
            [this, id] { emit dropDownArrowClicked(id, ButtonScreenRect(id)); }, this);
        button->setFixedWidth(kImageButtonWidth + kArrowWidth);
    } else {
        button = new QToolButton(this);
    }
    button->setAutoRaise(true);
    // A press leaves the focus where it was, so Menu::Popup can record that control and give the
    // focus back before the command runs.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(24);
    button->setToolTip(ToQString(resource.tooltip));
    // A screen reader names an image button by its tooltip.
    button->setAccessibleName(ToQString(
        resource.kind == MenuBarButtonKind::TextPopup ? resource.text : resource.tooltip));
    button->installEventFilter(this);
    if (resource.kind == MenuBarButtonKind::TextPopup) {
        button->setText(ToQString(resource.text));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this, [this, id] { OpenPopup(id); });
    } else {
        // Without a strip, or with an index outside it, the button stays without an icon: with 3
        // images, index 2 is drawn and 3 is not.
        if (m_images != nullptr && resource.imageIndex >= 0) {
            const std::vector<QPixmap> strip = SplitImageStrip(*m_images, 16);
            if (resource.imageIndex < static_cast<int>(strip.size())) {
                button->setIcon(QIcon(strip[static_cast<std::size_t>(resource.imageIndex)]));
                button->setIconSize(QSize(16, 16));
            }
        }
        if (resource.kind == MenuBarButtonKind::ImagePush) {
            button->setFixedWidth(kImageButtonWidth);
        }
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        // The main part of a drop-down button posts its id like a plain image button; its arrow
        // goes by dropDownArrowClicked.
        connect(button, &QToolButton::clicked, this, [this, id] {
            if (m_owner != nullptr) {
                m_owner->PostCommand(id);
            }
        });
    }
    // Buttons line up from the left; the stretch stays last.
    m_layout->insertWidget(m_layout->count() - 1, button);
    m_entries.push_back(Entry{resource, button});
}

Menu* MenuBar::Popup(int index) const {
    if (index < 0 || index >= PopupCount()) {
        return nullptr;
    }
    return m_popups[static_cast<std::size_t>(index)];
}

Menu* MenuBar::PopupOfButton(std::uint32_t buttonId) const {
    for (const Entry& entry : m_entries) {
        if (entry.resource.id == buttonId && entry.resource.kind == MenuBarButtonKind::TextPopup) {
            // An index outside the list gives nullptr here, and OpenPopup then does nothing.
            return Popup(entry.resource.popupIndex);
        }
    }
    return nullptr;
}

bool MenuBar::SetItemEnabled(std::uint32_t id, bool enabled) {
    bool found = false;
    for (Menu* popup : m_popups) {
        // The call stands before `|| found` so that each popup is updated. The other way round,
        // the first match would keep later popups with the same id from changing.
        found = popup->SetItemEnabled(id, enabled) || found;
    }
    return found;
}

bool MenuBar::SetItemChecked(std::uint32_t id, bool checked) {
    bool found = false;
    for (Menu* popup : m_popups) {
        // The call comes first for the same reason as in SetItemEnabled.
        found = popup->SetItemChecked(id, checked) || found;
    }
    return found;
}

bool MenuBar::IsItemEnabled(std::uint32_t id) const {
    for (const Menu* popup : m_popups) {
        // Asked first because IsItemEnabled returns false for a missing item as well as for a
        // disabled one. The first popup that has the id answers.
        if (popup->Action(id) != nullptr) {
            return popup->IsItemEnabled(id);
        }
    }
    return false;
}

bool MenuBar::IsItemChecked(std::uint32_t id) const {
    for (const Menu* popup : m_popups) {
        if (popup->Action(id) != nullptr) {
            return popup->IsItemChecked(id);
        }
    }
    return false;
}

QAbstractButton* MenuBar::Button(std::uint32_t id) const {
    for (const Entry& entry : m_entries) {
        if (entry.resource.id == id) {
            return entry.button;
        }
    }
    return nullptr;
}

QRect MenuBar::ButtonScreenRect(std::uint32_t id) const {
    const QAbstractButton* button = Button(id);
    if (button == nullptr) {
        return QRect();
    }
    return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
}

void MenuBar::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    // The layout's one-pixel margin keeps the buttons off this line.
    painter.drawLine(0, 0, width() - 1, 0);
}

bool MenuBar::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::ToolTip:
            // Qt would place it below the pointer, which is below the screen here.
            ShowToolTip(button);
            // Ends the event here, so Qt does not show its own tooltip as well.
            return true;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                m_held = button;
                m_holdTimer.start();
            }
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::Leave:
        case QEvent::Hide:
        case QEvent::EnabledChange:
            // A button hidden or disabled while held may get no release, so those events also stop
            // the timer and take the tip down.
            m_holdTimer.stop();
            HideToolTip();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

QLabel* MenuBar::ShownToolTip() const {
    return m_tip != nullptr && m_tip->isVisible() ? m_tip.data() : nullptr;
}

void MenuBar::ShowToolTip(QAbstractButton* button) {
    const QString text = button->toolTip();
    QWidget* screen = DeviceScreen::Of(this);
    // Outside a device screen the tip goes on the bar's window; when the bar is that window
    // itself, no tip is shown.
    if (screen == nullptr || !screen->isAncestorOf(this)) {
        screen = window();
    }
    if (text.isEmpty() || screen == this) {
        return;
    }
    // The tip is placed in its parent's coordinates, so it is made anew when the bar has come
    // under another screen.
    if (m_tip == nullptr || m_tip->parentWidget() != screen) {
        delete m_tip;
        m_tip = new QLabel(screen);
        m_tip->setFrameShape(QFrame::Box);
        m_tip->setMargin(1);
        m_tip->setAutoFillBackground(true);
        m_tip->setForegroundRole(QPalette::ToolTipText);
        m_tip->setBackgroundRole(QPalette::ToolTipBase);
        m_tip->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_tip->setText(text);
    // Both positions below depend on the size for the new text.
    m_tip->adjustSize();
    // Just above the button, its left edge at the button's, moved in to stay on the screen.
    const QPoint corner = screen->mapFromGlobal(button->mapToGlobal(QPoint(0, 0)));
    // The inner maximum keeps the upper limit from falling below 0, which std::clamp does not
    // allow, when the tip is wider than the screen. On a 240-pixel screen a 60-pixel tip for a
    // button at 200 moves to 180.
    const int x = std::clamp(corner.x(), 0, std::max(0, screen->width() - m_tip->width()));
    const int y = std::max(0, corner.y() - m_tip->height() - 1);
    m_tip->move(x, y);
    m_tip->raise();
    m_tip->show();
}

void MenuBar::HideToolTip() {
    if (m_tip != nullptr) {
        m_tip->hide();
    }
}

void MenuBar::OpenPopup(std::uint32_t buttonId, bool byKey) {
    Menu* popup = PopupOfButton(buttonId);
    if (popup == nullptr) {
        return;
    }
    const QRect rect = ButtonScreenRect(buttonId);
    TrackOptions options;
    // The button is both the anchor and the area to keep clear, so without room below it the menu
    // opens above.
    options.exclude = rect;
    options.firstItemActive = byKey;
    popup->Popup(rect.bottomLeft(), m_owner, options);
}

bool MenuBar::StartKeyboardMode() {
    // Once the mode has started there is at least one button, so the remainder in KeyboardKey has
    // a nonzero divisor.
    if (m_entries.empty()) {
        return false;
    }
    Mark(0);
    return true;
}

void MenuBar::EndKeyboardMode() {
    if (m_marked >= 0) {
        Mark(-1);
    }
}

QAbstractButton* MenuBar::MarkedButton() const {
    return m_marked >= 0 ? m_entries[static_cast<std::size_t>(m_marked)].button : nullptr;
}

void MenuBar::Mark(int index) {
    // Stored first because MarkedButton reads it. An index of -1 yields no button, which hides the
    // frame.
    m_marked = index;
    if (m_mark == nullptr) {
        m_mark = new KeyboardMark(this);
    }
    QAbstractButton* button = MarkedButton();
    if (button == nullptr) {
        m_mark->hide();
        return;
    }
    // The mark and the buttons are children of the bar, so the geometry carries over as it is.
    // Raising the mark keeps it above buttons appended after it was created.
    m_mark->setGeometry(button->geometry());
    m_mark->show();
    m_mark->raise();
}

void MenuBar::KeyboardKey(const QKeyEvent& event) {
    const int count = static_cast<int>(m_entries.size());
    switch (event.key()) {
        case Qt::Key_Left:
            // Adding count - 1 keeps the remainder from going negative: with 4 buttons, 0 goes to
            // (0 + 3) % 4 = 3, and Right goes from 3 back to 0.
            Mark((m_marked + count - 1) % count);
            return;
        case Qt::Key_Right:
            Mark((m_marked + 1) % count);
            return;
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            PressMarked(event.key() == Qt::Key_Down);
            return;
        default:
            // Escape, F10 or any other key: the keyboard goes back to the window.
            EndKeyboardMode();
            return;
    }
}

void MenuBar::PressMarked(bool down) {
    if (m_marked < 0) {
        return;
    }
    const Entry& entry = m_entries[static_cast<std::size_t>(m_marked)];
    // The entry is fetched before this call, which resets m_marked to -1. The mark is gone before
    // a menu opens or a command is posted, and a disabled button also ends the mode.
    EndKeyboardMode();
    if (!entry.button->isEnabled()) {
        return;
    }
    const std::uint32_t id = entry.resource.id;
    switch (entry.resource.kind) {
        case MenuBarButtonKind::TextPopup:
            // Called directly rather than through click(), whose handler does not ask for the
            // first item to be marked.
            OpenPopup(id, true);
            return;
        case MenuBarButtonKind::ImageDropDown:
            if (down) {
                emit dropDownArrowClicked(id, ButtonScreenRect(id));
                return;
            }
            break;
        case MenuBarButtonKind::ImagePush:
            break;
    }
    // Reached by an image button with either key and by a drop-down with Return; click() takes the
    // same path as a tap.
    entry.button->click();
}

}  // namespace zubrel::platform::ui
