// The package as a desktop and a packager meet it: what cmake --install puts under a prefix, the
// editor's manual page against its --help, the AppStream metadata and the desktop entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "command_output.h"
#include "temp_folder.h"

namespace zubrel::app::testing {
namespace {

namespace fs = std::filesystem;
using testsupport::ManualText;
using testsupport::OptionsNamed;
using testsupport::ReadText;
using testsupport::RunCommandLine;

// Checks the built package from outside, by running programs through the shell and searching the
// text of files. The install test works in a temporary prefix, while the others read the manual
// page and metadata from the build folder and the desktop entry from the source folder, so the
// build has to be finished before they run. Paths come from macros that are joined to string
// literals at compile time. The external validators are consulted where the machine has them,
// after the tests' own checks.
const std::string kMetainfo =
    ZUBREL_BUILD_DIR "/src/app/example.zubrel.RegistryEditor.metainfo.xml";
const std::string kDesktopEntry = ZUBREL_SOURCE_DIR "/src/app/zubrel-regedit.desktop";

// The shell's own lookup answers through its exit code, and what it prints is dropped. The name
// goes into the command unquoted, so pass a plain program name.
bool HasTool(const std::string& name) {
    return RunCommandLine("command -v " + name + " >/dev/null").exitCode == 0;
}

TEST(PackageTest, InstallPutsEveryPieceUnderThePrefix) {
    const testsupport::TempFolder prefix;
    ASSERT_FALSE(prefix.Path().empty());
    // The single quotes keep a path with spaces in one piece. Error output is merged into the
    // captured text so that a failed install explains itself in the assertion below.
    const testsupport::CommandOutput installed =
        RunCommandLine("'" ZUBREL_CMAKE "' --install '" ZUBREL_BUILD_DIR "' --prefix '" +
                       prefix.Path().string() + "' 2>&1");
    ASSERT_EQ(installed.exitCode, 0) << installed.out;
    for (const char* file :
         {"bin/zubrel-regedit", "bin/regtool", "share/man/man1/regtool.1",
          "share/man/man1/zubrel-regedit.1", "share/bash-completion/completions/regtool",
          "share/metainfo/example.zubrel.RegistryEditor.metainfo.xml",
          "share/applications/zubrel-regedit.desktop", "share/zubrel-regedit/zubhelp.htm",
          "share/icons/hicolor/16x16/apps/zubrel-regedit.png",
          "share/icons/hicolor/32x32/apps/zubrel-regedit.png",
          "share/icons/hicolor/48x48/apps/zubrel-regedit.png",
          "share/icons/hicolor/256x256/apps/zubrel-regedit.png"}) {
        const fs::path path = prefix.Path() / file;
        EXPECT_TRUE(fs::is_regular_file(path)) << file;
        // file_size throws for a missing path, so a missing file counts as size 0 instead: the
        // check fails for that file and the loop still goes on to the rest.
        EXPECT_GT(fs::exists(path) ? fs::file_size(path) : 0, 0u) << file;
    }
    // The installed programs run from there.
    for (const char* program : {"bin/regtool", "bin/zubrel-regedit"}) {
        const testsupport::CommandOutput version =
            RunCommandLine("'" + (prefix.Path() / program).string() + "' --version");
        EXPECT_EQ(version.exitCode, 0) << program;
        EXPECT_NE(version.out.find(ZUBREL_VERSION), std::string::npos) << version.out;
    }
}

TEST(PackageTest, EditorManualNamesEveryOptionOfHelp) {
    const testsupport::CommandOutput help = RunCommandLine("'" ZUBREL_REGEDIT "' --help");
    ASSERT_EQ(help.exitCode, 0);
    const std::string page = ManualText(ReadText(ZUBREL_BUILD_DIR "/src/app/zubrel-regedit.1"));
    ASSERT_NE(page, "");
    const std::set<std::string> options = OptionsNamed(help.out);
    // Were OptionsNamed to find nothing in the help text, the loop below would pass without
    // testing anything; two options known to be there rule that out.
    EXPECT_TRUE(options.count("--help") == 1 && options.count("--version") == 1) << help.out;
    for (const std::string& option : options) {
        EXPECT_NE(page.find(option), std::string::npos) << option;
    }
    for (const char* piece :
         {".SH SYNOPSIS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXIT STATUS", ".SH EXAMPLES",
          "ZUBREL_REGISTRY", "ZUBREL_ZOOM", "ZUBREL_CODEPAGE"}) {
        EXPECT_NE(page.find(piece), std::string::npos) << piece;
        // Pieces that start with a dot are section headings of the manual's markup and are not
        // expected in the help. The others are environment variables that both texts must name:
        // ".SH FILES" passes on its first character, "ZUBREL_ZOOM" has to be found in help.out.
        EXPECT_TRUE(piece[0] == '.' || help.out.find(piece) != std::string::npos) << piece;
    }
}

// What a software centre needs of the metadata, checked here whether or not the validator of
// AppStream is installed; with it, the validator passes the file too.
TEST(PackageTest, MetainfoHoldsWhatASoftwareCentreShows) {
    const std::string xml = ReadText(kMetainfo);
    ASSERT_NE(xml, "");
    for (const std::string& piece : std::vector<std::string>{
             "<component type=\"desktop-application\">", "<id>example.zubrel.RegistryEditor</id>",
             "<metadata_license>CC0-1.0</metadata_license>",
             "<project_license>MIT</project_license>", "<name>Zubrel Registry Editor</name>",
             "<summary>", "<description>",
             "<launchable type=\"desktop-id\">zubrel-regedit.desktop</launchable>",
             "<content_rating", std::string("<release version=\"") + ZUBREL_VERSION + "\""}) {
        EXPECT_NE(xml.find(piece), std::string::npos) << piece;
    }
    // Each screenshot says what it shows.
    std::size_t screenshots = 0;
    for (std::size_t at = xml.find("<screenshot"); at != std::string::npos;
         at = xml.find("<screenshot", at + 1)) {
        // The search text is also the start of the enclosing list's tag. Comparing 12 characters
        // tells them apart: the list's tag has an "s" in twelfth place, a single screenshot has a
        // space or ">" there.
        if (xml.compare(at, 12, "<screenshots") == 0) {
            continue;
        }
        ++screenshots;
        // Cut off before the closing tag, so that a caption or image of the next screenshot cannot
        // stand in for one missing here.
        const std::string one = xml.substr(at, xml.find("</screenshot>", at) - at);
        EXPECT_NE(one.find("<caption>"), std::string::npos) << one;
        EXPECT_NE(one.find("<image"), std::string::npos) << one;
    }
    EXPECT_GE(screenshots, 1u);
    if (HasTool("appstreamcli")) {
        const testsupport::CommandOutput validated =
            RunCommandLine("appstreamcli validate --no-net '" + kMetainfo + "' 2>&1");
        EXPECT_EQ(validated.exitCode, 0) << validated.out;
    }
}

TEST(PackageTest, DesktopEntryHasOneMainCategory) {
    const std::string entry = ReadText(kDesktopEntry);
    const std::size_t line = entry.find("\nCategories=");
    ASSERT_NE(line, std::string::npos);
    const std::size_t from = line + std::string_view("\nCategories=").size();
    // The value runs to the end of its line. If the entry ends without a newline, find gives npos
    // and substr stops at the end of the text.
    const std::string list = entry.substr(from, entry.find('\n', from) - from);
    const std::set<std::string> mainCategories{
        "AudioVideo", "Audio",  "Video",   "Development", "Education", "Game",   "Graphics",
        "Network",    "Office", "Science", "Settings",    "System",    "Utility"};
    std::size_t main = 0;
    for (std::size_t start = 0; start < list.size();) {
        // The last name may lack its semicolon, so npos is capped at the list's size.
        // "System;Utility;" gives "System" at 0 to 6 and "Utility" at 7 to 14; start then becomes
        // 15, the size, and the loop ends without an empty name. That list would count 2 and fail.
        const std::size_t end = std::min(list.find(';', start), list.size());
        main += mainCategories.count(list.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(main, 1u) << list;
    if (HasTool("desktop-file-validate")) {
        const testsupport::CommandOutput validated =
            RunCommandLine("desktop-file-validate '" + kDesktopEntry + "' 2>&1");
        EXPECT_EQ(validated.exitCode, 0);
        // Stricter than the exit code alone: a warning that leaves the code at 0 fails the test
        // too.
        EXPECT_EQ(validated.out, "");
    }
}

}  // namespace
}  // namespace zubrel::app::testing
