// LimitedTextEdit: the editors' multi-line field. It refuses input that would make its text
// save as more than its limit (in the units the editor saves), can turn letters to upper case,
// and can hand Enter to the dialog's default button instead of starting a line.
#pragma once

#include <QPlainTextEdit>
#include <functional>

namespace zubrel::dialogs {

class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT

  public:
    LimitedTextEdit(int limit, bool upperCase, bool enterStartsLine, QWidget* parent);

    int Limit() const { return m_limit; }
    // The text's length, a line break counted as one unit.
    int Units() const;

  signals:
    // Enter when it does not start a line.
    void enterPressed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

  private:
    // The units left for input that replaces the selection.
    int Room() const;

    int m_limit;
    bool m_upperCase;
    bool m_enterStartsLine;
};

}  // namespace zubrel::dialogs
