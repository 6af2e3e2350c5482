// PropertySheet: a full-screen dialog of pages, one shown at a time, chosen by tabs that a pen can
// hit; each page is told when it becomes the active one.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "platform/ui/dialog_units.h"
#include "platform/ui/full_screen_dialog.h"

class QLabel;
class QStackedWidget;
class QTabBar;

namespace zubrel::platform::ui {

class PropertySheet;

// One page: its tab text, an optional title line (as full-screen dialogs have) and its controls,
// placed in dialog units or in pixels of the page.
class PropertyPage : public QWidget {
    Q_OBJECT

  public:
    // `title`: the title line's label; "" for a page without a title line.
    PropertyPage(const QString& tabText, const QString& title);

    const QString& TabText() const { return m_tabText; }
    // The title label (control id 1025), or nullptr.
    QLabel* TitleLabel() const { return m_titleLabel; }
    QRect MapDialogRect(int x, int y, int width, int height) const;
    // The sheet the page was added to, or nullptr.
    PropertySheet* Sheet() const { return m_sheet; }

    // The page has become the active one: when the sheet opens on it, and on every change of
    // page to it.
    virtual void OnSetActive();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    friend class PropertySheet;

    QString m_tabText;
    DialogUnits m_units;
    QLabel* m_titleLabel = nullptr;
    PropertySheet* m_sheet = nullptr;
};

class PropertySheet : public FullScreenDialog {
    Q_OBJECT

  public:
    // The version a Pocket PC sheet answers: its tabs run along the bottom of the screen.
    static constexpr int kPocketPcVersion = 524;
    static constexpr int kTabBarHeight = 21;
    static constexpr int kMinimumTabWidth = 64;

    PropertySheet(const QString& caption, const DialogConvention& convention,
                  QWidget* owner = nullptr);

    // Appends a page; the sheet owns it. The sheet opens on the first page.
    void AddPage(PropertyPage* page);
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    PropertyPage* Page(int index) const;
    PropertyPage* ActivePage() const;
    int ActiveIndex() const { return m_active; }
    // Shows the page and selects its tab; its OnSetActive runs.
    void SetActivePage(int index);
    QTabBar* Tabs() const { return m_tabs; }

    // Ends the sheet as its OK (Done) does, with result 1.
    void PressOk();

    // Asked once, before the sheet is first shown: kPocketPcVersion or later puts the tabs along
    // the bottom, in reach of the pen; an earlier one puts them at the top.
    virtual int OnGetVersion() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Ctrl+Tab and Ctrl+Page Down go to the next page, with Shift or Page Up to the previous one.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void LayOutPages();
    void OnTabChanged(int index);

    std::vector<PropertyPage*> m_pages;
    QStackedWidget* m_stack = nullptr;
    QTabBar* m_tabs = nullptr;
    int m_active = -1;
    bool m_started = false;
    bool m_tabsAtBottom = true;
};

}  // namespace zubrel::platform::ui
