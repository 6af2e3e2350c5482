// Programs of the device started by the system: the help viewer and the browser.
#pragma once

#include <QString>

namespace zubrel::platform::launcher {

// Starts a device program with its argument text. "peghelp.exe" opens the help file at the topic
// ("file:zubhelp.htm#dlgfind"); other programs are unknown. Failures are silent.
void StartProgram(const QString& program, const QString& argument);

// The shell's execute: `file` "iexplore.exe" with the verb "open" opens `parameters`, a page
// address, in the desktop browser. Failures are silent.
void ShellExecute(const QString& verb, const QString& file, const QString& parameters);

// peghelp.exe with "file:zubhelp.htm#" + topic.
void ShowHelpTopic(const QString& topic);

// With ZUBREL_LAUNCH_LOG=<file> set, every launch appends one line "<program> <argument>" to
// that file instead of starting anything.
inline constexpr const char* kLaunchLogVariable = "ZUBREL_LAUNCH_LOG";

}  // namespace zubrel::platform::launcher
