// DeviceScreen: the screen's chrome, the stack of windows on it, message boxes and key routing.
#include "platform/ui/device_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "platform/ui/device_style.h"
#include "platform/ui/full_screen_dialog.h"
#include "platform/ui/item_view.h"
#include "platform/ui/keyboard_focus.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/shell_window.h"
#include "platform/ui/soft_input_panel.h"
#include "platform/ui/theme.h"

namespace zubrel::platform::ui {

namespace {

// Hosts a stack of shell windows in one widget, between a navigation bar and a row of menu bars.
// The last live entry of m_windows is the foreground: ShowWindow disables the window it covers and
// notes its focus, and RemoveWindow undoes that. Both call UpdateChrome, which takes title, Done
// button and menu bar from the foreground and ends in Relayout. Message boxes form a second stack
// over a shield that covers the screen. An event filter on the application hands keys to RouteKey
// before the focused widget gets them.
constexpr int kInputPanelButtonWidth = 28;
constexpr int kMessageBoxMaxWidth = 224;
constexpr int kMessageBoxMargin = 8;

// Screens in order of construction; the constructor adds and the destructor removes, so the last
// one is the newest still alive.
std::vector<DeviceScreen*>& LiveScreens() {
    static std::vector<DeviceScreen*> screens;
    return screens;
}

// The navigation bar's title: a title wider than the bar ends in "..." rather than being cut
// mid-letter under the Done button; text() keeps the whole title.
class NavigationTitle : public QLabel {
  public:
    explicit NavigationTitle(QWidget* parent) : QLabel(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // Shortened at each paint from the current width, so a resize brings back as much of the
        // title as fits.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), static_cast<int>(alignment()), shown);
    }
};

// The input-panel button: a small keyboard drawn as lines, crisp at any zoom.
class KeyboardButton : public QToolButton {
  public:
    explicit KeyboardButton(QWidget* parent) : QToolButton(parent) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        // The base class paints the button's face first; the keyboard is drawn over it.
        QToolButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QRect body(width() / 2 - 8, height() / 2 - 5, 16, 10);
        painter.setPen(Qt::black);
        painter.setBrush(isChecked() ? QColor(Qt::white) : palette().color(QPalette::Button));
        painter.drawRect(body);
        for (int row = 0; row < 2; ++row) {
            for (int key = 0; key < 6; ++key) {
                // The keys are dots two pixels apart with one extra pixel after the third: offsets
                // 2, 4, 6, 9, 11 and 13 from the body's left edge.
                painter.drawPoint(body.left() + 2 + key * 2 + (key > 2 ? 1 : 0),
                                  body.top() + 2 + row * 2);
            }
        }
        painter.drawLine(body.left() + 4, body.bottom() - 2, body.right() - 4, body.bottom() - 2);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(0, 0, width() - 1, 0);
    }
};

// Qt's key for a virtual-key code of a shortcut table.
int QtKeyOf(std::uint16_t virtualKey) {
    constexpr int kFunctionKeys = 24;
    // Both numberings run on without gaps, so the distance from F1 carries over: kVkF1 + 4 becomes
    // Qt::Key_F5.
    if (virtualKey >= kVkF1 && virtualKey < kVkF1 + kFunctionKeys) {
        return Qt::Key_F1 + (virtualKey - kVkF1);
    }
    if (virtualKey == kVkDelete) {
        return Qt::Key_Delete;
    }
    return virtualKey;  // letters and digits are their own codes
}

// The view whose label edit field holds `focus`, or nullptr.
ItemView* LabelEditOf(QWidget* focus) {
    // The climb ends at the nearest ItemView. If the focus is in that view but outside its edit
    // field, the answer is nullptr.
    for (QWidget* above = focus; above != nullptr; above = above->parentWidget()) {
        if (auto* view = qobject_cast<ItemView*>(above)) {
            QWidget* field = view->LabelEditor();
            return field != nullptr && (field == focus || field->isAncestorOf(focus)) ? view
                                                                                      : nullptr;
        }
    }
    return nullptr;
}

void ApplyDeviceLook() {
    // Style, palette and font belong to the whole application, so the first screen sets them and
    // later ones leave them alone.
    static bool applied = false;
    if (applied) {
        return;
    }
    applied = true;
    // The style is set before the palette is built, because standardPalette() is asked of the new
    // style. QApplication takes ownership of the style object.
    QApplication::setStyle(new DeviceStyle);
    QPalette colours = QApplication::style()->standardPalette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Button, MenuBarColor());
    colours.setColor(QPalette::Highlight, NavigationBarColor());
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::ButtonText, Qt::black);
    // setColor without a group sets the role for all groups, so the grey of disabled text has to
    // come after the blacks above.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colours.setColor(QPalette::Disabled, role, QColor(128, 128, 128));
    }
    QApplication::setPalette(colours);
    QApplication::setFont(ShellFont());
}

}  // namespace

