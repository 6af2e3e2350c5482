// Launching the help viewer and the browser, or logging the launch when a log is configured.
#include "platform/launcher/launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace zubrel::platform::launcher {

namespace {

// True when launches go to the log; the line is then written there.
bool Logged(const QString& line) {
    const QString path = qEnvironmentVariable(kLaunchLogVariable);
    if (path.isEmpty()) {
        return false;
    }
    QFile log(path);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write(line.toUtf8() + '\n');
    }
    return true;
}

// The help file of that name among the installed data folders and beside the program.
QString FindHelpFile(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        return QString();
    }
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                     QStringLiteral("zubrel-regedit/") + name);
    if (!installed.isEmpty()) {
        return installed;
    }
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    return QFileInfo(beside).isFile() ? beside : QString();
}

// "file:zubhelp.htm#topic": the help file opened at the topic, when the file is there.
void OpenHelp(const QString& argument) {
    QString reference = argument;
    if (reference.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        reference = reference.mid(5);
    }
    const qsizetype hash = reference.indexOf(QLatin1Char('#'));
    const QString file = FindHelpFile(hash >= 0 ? reference.left(hash) : reference);
    if (file.isEmpty()) {
        return;
    }
    QUrl url = QUrl::fromLocalFile(file);
    if (hash >= 0) {
        url.setFragment(reference.mid(hash + 1));
    }
    QDesktopServices::openUrl(url);
}

}  // namespace

void StartProgram(const QString& program, const QString& argument) {
    if (Logged(program + QLatin1Char(' ') + argument)) {
        return;
    }
    if (program.compare(QLatin1String("peghelp.exe"), Qt::CaseInsensitive) == 0) {
        OpenHelp(argument);
    }
}

void ShellExecute(const QString& verb, const QString& file, const QString& parameters) {
    if (Logged(file + QLatin1Char(' ') + parameters)) {
        return;
    }
    if (file.compare(QLatin1String("iexplore.exe"), Qt::CaseInsensitive) != 0 ||
        (!verb.isEmpty() && verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)) {
        return;
    }
    // Only web pages: a page address is never turned into a local program or file.
    const QUrl url(parameters, QUrl::StrictMode);
    if (url.isValid() &&
        (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        QDesktopServices::openUrl(url);
    }
}

void ShowHelpTopic(const QString& topic) {
    StartProgram(QStringLiteral("peghelp.exe"), QStringLiteral("file:zubhelp.htm#") + topic);
}

}  // namespace zubrel::platform::launcher
