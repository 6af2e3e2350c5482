// Instance: a local socket per window class, title and document in a private folder, a line
// protocol over it, and a self-pipe that carries SIGTERM and SIGINT to the event loop.
#include "platform/instance/instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace zubrel::platform::instance {

namespace {

constexpr int kTimeoutMilliseconds = 2000;
constexpr qint64 kMaxRequestBytes = 64;

// A folder this user alone can enter: made with mode 0700 when missing, and refused when it is
// a link, belongs to someone else or is open to others.
bool PrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat info {};
    return ::lstat(native.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// The runtime folder must be ours and closed to writers other than us, or what lies in it could
// be swapped by someone else.
bool OwnedAndClosed(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::getuid() && (info.st_mode & 0022) == 0;
}

// $XDG_STATE_HOME, or ~/.local/state; made (private) when missing.
QString StateFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        const QString home = QDir::homePath();
        if (home.isEmpty() || !QDir::isAbsolutePath(home) || home == QDir::rootPath()) {
            return QString();
        }
        state = home + QStringLiteral("/.local/state");
    }
    // New folders on the way are private; folders that exist are only checked.
    const QStringList parts = QDir::cleanPath(state).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
            return QString();
        }
    }
    return OwnedAndClosed(state) ? state : QString();
}

QString SocketFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && OwnedAndClosed(runtime)) {
        const QString folder = runtime + QStringLiteral("/zubrel-regedit");
        if (PrivateFolder(folder)) {
            return folder;
        }
    }
    const QString fallback =
        QDir::tempPath() + QStringLiteral("/zubrel-regedit-") + QString::number(::getuid());
    if (PrivateFolder(fallback)) {
        return fallback;
    }
    // Someone else took the name in the shared temporary folder: the user's state folder is
    // the user's own, so single instance keeps working there.
    const QString state = StateFolder();
    if (state.isEmpty()) {
        return QString();
    }
    const QString folder = state + QStringLiteral("/zubrel-regedit");
    return PrivateFolder(folder) ? folder : QString();
}

// A live listener's socket takes connections even while its program is busy; the socket of a
// program that died refuses them.
bool Connects(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    return socket.waitForConnected(kTimeoutMilliseconds);
}

// Sends one request line and waits for the listener's "ok".
bool Request(const QString& className, const QString& title, const std::string& document,
             const QByteArray& line) {
    const QString path = SocketPath(className, title, document);
    if (path.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kTimeoutMilliseconds)) {
        return false;
    }
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(kTimeoutMilliseconds)) {
        return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(kTimeoutMilliseconds)) {
            return false;
        }
    }
    return socket.readLine().trimmed() == "ok";
}

int g_signalPipe[2] = {-1, -1};
struct sigaction g_previousTerm {};
struct sigaction g_previousInt {};

extern "C" void OnCloseSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

QString SocketPath(const QString& className, const QString& title, const std::string& document) {
    const QString folder = SocketFolder();
    if (folder.isEmpty()) {
        return QString();
    }
    const QByteArray key = (className + QLatin1Char('\n') + title + QLatin1Char('\n')).toUtf8() +
                           QByteArray::fromStdString(document);
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return folder + QStringLiteral("/window-") + QString::fromLatin1(digest.left(24));
}

bool FindWindow(const QString& className, const QString& title, const std::string& document) {
    const QString path = SocketPath(className, title, document);
    return !path.isEmpty() && Connects(path);
}

bool BringWindowToFront(const QString& className, const QString& title,
                        const std::string& document) {
    return Request(className, title, document, "front");
}

bool PostWindowMessage(const QString& className, const QString& title, const std::string& document,
                       std::uint32_t message) {
    return Request(className, title, document, "post " + QByteArray::number(message));
}

WindowListener::WindowListener(QObject* parent) : QObject(parent) {}

WindowListener::~WindowListener() = default;

Status WindowListener::Listen(const QString& className, const QString& title,
                              const std::string& document) {
    const QString path = SocketPath(className, title, document);
    if (path.isEmpty()) {
        return ERROR_ACCESS_DENIED;
    }
    delete m_server;
    m_server = new QLocalServer(this);
    // No socket options: with them Qt renames its socket over an existing one, which would take
    // the name from a live window. The folder is private, which is what keeps others out.
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this,
                    [this, socket] { ReadRequest(socket); });
        }
    });
    if (m_server->listen(path)) {
        return ERROR_SUCCESS;
    }
    if (m_server->serverError() != QAbstractSocket::AddressInUseError) {
        return ERROR_ACCESS_DENIED;
    }
    // The name is taken: by a live window, or by the socket of a process that died.
    if (Connects(path)) {
        return ERROR_FILE_EXISTS;
    }
    QLocalServer::removeServer(path);
    return m_server->listen(path) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

void WindowListener::ReadRequest(QLocalSocket* socket) {
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(kMaxRequestBytes).trimmed();
        const QList<QByteArray> words = line.split(' ');
        bool ok = true;
        std::uint32_t message = 0;
        if (line == "post" || words.value(0) == "post") {
            message = words.value(1).toUInt(&ok);
            ok = ok && words.size() == 2;
        } else if (line != "front") {
            ok = false;
        }
        if (!ok) {
            socket->abort();
            return;
        }
        socket->write("ok\n");
        socket->flush();
        if (line == "front") {
            emit bringToFrontRequested();
        } else if (words.value(0) == "post") {
            emit messagePosted(message);
        }
    }
    // A line longer than any request is not one.
    if (socket->bytesAvailable() > kMaxRequestBytes) {
        socket->abort();
    }
}

CloseSignals::CloseSignals(QObject* parent) : QObject(parent) {
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        emit closeRequested();
    });
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &g_previousTerm);
    ::sigaction(SIGINT, &action, &g_previousInt);
}

CloseSignals::~CloseSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::sigaction(SIGINT, &g_previousInt, nullptr);
    delete m_notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

}  // namespace zubrel::platform::instance
