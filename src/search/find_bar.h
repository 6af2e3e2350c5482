// FindBar: the strip along the bottom of the main window with "Find Next", "Options" and a close
// button. It carries out nothing itself: each button posts its command to the owner.
#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QImage>

#include "platform/ui/dialog_units.h"

class QPushButton;

namespace zubrel::platform::ui {
class ShellWindow;
}

namespace zubrel::search {

// The close button, drawn by the bar: glyph 139 at (5, 5) on a black-outlined light grey box,
// and inverted on a black box while it is held down.
class FindBarCloseButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kGlyphOffset = 5;

    explicit FindBarCloseButton(QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_glyph;
    QImage m_pressedGlyph;
};

class FindBar : public QFrame {
    Q_OBJECT

  public:
    // Dialog units of the strip; the owner's layout gives it its pixel rectangle.
    static constexpr int kWidthUnits = 138;
    static constexpr int kHeightUnits = 15;

    // A child of `owner`, hidden until the owner shows and places it.
    explicit FindBar(platform::ui::ShellWindow& owner);

    QPushButton* FindNextButton() const { return m_findNext; }
    QPushButton* OptionsButton() const { return m_options; }
    FindBarCloseButton* CloseButton() const { return m_close; }
    const platform::ui::DialogUnits& Units() const { return m_units; }

  private:
    platform::ui::DialogUnits m_units;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_options = nullptr;
    FindBarCloseButton* m_close = nullptr;
};

}  // namespace zubrel::search
