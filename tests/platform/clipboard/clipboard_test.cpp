// The clipboard: registered formats by name, and text and private data placed together.
#include "platform/clipboard/clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace zubrel::platform::clipboard {
namespace {

// Exercises the clipboard functions against Qt's own clipboard, which the tests share and which
// keeps its contents from one test to the next. A test therefore sets the contents it depends on
// before it checks them. Formats are registered by name first, and the id returned then serves
// SetContents, Data, IsAvailable and FormatWatch.
class ClipboardTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Static, because QGuiApplication keeps a reference to argc and needs argv for as long as
        // it lives.
        static int argc = 1;
        static char name[] = "clipboard_test";
        static char* argv[] = {name, nullptr};
        static QGuiApplication application(argc, argv);
    }
};

TEST_F(ClipboardTest, SameNameGivesTheSameFormat) {
    const FormatId value = RegisterFormat(u"Zubrel Registry Value");
    EXPECT_GE(value, 0xC000u);
    EXPECT_EQ(RegisterFormat(u"Zubrel Registry Value"), value);
    // Names match without regard to case, and the MIME type below has the name in lower case with
    // hyphens for spaces.
    EXPECT_EQ(RegisterFormat(u"zubrel registry value"), value);
    const FormatId other = RegisterFormat(u"Another Format");
    EXPECT_NE(other, value);
    EXPECT_EQ(RegisterFormat(u""), 0u);
    EXPECT_EQ(MimeTypeOf(value),
              QStringLiteral("application/x-zubrel-clipboard-zubrel-registry-value"));
    EXPECT_TRUE(MimeTypeOf(0xBFFF).isEmpty());
    // No format was registered after `other`, so the next id has no name and no MIME type.
    EXPECT_TRUE(MimeTypeOf(other + 1).isEmpty());
}

TEST_F(ClipboardTest, TextAndPrivateDataArriveTogether) {
    const FormatId value = RegisterFormat(u"Zubrel Registry Value");
    // The length is given because the record holds NULs: 4 + 7 + 2 = 13 bytes.
    const QByteArray record("\x01\x00\x00\x00payload\x00\xff", 13);
    const QByteArray text("a\0b\0\0\0", 6);  // "ab" and its NUL, UTF-16LE
    ASSERT_TRUE(SetContents({{kUnicodeText, text}, {value, record}}));

    EXPECT_TRUE(IsAvailable(kUnicodeText));
    EXPECT_TRUE(IsAvailable(value));
    EXPECT_EQ(Data(value), record);
    EXPECT_EQ(Data(kUnicodeText), text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("ab"));

    // Text placed by another program replaces the private data.
    QGuiApplication::clipboard()->setText(QStringLiteral("outside"));
    EXPECT_FALSE(IsAvailable(value));
    EXPECT_EQ(Data(value), std::nullopt);
    // Seven letters and the terminating NUL, two bytes each, make 16.
    EXPECT_EQ(Data(kUnicodeText), QByteArray("o\0u\0t\0s\0i\0d\0e\0\0\0", 16));
}

TEST_F(ClipboardTest, UnknownFormatIsRefusedAndLeavesTheClipboard) {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    EXPECT_FALSE(SetContents({{0xBFFF, QByteArray("x")}}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(ClipboardTest, WatchFollowsEveryChangeOfContents) {
    const FormatId value = RegisterFormat(u"Zubrel Registry Value");
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    FormatWatch watch(value);
    std::vector<bool> told;
    QObject::connect(&watch, &FormatWatch::presenceChanged,
                     [&](bool present) { told.push_back(present); });
    EXPECT_FALSE(watch.Present());
    ASSERT_TRUE(SetContents({{value, QByteArray("record")}}));
    EXPECT_TRUE(watch.Present());
    // The format is present before and after this change, so the watch must stay silent; `told`
    // ends with one true and one false.
    ASSERT_TRUE(SetContents({{kUnicodeText, QByteArray("x\0\0\0", 4)}, {value, QByteArray("r")}}));
    EXPECT_TRUE(watch.Present());
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(watch.Present());
    EXPECT_EQ(told, (std::vector<bool>{true, false}));

    ASSERT_TRUE(SetContents({{value, QByteArray("record")}}));
    FormatWatch later(value);
    // A new watch takes its first state from the present contents, without waiting for a change.
    EXPECT_TRUE(later.Present());
}

}  // namespace
}  // namespace zubrel::platform::clipboard
