// The views as a person sees them: where the focus is at start, whole key names, the list's
// columns beside its scroll bar, its hidden border, and which view has the focus.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "editor_fixture.h"
#include "platform/ui/theme.h"
#include "registry/value_type.h"

namespace zubrel::mainwindow::testing {
namespace {

using registry::REG_SZ;
using registry::RootKey;

// Starts the whole editor on a prepared registry and checks what reaches the screen through focus
// flags, widget geometry and counted pixels. A test first puts its keys, values or settings in the
// fixture's m_registry and then calls Start(). Tests about a key select it with Tree().Navigate(),
// and most call Settle() before they measure. CountColour serves the tests of the border and of
// the selection, where only the painted result tells.
constexpr RootKey kHkcu = RootKey::HKEY_CURRENT_USER;

// How many pixels of the widget's area `rect` (in its own coordinates) have the colour.
int CountColour(QWidget& widget, const QRect& rect, const QColor& colour) {
    // The grab paints the widget with its children into an image whose origin is the widget's own
    // corner, so `rect` indexes it directly at a device pixel ratio of 1.
    const QImage image = widget.grab().toImage();
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside it, hence <=; a 1 by 1 rect
    // visits one pixel and yields 0 or 1.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            // Only an exact match counts: the blended edge pixels of smoothed text are left out,
            // so callers ask for more than 0, not for an area.
            count += image.pixelColor(x, y) == colour ? 1 : 0;
        }
    }
    return count;
}

TEST_F(EditorTest, StartUpGivesTheFocusToTheViewOfTheMode) {
    struct Case {
        std::uint32_t mode;
        bool tree, list;
    };
    const Case cases[] = {{0, true, false}, {1, false, true}, {2, false, true}, {3, false, false}};
    m_registry.CreateSettingsKey();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The mode sits in the low two bits below the constant 12, so the cases store 12, 13, 14
        // and 15. It must be stored before Start(), and Exit() ends each pass so that the next one
        // starts up anew.
        m_registry.SetSetting(u"View", registry::REG_BINARY, Word(12 | c.mode));
        Start();
        EXPECT_EQ(Tree().hasFocus(), c.tree);
        EXPECT_EQ(Values().hasFocus(), c.list);
        Exit();
    }
}

TEST_F(EditorTest, TreeShowsDeepAndLongNamesWholeAndScrollsSideways) {
    const std::u16string path = u"\\One\\Two\\Three\\Four\\Five\\Six\\Seven\\ContextMenus";
    m_registry.CreateKey(kHkcu, path);
    Start();
    KeyNode* deep = Tree().Navigate(kHkcu, path);
    ASSERT_NE(deep, nullptr);
    const QRect rect = Tree().visualItemRect(deep);
    // Icon and text alone, without margins or indentation, so this is the least width at which the
    // name is whole.
    const int labelWidth =
        Tree().iconSize().width() + Tree().fontMetrics().horizontalAdvance(deep->text(0));
    EXPECT_GE(rect.width(), labelWidth);
    // Navigating scrolls sideways to the selected label.
    EXPECT_GE(rect.left(), 0);
    EXPECT_LE(rect.left() + labelWidth, Tree().viewport()->width());
    QScrollBar* sideways = Tree().horizontalScrollBar();
    // Without a range to scroll, the check at the far end below would prove nothing.
    ASSERT_GT(sideways->maximum(), 0);
    sideways->setValue(sideways->maximum());
    EXPECT_LE(Tree().visualItemRect(deep).right(), Tree().viewport()->width());
}

// The column widens and narrows with the labels shown: expanding, collapsing, renaming.
TEST_F(EditorTest, TreeColumnFollowsTheLabelsShown) {
    m_registry.CreateKey(kHkcu, u"\\Top\\AChildNameWiderThanTheTree");
    Start();
    KeyNode* top = Tree().Navigate(kHkcu, u"\\Top");
    ASSERT_NE(top, nullptr);
    Settle();
    KeyNode* child = top->child(0);
    ASSERT_NE(child, nullptr);
    // Measures the node at the time of the call, so the same check serves before and after the
    // rename.
    const auto shownWhole = [&](KeyNode* node) {
        return Tree().visualItemRect(node).width() >=
               Tree().iconSize().width() + Tree().fontMetrics().horizontalAdvance(node->text(0));
    };
    EXPECT_TRUE(shownWhole(child));
    const int expanded = Tree().columnWidth(0);

    TapExpandButton(top);
    // Proves that the tap collapsed the node; otherwise a column that kept its width could be
    // blamed on the wrong step.
    ASSERT_FALSE(top->isExpanded());
    EXPECT_LT(Tree().columnWidth(0), expanded);
    TapExpandButton(top);
    ASSERT_TRUE(top->isExpanded());
    EXPECT_EQ(Tree().columnWidth(0), expanded);

    // Looked up again after the collapse and after the rename, so the test does not depend on the
    // old node outliving either.
    child = top->child(0);
    TapNode(child);
    QTest::keyClick(&Tree(), Qt::Key_F2);
    Settle();
    auto* field = qobject_cast<QLineEdit*>(Tree().LabelEditor());
    ASSERT_NE(field, nullptr);
    // With the old name selected, the typed text replaces it instead of being added to it.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("AChildNameWiderThanTheTreeAndLongerStill"));
    QTest::keyClick(field, Qt::Key_Return);
    Settle();
    child = top->child(0);
    ASSERT_EQ(child->text(0), QStringLiteral("AChildNameWiderThanTheTreeAndLongerStill"));
    EXPECT_GT(Tree().columnWidth(0), expanded);
    EXPECT_TRUE(shownWhole(child));
}