// Qt reads QT_SCALE_FACTOR when the application object is constructed, so this has to be called
// before that. A scale factor already in the environment wins.
void DeviceScreen::ApplyZoomFromEnvironment() {
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        return;
    }
    bool ok = false;
    const double zoom = qEnvironmentVariable("ZUBREL_ZOOM").toDouble(&ok);
    // A missing or unreadable number leaves `ok` false and the zoom unset. "1.5" is taken over,
    // while "10" is out of range and ignored.
    if (ok && zoom >= 0.5 && zoom <= 8.0) {
        qputenv("QT_SCALE_FACTOR", QByteArray::number(zoom));
    }
}

DeviceScreen::DeviceScreen(QWidget* parent) : QWidget(parent) {
    ApplyDeviceLook();
    LiveScreens().push_back(this);
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, WindowBackgroundColor());
    setPalette(background);

    m_navigationBar = new QWidget(this);
    m_navigationBar->setAutoFillBackground(true);
    QPalette navigation = m_navigationBar->palette();
    navigation.setColor(QPalette::Window, NavigationBarColor());
    navigation.setColor(QPalette::WindowText, Qt::white);
    navigation.setColor(QPalette::ButtonText, Qt::white);
    m_navigationBar->setPalette(navigation);

    m_title = new NavigationTitle(m_navigationBar);
    QFont titleFont = ShellFont();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* done = new QToolButton(m_navigationBar);
    done->setText(QStringLiteral("Done"));
    // Without a focus policy a click on Done leaves the keyboard focus in the window's control;
    // the input-panel button does the same.
    done->setFocusPolicy(Qt::NoFocus);
    done->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: transparent; border: 1px solid white;"
        " border-radius: 9px; padding: 0px 6px; font-weight: bold; }"
        "QToolButton:pressed { color: black; background: white; }"));
    done->hide();
    connect(done, &QToolButton::clicked, this, [this] {
        // One button serves all windows, so the target is looked up at the moment of the click.
        if (ShellWindow* window = Foreground(); window != nullptr && window->HasDoneButton()) {
            window->PostCommand(kIdOk);
        }
    });
    m_done = done;

    m_menuBars = new QStackedWidget(this);
    // Shown while the foreground window has no menu bar of its own, or while there is no window.
    m_emptyMenuBar = new MenuBar(m_menuBars);
    m_menuBars->addWidget(m_emptyMenuBar);

    auto* sipButton = new KeyboardButton(this);
    sipButton->setCheckable(true);
    sipButton->setAutoRaise(true);
    sipButton->setFocusPolicy(Qt::NoFocus);
    sipButton->setToolTip(QStringLiteral("Input Panel"));
    sipButton->setAccessibleName(sipButton->toolTip());
    sipButton->setAutoFillBackground(true);
    sipButton->setPalette(m_emptyMenuBar->palette());
    m_inputPanelButton = sipButton;

    m_inputPanel = new SoftInputPanel(this);
    m_inputPanel->hide();
    // `clicked` comes from the user's click and not from setChecked(), so the update in the next
    // connection does not call back into SetUp.
    connect(sipButton, &QToolButton::clicked, this,
            [this](bool checked) { m_inputPanel->SetUp(checked); });
    // The button follows the panel's own signal, so it also matches when other code raises or
    // lowers the panel. The client area changes with it, hence the new layout.
    connect(m_inputPanel, &SoftInputPanel::upChanged, this, [this](bool up) {
        m_inputPanelButton->setChecked(up);
        Relayout();
    });

    // Lies over the windows while a message box is open and receives the mouse clicks meant for
    // them.
    m_shield = new QWidget(this);
    m_shield->hide();

    // The filter sees the events of the whole application, so the key routing has to check that a
    // receiver belongs to this screen.
    qApp->installEventFilter(this);
    setMinimumSize(kDefaultWidth / 2, kDefaultHeight / 2);
    resize(kDefaultWidth, kDefaultHeight);
    // Relayout and UpdateChrome use the widgets created above without null checks, so they must
    // stay at the end.
    Relayout();
    UpdateChrome();
}

