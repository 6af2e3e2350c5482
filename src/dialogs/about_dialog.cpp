// The About dialog.
#include "dialogs/about_dialog.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

#include "platform/launcher/launcher.h"
#include "platform/ui/control_id.h"
#include "platform/ui/image_strip.h"
#include "platform/ui/text_conversion.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace zubrel::dialogs {

namespace {

using platform::ui::ToQString;

// The whole address must show: a font too wide for the label is made smaller.
void FitTextToWidth(QLabel& label) {
    QFont font = label.font();
    // Qt gives a pixel size of -1 for a font set in points, so the font's height serves as the
    // starting size for the loop.
    if (font.pixelSize() <= 0) {
        font.setPixelSize(QFontMetrics(font).height());
    }
    // Shrinks one pixel at a time and stops at 6, so a very long text may still be wider than the
    // label.
    while (QFontMetrics(font).horizontalAdvance(label.text()) > label.width() &&
           font.pixelSize() > 6) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    label.setFont(font);
}

platform::ui::DialogConvention AboutConvention() {
    platform::ui::DialogConvention convention;
    convention.doneButton = true;
    convention.lowerInputPanel = true;
    convention.titleLine = true;
    convention.colouredTitle = true;
    convention.helpTopic = QStringLiteral("MAIN_CONTENTS");
    return convention;
}

}  // namespace

// Every widget gets the dialog as its parent, which deletes them with it; m_link and m_text only
// point at them. The positions go through MapDialogRect, so they are dialog units rather than
// pixels.
AboutDialog::AboutDialog(QWidget* owner)
    : FullScreenDialog(QStringLiteral("About Zubrel Registry Editor"), AboutConvention(), owner) {
    auto* frame = new QGroupBox(this);
    frame->setGeometry(MapDialogRect(7, 18, 29, 47));

    const resources::IconResource* icon = resources::FindIcon(resources::kProgramIconId);
    auto* iconLabel = new QLabel(this);
    iconLabel->setPixmap(platform::ui::BitmapPixmap({icon->id, icon->large}));
    iconLabel->setAlignment(Qt::AlignCenter);
    iconLabel->setGeometry(MapDialogRect(11, 27, 20, 20));

    Label(ToQString(resources::LoadString(resources::kTitleStringId, 100)),
          MapDialogRect(40, 22, 90, 8));
    Label(ToQString(resources::AboutVersionLine()), MapDialogRect(40, 31, 90, 8));
    Label(ToQString(resources::AboutCreditLine1()), MapDialogRect(40, 45, 90, 8));
    Label(ToQString(resources::AboutCreditLine2()), MapDialogRect(40, 55, 90, 8));

    auto* link = new QLabel(ToQString(resources::ProductPageUrl()), this);
    link->setGeometry(MapDialogRect(15, 70, 105, 8));
    link->setAlignment(Qt::AlignCenter);
    // Needs the label's text and geometry, so it comes after both are set; before that the width
    // compared would not be the final one.
    FitTextToWidth(*link);
    // A QLabel does not paint its own background by default, and without this the white set below
    // would not show.
    link->setAutoFillBackground(true);
    QPalette linkPalette = link->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    linkPalette.setColor(QPalette::Window, Qt::white);
    link->setPalette(linkPalette);
    link->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so taps are picked up as mouse releases in eventFilter.
    link->installEventFilter(this);
    platform::ui::SetControlId(link, kAboutLinkId);
    m_link = link;

    m_text = new platform::ui::TextView(platform::ui::TextView::Wrap::ToWidth, this);
    m_text->setGeometry(MapDialogRect(7, 85, 125, 60));
    m_text->setAccessibleName(QStringLiteral("Licence"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->SetText(ToQString(resources::FindText(resources::kAboutTextId)));
    platform::ui::SetControlId(m_text, kAboutTextBoxId);
}

int AboutDialog::Run(QWidget* owner) {
    AboutDialog dialog(owner);
    return dialog.Exec();
}

// Plain text is forced because QLabel otherwise guesses the format, and a string that looks like
// markup would be rendered instead of shown as written.
QLabel* AboutDialog::Label(const QString& text, QRect rect) {
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(rect);
    return label;
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the release, not the press, and returns true so that the label does not handle it as
    // well. Everything else goes to the base class, which may filter events of its own.
    if (watched == m_link && event->type() == QEvent::MouseButtonRelease) {
        OnLinkTapped();
        return true;
    }
    return FullScreenDialog::eventFilter(watched, event);
}

void AboutDialog::OnLinkTapped() {
    // The address is passed as the parameter of the program to open, not as the thing to open.
    platform::launcher::ShellExecute(QStringLiteral("open"), QStringLiteral("iexplore.exe"),
                                     ToQString(resources::ProductPageUrl()));
}

}  // namespace zubrel::dialogs
