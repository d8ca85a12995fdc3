/*
 * Holds the colour combo box to a list written out here, then checks its selection signal, its
 * swatches, its drop-down and the room for its text. A row of the list and an index in the box are
 * the same number, which is why the tests address entries by index. The first 20 rows are fixed
 * colours and the other 25 are system colours, so system colour n sits at row 20 + n. What a
 * system colour looks like comes from a table outside the box, which the swatch test changes and
 * resets.
 */
#include <gtest/gtest.h>
#include <QTest>
#include <QStyle>
#include <QScrollBar>
#include <QAbstractItemView>

#include <QIcon>
#include <QImage>
#include <QSignalSpy>

#include <climits>

#include "platform/widgets/ColorConstants.h"
#include "platform/widgets/JvColorComboBox.h"

using namespace trosk;

namespace {

// Value keeps red in its lowest byte, the reverse of Qt's order: 0xF0CAA6 is red A6, green CA,
// blue F0. System colours are INT_MIN plus their index.
struct Expected {
    TColor Value;
    const char* Name;
};

// The list as the window's layout gives it, written out independently.
const Expected List[45] = {
    {0x000000, "Black"},
    {0x000080, "Maroon"},
    {0x008000, "Green"},
    {0x008080, "Olive green"},
    {0x800000, "Navy blue"},
    {0x800080, "Purple"},
    {0x808000, "Teal"},
    {0x808080, "Gray"},
    {0xC0C0C0, "Silver"},
    {0x0000FF, "Red"},
    {0x00FF00, "Lime"},
    {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},
    {0xFF00FF, "Fuchsia"},
    {0xFFFF00, "Aqua"},
    {0xFFFFFF, "White"},
    {0xC0DCC0, "Money green"},
    {0xF0CAA6, "Sky blue"},
    {0xF0FBFF, "Cream"},
    {0xA4A0A0, "Medium gray"},
    {INT_MIN + 0, "Scrollbar"},
    {INT_MIN + 1, "Desktop background"},
    {INT_MIN + 2, "Active window title bar"},
    {INT_MIN + 3, "Inactive window title bar"},
    {INT_MIN + 4, "Menu background"},
    {INT_MIN + 5, "Window background"},
    {INT_MIN + 6, "Window frame"},
    {INT_MIN + 7, "Menu text"},
    {INT_MIN + 8, "Window text"},
    {INT_MIN + 9, "Active window title bar text"},
    {INT_MIN + 10, "Active window border"},
    {INT_MIN + 11, "Inactive window border"},
    {INT_MIN + 12, "Application workspace"},
    {INT_MIN + 13, "Selection background"},
    {INT_MIN + 14, "Selection text"},
    {INT_MIN + 15, "Button face"},
    {INT_MIN + 16, "Button shadow"},
    {INT_MIN + 17, "Dimmed text"},
    {INT_MIN + 18, "Button text"},
    {INT_MIN + 19, "Inactive window title bar text"},
    {INT_MIN + 20, "Button highlight"},
    {INT_MIN + 21, "Dark shadow 3D elements"},
    {INT_MIN + 22, "Highlight 3D elements"},
    {INT_MIN + 23, "Tooltip text"},
    {INT_MIN + 24, "Tooltip background"},
};

// Reads the middle of the icon, away from any border drawn round the swatch. The position comes
// from the image's own size, so it holds if the pixmap is larger than iconSize. The index must
// name an entry that has an icon.
QRgb SwatchCentre(const TJvColorComboBox& Box, int Index) {
    const QImage Picture = Box.itemIcon(Index).pixmap(Box.iconSize()).toImage();
    return Picture.pixel(Picture.width() / 2, Picture.height() / 2);
}

TEST(ColorComboBox, ListsTheFortyFiveColoursInOrder) {
    TJvColorComboBox Box;
    // The two size checks end the test on a mismatch, before the loop could index past the end of
    // Entries.
    ASSERT_EQ(Box.count(), 45);
    ASSERT_EQ(TJvColorComboBox::Entries().size(), 45u);
    for (int I = 0; I < 45; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Box.itemText(I).toStdString(), List[I].Name);
        EXPECT_EQ(Box.itemData(I).toInt(), List[I].Value);
        EXPECT_EQ(TJvColorComboBox::Entries()[static_cast<size_t>(I)].first, List[I].Value);
        EXPECT_FALSE(Box.itemIcon(I).isNull());
    }
}

TEST(ColorComboBox, KeyEntries) {
    TJvColorComboBox Box;
    EXPECT_EQ(Box.itemData(0).toInt(), 0);
    EXPECT_EQ(Box.itemData(10).toInt(), 0x00FF00);
    EXPECT_EQ(Box.itemText(10), QStringLiteral("Lime"));
    // Button face has system index 15, so it sits at row 20 + 15 = 35. As a signed 32-bit number
    // 0x8000000F is INT_MIN + 15, the same value.
    EXPECT_EQ(Box.itemData(35).toInt(), INT_MIN + 15);
    EXPECT_EQ(clBtnFace, static_cast<TColor>(0x8000000Fu));
}

