// PropertySheet: the page stack, the tab bar and the change of page.
#include "platform/ui/property_sheet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QTabBar>
#include <algorithm>

#include "platform/ui/theme.h"

namespace zubrel::platform::ui {

namespace {

// The page's first control that takes the focus by tabbing, or nullptr.
QWidget* FirstTabStop(QWidget& page) {
    // The focus chain is a ring that runs through the whole window, so the walk ends when it comes
    // back to the page, and widgets outside the page are passed over.
    for (QWidget* w = page.nextInFocusChain(); w != nullptr && w != &page;
         w = w->nextInFocusChain()) {
        // isHidden() is false for a control that is invisible only because its parent is, so a
        // page not yet on screen can still be searched.
        if (page.isAncestorOf(w) && w->isEnabled() && !w->isHidden() &&
            (w->focusPolicy() & Qt::TabFocus) != 0) {
            return w;
        }
    }
    return nullptr;
}

// Tabs as tall as the bar and never narrower than a pen needs.
class SheetTabBar : public QTabBar {
  public:
    explicit SheetTabBar(QWidget* parent) : QTabBar(parent) {}

  protected:
    QSize tabSizeHint(int index) const override {
        const QSize hint = QTabBar::tabSizeHint(index);
        // A hint 40 wide becomes 64, and one 90 wide stays 90.
        return QSize(std::max(hint.width(), PropertySheet::kMinimumTabWidth),
                     PropertySheet::kTabBarHeight);
    }
    // With the minimum equal to the full size, tabs that do not fit are not squeezed; the bar
    // scrolls instead.
    QSize minimumTabSizeHint(int index) const override { return tabSizeHint(index); }

    // The edge between the page and the tabs, open where the selected tab joins its page.
    void paintEvent(QPaintEvent* event) override {
        QTabBar::paintEvent(event);
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        const bool bottom = shape() == QTabBar::RoundedSouth;
        // The edge lies on the side that touches the page: the top row for tabs below it, the
        // bottom row for tabs above it.
        const int y = bottom ? 0 : height() - 1;
        const QRect selected = currentIndex() >= 0 ? tabRect(currentIndex()) : QRect();
        if (selected.isNull()) {
            painter.drawLine(0, y, width() - 1, y);
            return;
        }
        // A selected tab that starts at 0 has nothing to its left. For a tab covering 64 to 127
        // the lines run from 0 to 63 and from 128 to the end, since right() is the tab's own last
        // pixel.
        if (selected.left() > 0) {
            painter.drawLine(0, y, selected.left() - 1, y);
        }
        painter.drawLine(selected.right() + 1, y, width() - 1, y);
    }
};

}  // namespace

PropertyPage::PropertyPage(const QString& tabText, const QString& title)
    : m_tabText(tabText), m_units(DialogFont()) {
    setFont(DialogFont());
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    if (!title.isEmpty()) {
        m_titleLabel = CreateTitleLabel(*this, title, m_units, false);
    }
}

QRect PropertyPage::MapDialogRect(int x, int y, int width, int height) const {
    return m_units.Rect(x, y, width, height);
}

void PropertyPage::OnSetActive() {}

void PropertyPage::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_titleLabel != nullptr) {
        PaintTitleLine(*this);
    }
}

PropertySheet::PropertySheet(const QString& caption, const DialogConvention& convention,
                             QWidget* owner)
    : FullScreenDialog(caption, convention, owner) {
    m_stack = new QStackedWidget(this);
    m_tabs = new SheetTabBar(this);
    // SheetTabBar paints its own edge in place of the base line.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setFocusPolicy(Qt::TabFocus);
    connect(m_tabs, &QTabBar::currentChanged, this, &PropertySheet::OnTabChanged);
}

