// DialogUnits: dialog-unit to pixel mapping from a font's base units, as the platform computes it.
#pragma once

#include <QFont>
#include <QRect>

namespace zubrel::platform::ui {

class DialogUnits {
  public:
    // Base units: the average width of the 52 Latin letters, rounded, and the font's height.
    explicit DialogUnits(const QFont& font);

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }
    // A horizontal unit is a quarter of BaseX, a vertical one an eighth of BaseY (rounded).
    int X(int units) const;
    int Y(int units) const;
    QRect Rect(int x, int y, int width, int height) const;

  private:
    int m_baseX = 0;
    int m_baseY = 0;
};

}  // namespace zubrel::platform::ui