TEST(ColorComboBox, StartsOnLimeWithoutSignal) {
    TJvColorComboBox Box;
    // A plain QComboBox settles on row 0 when its first item is added, so starting on row 10 takes
    // a choice of its own.
    EXPECT_EQ(Box.ColorValue(), clLime);
    EXPECT_EQ(Box.currentIndex(), 10);
}

TEST(ColorComboBox, SelectingReportsTheValueAndChanges) {
    TJvColorComboBox Box;
    // Attached after construction, so the counts below start at zero whatever the box did while it
    // was filled.
    QSignalSpy Changed(&Box, &TJvColorComboBox::Changed);
    Box.SetColorValue(clBtnFace);
    EXPECT_EQ(Box.ColorValue(), INT_MIN + 15);
    EXPECT_EQ(Changed.count(), 1);
    Box.SetColorValue(clBtnFace);  // no change, no signal
    EXPECT_EQ(Changed.count(), 1);
    Box.SetColorValue(0x123456);  // not in the list: ignored
    EXPECT_EQ(Box.ColorValue(), clBtnFace);
    EXPECT_EQ(Changed.count(), 1);
    // Goes past SetColorValue, so the signal has to follow the change of index and not just that
    // setter.
    Box.setCurrentIndex(0);  // as a user's choice arrives
    EXPECT_EQ(Box.ColorValue(), clBlack);
    EXPECT_EQ(Changed.count(), 2);
}

TEST(ColorComboBox, SwatchesShowFixedAndSystemColours) {
    ResetSysColors();
    // Set before the box exists, so its first swatches are already drawn with this colour.
    SetSysColor(clBtnFaceIndex, 0x0000FF);  // button face: pure red
    TJvColorComboBox Box;
    EXPECT_EQ(SwatchCentre(Box, 35), qRgb(255, 0, 0));
    EXPECT_EQ(SwatchCentre(Box, 12), qRgb(0, 0, 255));         // Blue = $FF0000
    EXPECT_EQ(SwatchCentre(Box, 17), qRgb(0xA6, 0xCA, 0xF0));  // Sky blue
    SetSysColor(clBtnFaceIndex, 0x00FF00);
    // The icons are stored pictures; this redraws them after the table has changed.
    Box.UpdateSwatches();
    EXPECT_EQ(SwatchCentre(Box, 35), qRgb(0, 255, 0));
    // The table outlives this test, so its defaults are put back for the others. The checks above
    // use EXPECT, so a failed one still reaches this line.
    ResetSysColors();
}

// The 45 colours open as a list of about 16 rows that scrolls, not as one
// list the height of the screen.
TEST(ColorComboBox, ListShowsSixteenRowsAndScrolls) {
    TJvColorComboBox Box;
    Box.resize(119, 21);
    Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    // With a non-zero hint Qt ignores the limit on visible rows for a box that is not editable.
    EXPECT_EQ(Box.style()->styleHint(QStyle::SH_ComboBox_Popup, nullptr, &Box), 0);
    Box.showPopup();
    QAbstractItemView* View = Box.view();
    ASSERT_TRUE(View->isVisible());
    const int Row = View->sizeHintForRow(0);
    // Also keeps the division below from dividing by zero.
    ASSERT_GT(Row, 0);
    // Whole rows only: a viewport 272 pixels high with rows of 17 gives 16. The range of 14 to 18
    // leaves room for differences between styles.
    const int Rows = View->viewport()->height() / Row;
    EXPECT_GE(Rows, 14);
    EXPECT_LE(Rows, 18);
    EXPECT_GT(View->verticalScrollBar()->maximum(), 0);
    Box.hidePopup();
}

// At 96 pixels per inch the window's box (130 pixels at 109 dpi) is 115
// pixels wide and its font 11 pixels high: the names of the usual colours
// must show whole, the longest ones in the tool tip.
TEST(ColorComboBox, NamesFitTheBoxAtNinetySixDpi) {
    TJvColorComboBox Box;
    QFont Font;
    // Qt takes the second family where the first is not installed.
    Font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")});
    Font.setPixelSize(11);
    Box.setFont(Font);
    Box.resize(115, 19);
    Box.show();
    for (const char* Name : {"Lime", "Button face", "Fuchsia", "Medium gray", "Window text"}) {
        const QString Text = QString::fromLatin1(Name);
        EXPECT_GE(Box.TextRect().width(), Box.fontMetrics().horizontalAdvance(Text)) << Name;
    }
    EXPECT_TRUE(Box.rect().contains(Box.TextRect()));
    // The width check alone would pass with text running over the swatch, so the two areas must
    // also be apart.
    EXPECT_FALSE(Box.SwatchRect().intersects(Box.TextRect()));
    Box.setCurrentIndex(Box.findText(QStringLiteral("Inactive window title bar text")));
    EXPECT_TRUE(Box.toolTip().contains(QStringLiteral("Inactive window title bar text")));
}

}  // namespace
