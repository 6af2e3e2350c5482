// A tiny program for the instance tests. "listen CLASS TITLE DOCUMENT" keeps a window findable
// and reports what reaches it on stdout; "front CLASS TITLE DOCUMENT" asks that window to come
// forward.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "platform/instance/instance.h"

namespace instance = zubrel::platform::instance;

namespace {

void Say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        return 2;
    }
    const QString& className = args.at(2);
    const QString& title = args.at(3);
    const std::string document = QFile::encodeName(args.at(4)).toStdString();
    if (args.at(1) == QLatin1String("front")) {
        return instance::BringWindowToFront(className, title, document) ? 0 : 1;
    }
    instance::WindowListener listener;
    instance::CloseSignals closeSignals;
    QObject::connect(&listener, &instance::WindowListener::bringToFrontRequested,
                     [] { Say("front"); });
    QObject::connect(&listener, &instance::WindowListener::messagePosted, [](std::uint32_t m) {
        std::printf("message %u\n", m);
        std::fflush(stdout);
        if (m == instance::kCloseMessage) {
            QCoreApplication::quit();
        }
    });
    QObject::connect(&closeSignals, &instance::CloseSignals::closeRequested, [] {
        Say("close");
        QCoreApplication::quit();
    });
    if (listener.Listen(className, title, document) != zubrel::platform::ERROR_SUCCESS) {
        Say("taken");
        return 1;
    }
    Say("ready");
    return app.exec();
}