DeviceScreen::~DeviceScreen() {
    qApp->removeEventFilter(this);
    auto& screens = LiveScreens();
    screens.erase(std::remove(screens.begin(), screens.end(), this), screens.end());
    // Windows and their menu bars belong to their owners, not to the screen.
    const auto windows = findChildren<ShellWindow*>(Qt::FindDirectChildrenOnly);
    // Hosted windows are children of the screen, and QWidget's destructor deletes children.
    // Detaching them first leaves their owners with valid pointers.
    for (ShellWindow* window : windows) {
        window->hide();
        window->setParent(nullptr);
        if (MenuBar* bar = window->GetMenuBar(); bar != nullptr && bar->parent() == m_menuBars) {
            // removeWidget() leaves the bar a child of the stack, so it needs setParent() too or
            // it would be deleted with the stack.
            m_menuBars->removeWidget(bar);
            bar->setParent(nullptr);
        }
    }
    m_windows.clear();
}

DeviceScreen* DeviceScreen::Current() {
    const auto& screens = LiveScreens();
    return screens.empty() ? nullptr : screens.back();
}

// Climbs the parents to the enclosing screen. A null widget, or one outside any screen, gets the
// newest screen instead.
DeviceScreen* DeviceScreen::Of(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* screen = qobject_cast<DeviceScreen*>(const_cast<QWidget*>(w))) {
            return screen;
        }
    }
    return Current();
}

std::vector<ShellWindow*> DeviceScreen::Windows() const {
    std::vector<ShellWindow*> windows;
    for (const Hosted& hosted : m_windows) {
        if (hosted.window != nullptr) {
            windows.push_back(hosted.window);
        }
    }
    return windows;
}

// ShowWindow and RemoveWindow use the window of m_windows.back() without a null check, so they
// call this first.
void DeviceScreen::Prune() {
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [](const Hosted& h) { return h.window == nullptr; }),
                    m_windows.end());
}

ShellWindow* DeviceScreen::Foreground() const {
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (it->window != nullptr) {
            return it->window;
        }
    }
    return nullptr;
}

