// The launcher: with a launch log set, each launch is one line in it and nothing starts.
#include "platform/launcher/launcher.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zubrel::platform::launcher
