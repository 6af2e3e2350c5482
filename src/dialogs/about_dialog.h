// AboutDialog: the program's name and version, the credits, the product page link and text #130.
#pragma once

#include "platform/ui/full_screen_dialog.h"
#include "platform/ui/text_view.h"

class QLabel;

namespace zubrel::dialogs {

inline constexpr int kAboutLinkId = 1034;
inline constexpr int kAboutTextBoxId = 1017;

class AboutDialog : public platform::ui::FullScreenDialog {
    Q_OBJECT

  public:
    explicit AboutDialog(QWidget* owner);

    // Runs modally; 1 when closed with Done.
    static int Run(QWidget* owner);

    QLabel* Link() const { return m_link; }
    platform::ui::TextView* TextBox() const { return m_text; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* Label(const QString& text, QRect rect);
    void OnLinkTapped();

    QLabel* m_link = nullptr;
    platform::ui::TextView* m_text = nullptr;
};

}  // namespace zubrel::dialogs