namespace {

// The first control of `window` that takes the focus by tabbing.
QWidget* FirstTabStop(QWidget* window) {
    // The focus chain is a ring through the whole top-level widget: the walk ends on returning to
    // `window`, and widgets outside it are skipped. isVisibleTo() asks about visibility within the
    // window, so it also works before the screen itself is shown.
    for (QWidget* w = window->nextInFocusChain(); w != nullptr && w != window;
         w = w->nextInFocusChain()) {
        if (window->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(window) &&
            (w->focusPolicy() & Qt::TabFocus) != 0) {
            return w;
        }
    }
    return nullptr;
}

void FocusInside(QWidget* window, QWidget* preferred) {
    // A focus already inside stays where it is. Otherwise the order is the preferred control, the
    // window's own last focus, the first tab stop, and at last the window itself.
    QWidget* current = QApplication::focusWidget();
    if (current != nullptr && window->isAncestorOf(current)) {
        return;
    }
    QWidget* target = preferred;
    if (target == nullptr || !window->isAncestorOf(target) || !target->isVisibleTo(window)) {
        target = window->focusWidget();
    }
    if (target == nullptr || target == window) {
        target = FirstTabStop(window);
    }
    (target != nullptr ? target : window)->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void DeviceScreen::ShowWindow(ShellWindow* window) {
    if (window == nullptr) {
        return;
    }
    Prune();
    // A window that is already listed moves to the top instead of appearing twice: A, B, C becomes
    // B, C, A when A is shown again.
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [window](const Hosted& h) { return h.window == window; }),
                    m_windows.end());
    m_closed = false;
    // Works on the foreground's bar, so it must run before the new window is pushed.
    EndMenuBarKeyboard();
    if (!m_windows.empty()) {
        Hosted& covered = m_windows.back();
        // The focus is noted before the window is disabled, because disabling takes the focus away
        // from its controls.
        QWidget* focus = QApplication::focusWidget();
        covered.focus = focus != nullptr && covered.window->isAncestorOf(focus) ? focus : nullptr;
        covered.window->setEnabled(false);
    }
    m_windows.push_back(Hosted{window, nullptr});
    // Reparenting drops the focus that the window gave one of its controls before it was shown.
    QWidget* chosenFocus = window->focusWidget();
    // A window that is already a child is not reparented, since setParent() would hide it.
    if (window->parentWidget() != this) {
        window->setParent(this);
    }
    // A window may be shown again without having been removed; the unique connection keeps one
    // title change from refreshing the chrome several times.
    connect(window, &QWidget::windowTitleChanged, this, &DeviceScreen::UpdateChrome,
            Qt::UniqueConnection);
    // It may have been disabled while another window covered it.
    window->setEnabled(true);
    window->setGeometry(ClientRect());
    window->show();
    window->raise();
    // Shield and boxes are raised after the window, in stack order, so a window opened while a
    // message box is up stays beneath it.
    m_shield->raise();
    for (const auto& box : m_messageBoxes) {
        if (box != nullptr) {
            box->raise();
        }
    }
    UpdateChrome();
    // The focus comes last, since a disabled or hidden window cannot take it.
    FocusInside(window, chosenFocus);
    emit foregroundChanged(window);
}

void DeviceScreen::RemoveWindow(ShellWindow* window) {
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [window](const Hosted& h) { return h.window == window; });
    // A window that is not listed is ignored, so a second removal does nothing.
    if (it == m_windows.end()) {
        return;
    }
    // Worked out before the erase. With A, B, C, removing C uncovers B, while removing B leaves C
    // and its focus untouched.
    const bool wasForeground = std::next(it) == m_windows.end();
    if (wasForeground) {
        EndMenuBarKeyboard();
    }
    m_windows.erase(it);
    Prune();
    // Once the last window has gone there is none left to ask, so m_closed keeps the answer for
    // IsClosing until another window is shown.
    if (m_windows.empty() && window->IsClosing()) {
        m_closed = true;
    }
    disconnect(window, &QWidget::windowTitleChanged, this, &DeviceScreen::UpdateChrome);
    window->hide();
    if (MenuBar* bar = window->GetMenuBar(); bar != nullptr && bar->parent() == m_menuBars) {
        // The bar leaves the stack with its window; UpdateChrome adds it again if the window comes
        // back.
        m_menuBars->removeWidget(bar);
        bar->hide();
        bar->setParent(nullptr);
    }
    if (wasForeground && !m_windows.empty()) {
        Hosted& uncovered = m_windows.back();
        // Enabled before FocusInside, since a disabled window's controls cannot take the focus.
        uncovered.window->setEnabled(true);
        uncovered.window->raise();
        UpdateChrome();
        FocusInside(uncovered.window, uncovered.focus);
        uncovered.focus = nullptr;
    } else {
        UpdateChrome();
    }
    // Also sent when a background window goes, with the foreground unchanged, and with nullptr
    // when no window is left.
    emit foregroundChanged(Foreground());
}

QRect DeviceScreen::ClientRect() const {
    // The space between the two bars, less the input panel while it is up. The height stops at 0
    // on a screen too low for them.
    const int panel = m_inputPanel != nullptr && m_inputPanel->IsUp() ? SoftInputPanel::kHeight : 0;
    const int height = std::max(0, this->height() - kNavigationBarHeight - kMenuBarHeight - panel);
    return QRect(0, kNavigationBarHeight, width(), height);
}

