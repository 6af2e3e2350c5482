// A tiny program for the clipboard process tests, another program on the same X display.
// "read MIME": prints the clipboard's text ("text " and its UTF-16 units in hex) and the data of
// MIME ("data " and hex), then ends. "own MIME HEX TEXT": places the bytes of HEX under MIME and
// TEXT as text, says "ready" and keeps the clipboard until its input closes.
#include <unistd.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <cstdio>

namespace {

void Say(const QByteArray& line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (args.size() == 3 && args.at(1) == QLatin1String("read")) {
        const QMimeData* mime = clipboard->mimeData();
        const QString text = mime != nullptr ? mime->text() : QString();
        const QByteArray units(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        Say("text " + units.toHex());
        Say("data " + (mime != nullptr ? mime->data(args.at(2)) : QByteArray()).toHex());
        return 0;
    }
    if (args.size() == 5 && args.at(1) == QLatin1String("own")) {
        auto* mime = new QMimeData;
        mime->setData(args.at(2), QByteArray::fromHex(args.at(3).toLatin1()));
        mime->setText(args.at(4));
        clipboard->setMimeData(mime);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [] {
            char byte = 0;
            if (read(STDIN_FILENO, &byte, 1) <= 0) {
                QCoreApplication::quit();
            }
        });
        Say("ready");
        return app.exec();
    }
    return 2;
}
