// TextView: the read-only multi-line text box of dialogs. Like the device's edit control it shows
// whole lines only and scrolls a line at a time, wrapped lines included.
#pragma once

#include <QString>
#include <QTextEdit>

namespace zubrel::platform::ui {

class TextView : public QTextEdit {
    Q_OBJECT

  public:
    enum class Wrap { None, ToWidth };

    TextView(Wrap wrap, QWidget* parent = nullptr);

    // Replaces the text; "\r\n", "\n" and "\r" all break lines.
    void SetText(const QString& text);
    // The height of every line, in pixels: the font's line spacing.
    int LineHeight() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void FitWholeLines();
    void UpdateScrollRange();
    void SnapToLine(int value);

    int m_bottomMargin = 0;
};

}  // namespace zubrel::platform::ui
