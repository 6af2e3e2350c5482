// Windows found by class name, title and the document they show across processes, through a
// per-user local socket: finding, bringing to the front and posting messages; and SIGTERM/SIGINT
// as close requests.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <string>

#include "platform/status.h"

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;

namespace zubrel::platform::instance {

// The private message that closes the main window as Exit does.
inline constexpr std::uint32_t kCloseMessage = 0x3FF;

// A window is found by its class name and title and by its `document`: the file it shows, as
// ResolvedPath gives it (bytes), so that one window runs per file; "" for none.
//
// The socket of a window: in $XDG_RUNTIME_DIR/zubrel-regedit, or in a private folder
// (/tmp/zubrel-regedit-<uid>, mode 0700) when that is missing or unsafe, or, when that name is
// taken by someone else, in $XDG_STATE_HOME/zubrel-regedit (~/.local/state by default).
QString SocketPath(const QString& className, const QString& title, const std::string& document);

// True when a live window of that class, title and document listens (even when it is busy).
bool FindWindow(const QString& className, const QString& title, const std::string& document);
// Asks that window to come to the front with its open dialog; false when there is none.
bool BringWindowToFront(const QString& className, const QString& title,
                        const std::string& document);
// Posts a message to that window; false when there is none.
bool PostWindowMessage(const QString& className, const QString& title, const std::string& document,
                       std::uint32_t message);

// Makes a window findable while it lives.
class WindowListener : public QObject {
    Q_OBJECT

  public:
    explicit WindowListener(QObject* parent = nullptr);
    ~WindowListener() override;

    // ERROR_SUCCESS; ERROR_FILE_EXISTS when a live window already has that class, title and
    // document (a socket left by a dead process is replaced); ERROR_ACCESS_DENIED when no
    // private folder can be had.
    Status Listen(const QString& className, const QString& title, const std::string& document);

  signals:
    void bringToFrontRequested();
    void messagePosted(std::uint32_t message);

  private:
    void ReadRequest(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
};

// SIGTERM and SIGINT, turned into closeRequested on the event loop. One at a time.
class CloseSignals : public QObject {
    Q_OBJECT

  public:
    explicit CloseSignals(QObject* parent = nullptr);
    ~CloseSignals() override;

  signals:
    void closeRequested();

  private:
    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace zubrel::platform::instance