void PropertySheet::AddPage(PropertyPage* page) {
    page->m_sheet = this;
    m_pages.push_back(page);
    // The stack becomes the page's parent and so deletes it. A page has the same index in m_pages,
    // in the stack and in the tab bar.
    m_stack->addWidget(page);
    // The bar makes its first tab current as it is added; unblocked, that signal would activate
    // the page before the sheet is shown.
    const QSignalBlocker quiet(m_tabs);
    m_tabs->addTab(page->TabText());
}

PropertyPage* PropertySheet::Page(int index) const {
    return index >= 0 && index < PageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

PropertyPage* PropertySheet::ActivePage() const {
    return Page(m_active);
}

void PropertySheet::SetActivePage(int index) {
    PropertyPage* page = Page(index);
    if (page == nullptr) {
        return;
    }
    PropertyPage* previous = ActivePage();
    QWidget* focus = QApplication::focusWidget();
    // The focus moves only if it would be lost with the old page or rests on nothing useful. On
    // the tab bar it stays, so the keys can go on changing tabs.
    const bool focusLeaves =
        focus == nullptr || focus == this || (previous != nullptr && previous->isAncestorOf(focus));
    // Set before OnSetActive runs, so that a page asking for ActivePage() there gets itself.
    m_active = index;
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    // The page fills itself before it shows.
    page->OnSetActive();
    m_stack->setCurrentWidget(page);
    if (focusLeaves) {
        (FirstTabStop(*page) != nullptr ? FirstTabStop(*page) : m_tabs)
            ->setFocus(Qt::TabFocusReason);
    }
}

void PropertySheet::PressOk() {
    EndDialog(1);
}

// 0 is below kPocketPcVersion, so the tabs stand at the top unless a derived sheet overrides this.
int PropertySheet::OnGetVersion() const {
    return 0;
}

void PropertySheet::OnTabChanged(int index) {
    if (index != m_active) {
        SetActivePage(index);
    }
}

void PropertySheet::showEvent(QShowEvent* event) {
    if (!m_started) {
        m_started = true;
        // Asked here because a call from the constructor would not reach a derived class's
        // override. It has to come before LayOutPages, which reads m_tabsAtBottom.
        m_tabsAtBottom = OnGetVersion() >= kPocketPcVersion;
        m_tabs->setShape(m_tabsAtBottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
        LayOutPages();
        // A page chosen before the first show is kept, and its OnSetActive runs again now. A sheet
        // without pages passes 0, which SetActivePage ignores.
        SetActivePage(m_active >= 0 ? m_active : 0);
    }
    FullScreenDialog::showEvent(event);
}

void PropertySheet::resizeEvent(QResizeEvent* event) {
    FullScreenDialog::resizeEvent(event);
    LayOutPages();
}

void PropertySheet::LayOutPages() {
    // At a height of 300 the tabs take 21 and the pages 279; at a height of 10 the tabs take it
    // all and the pages get 0.
    const int tabs = std::min(kTabBarHeight, height());
    const int pages = height() - tabs;
    m_tabs->setGeometry(0, m_tabsAtBottom ? pages : 0, width(), tabs);
    m_stack->setGeometry(0, m_tabsAtBottom ? 0 : tabs, width(), pages);
}

void PropertySheet::keyPressEvent(QKeyEvent* event) {
    // Page Up and Page Down on the numeric keypad carry an extra modifier, which would defeat the
    // exact comparisons below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    int step = 0;
    if (modifiers == Qt::ControlModifier &&
        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_PageDown)) {
        step = 1;
    } else if ((modifiers == (Qt::ControlModifier | Qt::ShiftModifier) &&
                event->key() == Qt::Key_Backtab) ||
               (modifiers == Qt::ControlModifier && event->key() == Qt::Key_PageUp)) {
        step = -1;
    }
    if (step != 0 && PageCount() > 0) {
        // Adding PageCount() keeps the left side of % from going negative: of three pages, back
        // from 0 is (0 - 1 + 3) % 3 = 2, and on from 2 is 0.
        SetActivePage((m_active + step + PageCount()) % PageCount());
        return;
    }
    FullScreenDialog::keyPressEvent(event);
}

}  // namespace zubrel::platform::ui