TEST_F(EditorTest, ValueListColumnsFitBesideItsScrollBar) {
    // The two letters keep the 30 names distinct: i = 0 to 25 gives ValueAa to ValueZa, and 26 to
    // 29 gives ValueAb to ValueDb. A repeated name would leave fewer rows than the count expected
    // below.
    for (int i = 0; i < 30; ++i) {
        m_registry.SetValue(
            kHkcu, u"\\Many",
            u"Value" + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'a' + i / 26), REG_SZ,
            Utf16(u"x"));
    }
    Start();
    Tree().Navigate(kHkcu, u"\\Many");
    Settle();
    ASSERT_EQ(Values().RowCount(), 30);
    EXPECT_TRUE(Values().verticalScrollBar()->isVisible());
    EXPECT_EQ(Values().verticalScrollBar()->width(), 13);
    EXPECT_FALSE(Values().horizontalScrollBar()->isVisible());
    // The viewport is what remains beside the scroll bar, so equality means the two columns fill
    // it with neither a gap nor a hidden part.
    EXPECT_EQ(Values().viewport()->width(),
              ValueList::kNameColumnWidth + ValueList::kDataColumnWidth);
}

// The list lies one pixel outside the window on each side: no frame line shows at x 0 or 239.
TEST_F(EditorTest, ValueListBorderIsOutOfSight) {
    m_registry.SetValue(kHkcu, u"\\Few", u"One", REG_SZ, Utf16(u"1"));
    Start();
    Tree().Navigate(kHkcu, u"\\Few");
    Settle();
    const QRect list = Values().geometry();
    const int blankY = list.bottom() - 6;  // below the one row, above the status bar
    const QColor base = Values().palette().color(QPalette::Base);
    // A rect of one pixel makes the count 1 exactly when that pixel has the list's background
    // colour; a frame line there would give 0.
    EXPECT_EQ(CountColour(Window(), QRect(0, blankY, 1, 1), base), 1);
    EXPECT_EQ(CountColour(Window(), QRect(Window().width() - 1, blankY, 1, 1), base), 1);
}

TEST_F(EditorTest, SelectionOfTheViewWithoutFocusIsDrawnInTheInactiveColour) {
    m_registry.SetValue(kHkcu, u"\\Key", u"Name", REG_SZ, Utf16(u"1"));
    Start();
    KeyNode* key = Tree().Navigate(kHkcu, u"\\Key");
    // Selected without a tap, which would open the value's editor.
    Values().SelectRow(0);
    Settle();
    ASSERT_EQ(Values().FocusedRow(), std::optional<int>(0));
    const QColor active = Values().palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactive = platform::ui::InactiveSelectionColor();
    // Were the two colours equal, the counts below could not tell which view has the focus.
    ASSERT_NE(active, inactive);
    // Both rects are asked for at each use, because they may move when the focus changes.
    auto nodeRect = [&] { return Tree().visualItemRect(key); };
    auto rowRect = [&] { return Values().visualItemRect(Values().topLevelItem(0)); };

    struct Case {
        const char* focused;
        QWidget* hasFocus;
    };
    for (const Case c : {Case{"list", &Values()}, Case{"tree", &Tree()}}) {
        SCOPED_TRACE(c.focused);
        c.hasFocus->setFocus(Qt::MouseFocusReason);
        Settle();
        const bool treeFocused = c.hasFocus == &Tree();
        // Each selection must show one colour and have no pixel of the other. With the list
        // focused, treeFocused is false: the node needs inactive pixels and no active ones, and
        // the row the reverse.
        EXPECT_EQ(CountColour(*Tree().viewport(), nodeRect(), active) > 0, treeFocused);
        EXPECT_EQ(CountColour(*Tree().viewport(), nodeRect(), inactive) > 0, !treeFocused);
        EXPECT_EQ(CountColour(*Values().viewport(), rowRect(), active) > 0, !treeFocused);
        EXPECT_EQ(CountColour(*Values().viewport(), rowRect(), inactive) > 0, treeFocused);
    }
}

}  // namespace
}  // namespace zubrel::mainwindow::testing
