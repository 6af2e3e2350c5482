// StatusBar: the one-part status window at the bottom of a window, placed by its layout.
#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace zubrel::platform::ui {

class StatusBar : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kHeight = 22;

    explicit StatusBar(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

  private:
    QLabel* m_text = nullptr;
};

}  // namespace zubrel::platform::ui