void DeviceScreen::Relayout() {
    const int w = width();
    const int h = height();
    m_navigationBar->setGeometry(0, 0, w, kNavigationBarHeight);
    // Done is at least 44 wide. On a screen 240 wide such a button starts at 240 - 44 - 3 = 193,
    // and the title runs from 6 to 190.
    const int doneWidth = std::max(m_done->sizeHint().width(), 44);
    m_done->setGeometry(w - doneWidth - 3, 4, doneWidth, kNavigationBarHeight - 8);
    const int titleRight = m_done->isVisible() ? w - doneWidth - 6 : w - 4;
    m_title->setGeometry(6, 0, std::max(0, titleRight - 6), kNavigationBarHeight);
    // On a very low screen the menu bar stops beneath the navigation bar instead of sliding over
    // it.
    const int barTop = std::max(kNavigationBarHeight, h - kMenuBarHeight);
    m_menuBars->setGeometry(0, barTop, std::max(0, w - kInputPanelButtonWidth), kMenuBarHeight);
    m_inputPanelButton->setGeometry(w - kInputPanelButtonWidth, barTop, kInputPanelButtonWidth,
                                    kMenuBarHeight);
    m_inputPanel->setGeometry(0, barTop - SoftInputPanel::kHeight, w, SoftInputPanel::kHeight);
    m_inputPanel->raise();
    const QRect client = ClientRect();
    // Covered windows are resized too, so they already fit when they are uncovered.
    for (const Hosted& hosted : m_windows) {
        if (hosted.window != nullptr) {
            hosted.window->setGeometry(client);
        }
    }
    m_shield->setGeometry(rect());
    for (const auto& box : m_messageBoxes) {
        if (box != nullptr) {
            PlaceMessageBox(box);
        }
    }
}

void DeviceScreen::UpdateChrome() {
    ShellWindow* window = Foreground();
    const QString title = window != nullptr ? window->windowTitle() : QString();
    m_title->setText(title);
    setWindowTitle(title.isEmpty() ? QStringLiteral("Zubrel") : title);
    m_done->setVisible(window != nullptr && window->HasDoneButton());
    MenuBar* bar = window != nullptr ? window->GetMenuBar() : nullptr;
    if (bar != nullptr) {
        // A bar joins the stack when its window first comes to the front. addWidget() makes it a
        // child of the stack, which is what the parent checks in RemoveWindow and the destructor
        // look for.
        if (m_menuBars->indexOf(bar) < 0) {
            m_menuBars->addWidget(bar);
        }
        m_menuBars->setCurrentWidget(bar);
    } else {
        m_menuBars->setCurrentWidget(m_emptyMenuBar);
    }
    // Runs last, because the title's width depends on whether Done is visible.
    Relayout();
}

MessageBoxWidget* DeviceScreen::ActiveMessageBox() const {
    for (auto it = m_messageBoxes.rbegin(); it != m_messageBoxes.rend(); ++it) {
        if (*it != nullptr) {
            return *it;
        }
    }
    return nullptr;
}

