// Test helpers acting on the shell's modal windows from inside their loops.
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeySequence>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "platform/launcher/launcher.h"

namespace zubrel::test {

namespace {
constexpr int kPollMilliseconds = 5;
constexpr int kGiveUpMilliseconds = 5000;
}  // namespace

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform says so each time a window is raised or grabs the keyboard.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) {
        return;
    }
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

// The offscreen platform has no window manager: it activates each window it shows through the
// event queue and gives nothing back when one is hidden. A popup closed before its activation
// arrived thus becomes the active window while hidden, and the device screen loses the keyboard
// for good. As a window manager would, the window under it gets the activation back.
void HandBackActivation(QWindow* focused) {
    if (focused == nullptr || focused->isVisible() ||
        QApplication::activePopupWidget() != nullptr) {
        return;
    }
    QWindow* below = focused->transientParent();
    if (below == nullptr || !below->isVisible()) {
        platform::ui::DeviceScreen* screen = platform::ui::DeviceScreen::Current();
        below = screen != nullptr && screen->isVisible() ? screen->windowHandle() : nullptr;
    }
    if (below != nullptr) {
        below->requestActivate();
    }
}

// A popup is on screen once its window is exposed; the offscreen platform activates it just
// before. Acting on it sooner closes it ahead of its own activation.
bool IsOnScreen(QWidget* popup) {
    return popup->isVisible() && popup->windowHandle() != nullptr &&
           popup->windowHandle()->isExposed();
}

}  // namespace

QApplication& EnsureApplication() {
    static int argc = 1;
    static char name[] = "zubrel-ui-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Offscreen unless a test that needs the real display says otherwise.
        const QByteArray platform = qgetenv("ZUBREL_TEST_QPA_PLATFORM");
        qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
        g_previousHandler = qInstallMessageHandler(QuietHandler);
        auto* application = new QApplication(argc, argv);
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            QObject::connect(application, &QGuiApplication::focusWindowChanged, application,
                             &HandBackActivation);
        }
        return application;
    }();
    return *app;
}

void WhenReady(std::function<bool()> ready, std::function<void()> act) {
    // Owned by the screen of the test, so that a wait left over by a failed test ends with it.
    QObject* owner = platform::ui::DeviceScreen::Current();
    auto* timer = new QTimer(owner != nullptr ? owner : qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, ready, act] {
        if (ready()) {
            timer->deleteLater();
            timer->stop();
            act();
            return;
        }
        if (clock->elapsed() > kGiveUpMilliseconds) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected window never appeared";
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popup->close();
            }
            if (auto* screen = platform::ui::DeviceScreen::Current()) {
                screen->EndModals(nullptr);
            }
        }
    });
    timer->start(kPollMilliseconds);
}

void OnMessageBox(std::function<void(platform::ui::MessageBoxWidget*)> act) {
    WhenReady(
        [] {
            auto* screen = platform::ui::DeviceScreen::Current();
            return screen != nullptr && screen->ActiveMessageBox() != nullptr &&
                   screen->ActiveMessageBox()->isVisible();
        },
        [act] { act(platform::ui::DeviceScreen::Current()->ActiveMessageBox()); });
}

QMenu* ActivePopupMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

void OnPopupMenu(std::function<void(QMenu*)> act) {
    WhenReady([] { return ActivePopupMenu() != nullptr && IsOnScreen(ActivePopupMenu()); },
              [act] { act(ActivePopupMenu()); });
}

bool TapMenuItem(QMenu* menu, std::uint32_t id) {
    const auto actions = menu->actions();
    for (QAction* action : actions) {
        if (!action->isSeparator() && action->data().toUInt() == id) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
    }
    return false;
}

QString Describe(const std::vector<Stroke>& strokes) {
    QStringList parts;
    for (const Stroke& stroke : strokes) {
        parts.push_back(
            stroke.text.isEmpty()
                ? QKeySequence(static_cast<int>(stroke.modifiers) | stroke.key).toString()
                : QStringLiteral("\"%1\"").arg(stroke.text));
    }
    return parts.join(QStringLiteral(", "));
}

QWidget* KeyboardTarget() {
    if (QWidget* popup = QApplication::activePopupWidget()) {
        return popup;
    }
    if (QWidget* focus = QApplication::focusWidget()) {
        return focus;
    }
    // The offscreen platform gives the screen its activation back late after a popup: the
    // control that will have the focus then is the screen's focus widget meanwhile.
    platform::ui::DeviceScreen* screen = platform::ui::DeviceScreen::Current();
    if (screen != nullptr && screen->focusWidget() != nullptr) {
        return screen->focusWidget();
    }
    return screen;
}

namespace {

void Press(const Stroke& stroke) {
    if (!stroke.text.isEmpty()) {
        for (const QChar c : stroke.text) {
            QTest::keyClicks(KeyboardTarget(), QString(c));
        }
    } else {
        QTest::keyClick(KeyboardTarget(), static_cast<Qt::Key>(stroke.key), stroke.modifiers);
    }
}

// Each stroke from a timer of its own, the next one set before the stroke is pressed: a key
// that opens a menu, a box or a dialog runs its loop inside the press, and the next stroke
// reaches it there.
void PressFrom(std::shared_ptr<std::vector<Stroke>> strokes, std::shared_ptr<std::size_t> next) {
    if (*next >= strokes->size()) {
        return;
    }
    // A person presses the next key once the popup it is meant for is up.
    if (QWidget* popup = QApplication::activePopupWidget();
        popup != nullptr && !IsOnScreen(popup)) {
        QTimer::singleShot(kPollMilliseconds, qApp, [strokes, next] { PressFrom(strokes, next); });
        return;
    }
    const Stroke stroke = (*strokes)[(*next)++];
    QTimer::singleShot(kPollMilliseconds * 2, qApp, [strokes, next] { PressFrom(strokes, next); });
    Press(stroke);
}

}  // namespace

void PressKeys(const std::vector<Stroke>& strokes) {
    auto pending = std::make_shared<std::vector<Stroke>>(strokes);
    auto next = std::make_shared<std::size_t>(0);
    QTimer::singleShot(kPollMilliseconds * 2, qApp, [pending, next] { PressFrom(pending, next); });
    const bool pressed =
        QTest::qWaitFor([&] { return *next >= pending->size(); }, kGiveUpMilliseconds * 2);
    EXPECT_TRUE(pressed) << "keys left unpressed: " << Describe(strokes).toStdString();
    // The last stroke's own work, and what it posted.
    QTest::qWait(kPollMilliseconds * 4);
}

LaunchLog::LaunchLog() {
    static QTemporaryDir folder;
    static int counter = 0;
    m_path = QDir(folder.path()).filePath(QStringLiteral("launch-%1.log").arg(++counter));
    m_hadPrevious = qEnvironmentVariableIsSet(platform::launcher::kLaunchLogVariable);
    m_previous = qgetenv(platform::launcher::kLaunchLogVariable);
    qputenv(platform::launcher::kLaunchLogVariable, QFile::encodeName(m_path));
}

LaunchLog::~LaunchLog() {
    if (m_hadPrevious) {
        qputenv(platform::launcher::kLaunchLogVariable, m_previous);
    } else {
        qunsetenv(platform::launcher::kLaunchLogVariable);
    }
}

QStringList LaunchLog::Lines() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace zubrel::test
