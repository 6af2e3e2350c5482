// Image strips with magenta transparent, and dialog units from the dialog font.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/dialog_units.h"
#include "platform/ui/image_strip.h"
#include "platform/ui/theme.h"
#include "ui_test_support.h"

namespace zubrel::platform::ui {
namespace {

// Checks an image strip cut into separate images with magenta made transparent, and dialog units
// turned into pixels from a font's base units. Both tests create the application first, as pixmaps
// and fonts need one.
const char* const kTwoImages[] = {"4 2 3 1",     "m c #FF00FF", "r c #FF0000",
                                  "b c #0000FF", "mrbb",        "rmbm"};

TEST(ImageStrip, MagentaIsTransparentAndTheStripIsCutLeftToRight) {
    test::EnsureApplication();
    // Cut at a width of 2, the rows "mrbb" and "rmbm" give a left image of "mr" over "rm" and a
    // right one of "bb" over "bm".
    const std::vector<QPixmap> images = SplitImageStrip(BitmapResource{109, kTwoImages}, 2);
    ASSERT_EQ(images.size(), 2u);
    const QImage left = images[0].toImage();
    const QImage right = images[1].toImage();
    struct Case {
        const QImage* image;
        QPoint at;
        QColor colour;
    };
    const Case cases[] = {
        {&left, {0, 0}, QColor(0, 0, 0, 0)},  {&left, {1, 0}, QColor(Qt::red)},
        {&left, {0, 1}, QColor(Qt::red)},     {&right, {0, 0}, QColor(Qt::blue)},
        {&right, {1, 1}, QColor(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        const QColor got = c.image->pixelColor(c.at);
        EXPECT_EQ(got.alpha(), c.colour.alpha()) << c.at.x() << "," << c.at.y();
        // A transparent pixel is compared by alpha alone; its colour is left open.
        if (c.colour.alpha() != 0) {
            EXPECT_EQ(got.rgb(), c.colour.rgb());
        }
    }
    EXPECT_TRUE(SplitImageStrip(BitmapResource{1, nullptr}).empty());
}

TEST(DialogUnits, UnitsAreQuartersAndEighthsOfTheFontsBaseUnitsRounded) {
    test::EnsureApplication();
    const DialogUnits units(DialogFont());
    ASSERT_GT(units.BaseX(), 0);
    ASSERT_GT(units.BaseY(), 0);
    EXPECT_EQ(units.X(4), units.BaseX());
    EXPECT_EQ(units.Y(8), units.BaseY());
    for (int u : {1, 2, 3, 5, 137}) {
        // Doubling and adding half the divisor rounds halves up in integer arithmetic: with a base
        // of 6, 3 units are 4.5 pixels, and (36 + 4) / 8 gives 5.
        EXPECT_EQ(units.X(u), (u * units.BaseX() * 2 + 4) / 8) << u;
        EXPECT_EQ(units.Y(u), (u * units.BaseY() * 2 + 8) / 16) << u;
    }
    // A larger font gives larger units.
    QFont large = DialogFont();
    // Doubling works only on a font sized in pixels; pixelSize() is -1 for one sized in points.
    large.setPixelSize(large.pixelSize() * 2);
    EXPECT_GT(DialogUnits(large).BaseX(), units.BaseX());
    EXPECT_GT(DialogUnits(large).BaseY(), units.BaseY());
    // The system's 137 x 154 templates fill the 240 x 268 client area.
    const QRect dialog = units.Rect(0, 0, 137, 154);
    // The tolerance allows for the font in use: bases of 7 and 14 would give 240 x 270.
    EXPECT_NEAR(dialog.width(), 240, 16);
    EXPECT_NEAR(dialog.height(), 268, 20);
}

}  // namespace
}  // namespace zubrel::platform::ui