void DeviceScreen::BringToFront() {
    // show() alone would leave a minimized window minimized.
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void DeviceScreen::PlaceMessageBox(MessageBoxWidget* box) {
    const QRect client = ClientRect();
    // A screen 240 wide gives min(240 - 16, 224) = 224, placed 8 from the left. At 200 the box is
    // 184 wide, and on wider screens it stays at 224.
    const int width =
        std::max(100, std::min(this->width() - 2 * kMessageBoxMargin, kMessageBoxMaxWidth));
    // The width is fixed first, since the height of wrapped text depends on it.
    box->setFixedWidth(width);
    int height = box->hasHeightForWidth() ? box->heightForWidth(width) : box->sizeHint().height();
    // The height is no less than the box's minimum hint unless the client area is lower; that
    // limit itself does not fall below 60.
    height =
        std::min(std::max(height, box->minimumSizeHint().height()), std::max(client.height(), 60));
    box->setFixedHeight(height);
    // A box taller than the client area starts at its top edge, so its beginning stays in view
    // below the navigation bar.
    box->move(client.x() + (client.width() - width) / 2,
              client.y() + std::max(0, (client.height() - height) / 2));
}

void DeviceScreen::PushMessageBox(MessageBoxWidget* box) {
    m_messageBoxes.push_back(box);
    m_shield->setGeometry(rect());
    m_shield->show();
    // The shield also rises above earlier boxes, so the newest one alone lies over it;
    // PopMessageBox raises the next box above the shield again.
    m_shield->raise();
    PlaceMessageBox(box);
    box->show();
    box->raise();
    emit messageBoxShown(box);
}

void DeviceScreen::PopMessageBox(MessageBoxWidget* box) {
    m_messageBoxes.erase(std::remove_if(m_messageBoxes.begin(), m_messageBoxes.end(),
                                        [box](const auto& b) { return b == nullptr || b == box; }),
                         m_messageBoxes.end());
    box->hide();
    if (MessageBoxWidget* top = ActiveMessageBox()) {
        top->raise();
        top->setFocus();
    } else {
        // With the last box gone the windows can be used again, and the focus returns to the
        // control the foreground window last had it on, if there is one.
        m_shield->hide();
        if (ShellWindow* window = Foreground()) {
            FocusInside(window, nullptr);
        }
    }
}

void DeviceScreen::EndModals(ShellWindow* from) {
    // An open popup, such as a menu, holds the keyboard and mouse, so it is closed before the
    // boxes and dialogs.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    // The loop runs over a copy, so an erase by PopMessageBox in the meantime cannot invalidate
    // its iterators.
    const auto boxes = m_messageBoxes;
    for (const auto& box : boxes) {
        if (box != nullptr) {
            box->Done(box->SafeAnswer());
        }
    }
    auto start = std::find_if(m_windows.begin(), m_windows.end(),
                              [from](const Hosted& h) { return h.window == from; });
    // With A, B, C and `from` at B, the dialogs among B and C end; a `from` that is not in the
    // stack means the whole stack.
    if (start == m_windows.end()) {
        start = m_windows.begin();
    }
    // Ending one dialog can lead to the deletion of another window. The guarded pointer then turns
    // null, and qobject_cast passes the null on.
    std::vector<QPointer<ShellWindow>> targets;
    for (auto it = start; it != m_windows.end(); ++it) {
        targets.push_back(it->window);
    }
    for (const auto& window : targets) {
        if (auto* dialog = qobject_cast<FullScreenDialog*>(window.data());
            dialog != nullptr && dialog->IsRunning()) {
            dialog->EndDialog(0);
        }
    }
}

bool DeviceScreen::IsClosing() const {
    if (m_closed) {
        return true;
    }
    // The bottom window speaks for the screen; closeEvent sends its request to the same one.
    for (const Hosted& hosted : m_windows) {
        if (hosted.window != nullptr) {
            return hosted.window->IsClosing();
        }
    }
    return false;
}

void DeviceScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void DeviceScreen::closeEvent(QCloseEvent* event) {
    const auto windows = Windows();
    if (windows.empty()) {
        event->accept();
        return;
    }
    // The screen does not close by itself while it holds windows: the bottom window is asked to
    // close instead.
    event->ignore();
    windows.front()->CloseWindow();
}

bool DeviceScreen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        // Qt sends ShortcutOverride ahead of a key press. Accepting it makes the key arrive as an
        // ordinary KeyPress instead of triggering a shortcut, so both types go through RouteKey.
        case QEvent::ShortcutOverride:
            return RouteKey(watched, static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            return RouteKeyRelease(watched, static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
            // A click between pressing and releasing Alt means that Alt was not pressed alone.
            m_altAlone = false;
            EndMenuBarKeyboard();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

MenuBar* DeviceScreen::ForegroundMenuBar() const {
    ShellWindow* window = Foreground();
    return window != nullptr ? window->GetMenuBar() : nullptr;
}

void DeviceScreen::EndMenuBarKeyboard() {
    if (MenuBar* bar = ForegroundMenuBar()) {
        bar->EndKeyboardMode();
    }
}

// F10, or Alt pressed and released with nothing between, puts the keyboard on the menu bar or
// takes it back.
void DeviceScreen::ToggleMenuBarKeyboard() {
    MenuBar* bar = ForegroundMenuBar();
    if (bar == nullptr) {
        return;
    }
    if (bar->InKeyboardMode()) {
        bar->EndKeyboardMode();
    } else {
        bar->StartKeyboardMode();
    }
}

bool DeviceScreen::RouteKeyRelease(QObject* receiver, QKeyEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    // Receivers that are not widgets of this screen are left alone, as are the releases that
    // auto-repeat produces while a key is held.
    if (widget == nullptr || (widget != this && !isAncestorOf(widget)) || event->isAutoRepeat()) {
        return false;
    }
    if (event->key() == Qt::Key_Alt && m_altAlone) {
        m_altAlone = false;
        // With a message box open the release is still consumed, but the menu bar beneath the
        // shield does not take the keyboard.
        if (ActiveMessageBox() == nullptr) {
            ToggleMenuBarKeyboard();
        }
        return true;
    }
    return false;
}

bool DeviceScreen::RouteKey(QObject* receiver, QKeyEvent* event) {
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (widget == nullptr || (widget != this && !isAncestorOf(widget))) {
        return false;
    }
    const bool isOverride = event->type() == QEvent::ShortcutOverride;
    if (!isOverride) {
        // Each key press decides this anew: Alt sets it, and F pressed while Alt is held clears
        // it, so releasing Alt after Alt+F leaves the menu bar alone. It is updated before the
        // early returns below, so that it stays right while a box is open.
        m_altAlone = event->key() == Qt::Key_Alt && !event->isAutoRepeat();
    }
    ShellWindow* window = Foreground();
    if (window == nullptr || ActiveMessageBox() != nullptr) {
        return false;
    }
    // Keys of the numeric keypad carry an extra modifier, which would make the comparisons below
    // fail.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (MenuBar* bar = ForegroundMenuBar(); bar != nullptr && bar->InKeyboardMode()) {
        // In keyboard mode the menu bar gets the key presses, and neither the focused control nor
        // the accelerators see them.
        event->accept();
        if (!isOverride) {
            m_altAlone = false;  // Alt ends the mode; its release does not start it again
            bar->KeyboardKey(*event);
        }
        return true;
    }
    if (event->key() == Qt::Key_F10 && modifiers == Qt::NoModifier) {
        event->accept();
        // Auto-repeat is consumed without effect, or holding F10 would switch the mode on and off.
        if (!isOverride && !event->isAutoRepeat()) {
            ToggleMenuBarKeyboard();
        }
        return true;
    }
    // Consumes the key in both passes but acts just on the first real press. The action is queued,
    // so it runs after this event has been dealt with, and Qt drops it if the window is destroyed
    // before then.
    auto handle = [&](auto&& action) {
        event->accept();
        if (!isOverride && !event->isAutoRepeat()) {
            QMetaObject::invokeMethod(window, action, Qt::QueuedConnection);
        }
        return true;
    };
    if (event->key() == Qt::Key_F1 && modifiers == Qt::NoModifier) {
        return handle([window] { window->OnHelp(); });
    }
    QWidget* focus = QApplication::focusWidget();
    for (const AcceleratorResource& accelerator : window->Accelerators()) {
        const Qt::KeyboardModifiers wanted =
            accelerator.ctrl ? Qt::ControlModifier : Qt::NoModifier;
        // Modifiers must match exactly: Ctrl+Shift+C does not trigger an entry for Ctrl+C.
        if (modifiers != wanted || event->key() != QtKeyOf(accelerator.key)) {
            continue;
        }
        // The focused text field keeps this key for its own editing, and the search ends without
        // trying later entries.
        if (accelerator.textFieldFirst && IsTextField(focus)) {
            return false;
        }
        // The shortcut takes the keyboard from a label edit: the edit ends as cancelled, and
        // nothing typed there is applied.
        if (!isOverride) {
            if (ItemView* view = LabelEditOf(focus)) {
                view->CancelLabelEdit();
            }
        }
        // Copied by value, since the queued call runs after the reference to the table entry has
        // gone out of scope.
        const std::uint32_t command = accelerator.command;
        return handle([window, command] { window->OnCommand(command); });
    }
    // No shortcut matched, so the key goes on to the widget it was sent to.
    return false;
}

}  // namespace zubrel::platform::ui
