// The launcher: with a launch log set, each launch is one line in it and nothing starts.
#include "platform/launcher/launcher.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QUrl>

#include "temp_folder.h"
#include "ui_test_support.h"

namespace zubrel::platform::launcher {
namespace {

TEST(Launcher, EachLaunchAppendsOneLine) {
    test::EnsureApplication();
    test::LaunchLog log;
    StartProgram(QStringLiteral("peghelp.exe"), QStringLiteral("file:zubhelp.htm#MAIN_CONTENTS"));
    ShowHelpTopic(QStringLiteral("dlgeditdword"));
    ShellExecute(QStringLiteral("open"), QStringLiteral("iexplore.exe"),
                 QStringLiteral("http://www.zubrel.example/Products"));
    EXPECT_EQ(log.Lines(), (QStringList{
                               QStringLiteral("peghelp.exe file:zubhelp.htm#MAIN_CONTENTS"),
                               QStringLiteral("peghelp.exe file:zubhelp.htm#dlgeditdword"),
                               QStringLiteral("iexplore.exe http://www.zubrel.example/Products"),
                           }));
}

// Stands in for the desktop's handler of file addresses: keeps what it was asked to open.
class OpenedUrls : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> urls;

  public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

// Sets an environment variable for the test's duration, and puts the old value back.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedEnvironment() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

  private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// The build's install rule puts the help file where the launcher looks among the installed data
// folders: peghelp.exe with each topic the windows ask for opens that file at the topic, and
// the file has a section of that id.
TEST(Launcher, OpensTheInstalledHelpFileAtEachTopic) {
    test::EnsureApplication();
    const testsupport::TempFolder prefix;
    ASSERT_FALSE(prefix.Path().empty());
    QProcess install;
    install.start(
        QStringLiteral(ZUBREL_CMAKE),
        {QStringLiteral("-DCMAKE_INSTALL_PREFIX=") + QString::fromStdString(prefix.File("usr")),
         QStringLiteral("-P"), QStringLiteral(ZUBREL_HELP_INSTALL_SCRIPT)});
    ASSERT_TRUE(install.waitForFinished(60000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const ScopedEnvironment noLog(kLaunchLogVariable, QByteArray());
    const ScopedEnvironment home("XDG_DATA_HOME", QByteArray::fromStdString(prefix.File("home")));
    const ScopedEnvironment dirs("XDG_DATA_DIRS",
                                 QByteArray::fromStdString(prefix.File("usr/share")));
    OpenedUrls opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "Open");
    const QString installed =
        QString::fromStdString(prefix.File("usr/share/zubrel-regedit/zubhelp.htm"));
    QFile file(installed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << installed.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    const QStringList topics = {"MAIN_CONTENTS",      "dlgfind",      "dlgeditstring",
                                "dlgeditmultistring", "dlgeditdword", "dlgeditbinary",
                                "dlgimportconfirm",   "favorites"};
    for (const QString& topic : topics) {
        SCOPED_TRACE(topic.toStdString());
        opened.urls.clear();
        ShowHelpTopic(topic);
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_EQ(opened.urls.front().toLocalFile(), installed);
        EXPECT_EQ(opened.urls.front().fragment(), topic);
        EXPECT_TRUE(text.contains(QStringLiteral("<section id=\"%1\">").arg(topic)));
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

}  // namespace
}  // namespace zubrel::platform::launcher

#include "launcher_test.moc"
