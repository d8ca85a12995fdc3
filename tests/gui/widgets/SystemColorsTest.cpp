/*
 * Installs a palette through InstallSystemColorsFromPalette() and reads the result back with
 * GetSysColor() to pin down which Qt role feeds which colour index. The colour table is shared
 * state: a test resets it first so that leftovers from earlier tests do not count, and resets it
 * again at the end so that its own palette does not leak. A second test pins the byte order.
 */
#include <gtest/gtest.h>

#include <QPalette>

#include "platform/Graphics.h"
#include "platform/widgets/SystemColors.h"

using namespace trosk;

namespace {

struct RoleCase {
    int32_t Index;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// Every role a colour of its own: red = 10 * role + group, so a mix-up shows.
QColor Distinct(QPalette::ColorGroup Group, QPalette::ColorRole Role) {
    // Active, Disabled and Inactive are 0, 1 and 2, so disabled Text, role 6, gets red 61 and blue
    // 194. Red stays within 255 for role numbers up to 25.
    return QColor(10 * static_cast<int>(Role) + static_cast<int>(Group), 7,
                  200 - static_cast<int>(Role));
}

// Red in the low byte, then green, then blue, the reverse of the usual 0xRRGGBB.
int32_t Rgb(const QColor& C) { return C.red() | (C.green() << 8) | (C.blue() << 16); }

TEST(SystemColors, FilledFromTheDesktopPalette) {
    ResetSysColors();
    // Read before the palette is installed, since afterwards there would be nothing to compare
    // with.
    const int32_t Classic[] = {GetSysColor(0), GetSysColor(1), GetSysColor(2), GetSysColor(9)};
    QPalette Palette;
    for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int Role = 0; Role < QPalette::NColorRoles; ++Role)
            if (Role != QPalette::NoRole)
                Palette.setColor(Group, static_cast<QPalette::ColorRole>(Role),
                                 Distinct(Group, static_cast<QPalette::ColorRole>(Role)));
    InstallSystemColorsFromPalette(Palette);
    // Index 17 is the one row taken from the disabled group; the others must come from the active
    // group.
    const RoleCase Cases[] = {
        {4, QPalette::Active, QPalette::Window},      // menu
        {5, QPalette::Active, QPalette::Base},        // window
        {7, QPalette::Active, QPalette::WindowText},  // menu text
        {8, QPalette::Active, QPalette::Text},        // window text
        {13, QPalette::Active, QPalette::Highlight},
        {14, QPalette::Active, QPalette::HighlightedText},
        {15, QPalette::Active, QPalette::Button},  // button face
        {16, QPalette::Active, QPalette::Dark},    // button shadow
        {17, QPalette::Disabled, QPalette::Text},  // dimmed text
        {18, QPalette::Active, QPalette::ButtonText},
        {20, QPalette::Active, QPalette::Light},     // button highlight
        {21, QPalette::Active, QPalette::Shadow},    // 3D dark shadow
        {22, QPalette::Active, QPalette::Midlight},  // 3D light
        {23, QPalette::Active, QPalette::ToolTipText},
        {24, QPalette::Active, QPalette::ToolTipBase},
    };
    for (const RoleCase& C : Cases) {
        SCOPED_TRACE(C.Index);
        EXPECT_EQ(GetSysColor(C.Index), Rgb(Distinct(C.Group, C.Role)));
    }
    // Colours without a palette role keep their classic values.
    // (scroll bar, desktop, active caption, caption text).
    EXPECT_EQ(GetSysColor(0), Classic[0]);
    EXPECT_EQ(GetSysColor(1), Classic[1]);
    EXPECT_EQ(GetSysColor(2), Classic[2]);
    EXPECT_EQ(GetSysColor(9), Classic[3]);
    ResetSysColors();
}

TEST(SystemColors, RedIsTheLowestByte) {
    ResetSysColors();
    QPalette Palette;
    Palette.setColor(QPalette::Active, QPalette::Button, QColor(0x12, 0x34, 0x56));
    InstallSystemColorsFromPalette(Palette);
    EXPECT_EQ(GetSysColor(clBtnFaceIndex), 0x563412);
    ResetSysColors();
}

}  // namespace
