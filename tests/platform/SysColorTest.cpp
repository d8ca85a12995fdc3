// The system colour table behind negative TColor values.
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace trosk {
namespace {

// The colours set through SetSysColor outlive a test, so the table is reset both before and after
// each one; otherwise a changed entry would reach whatever test runs next.
class SysColor : public ::testing::Test {
protected:
    void SetUp() override { ResetSysColors(); }
    void TearDown() override { ResetSysColors(); }
};

TEST_F(SysColor, DefaultsAreTheStandardScheme) {
    struct Row {
        const char* Name;
        int32_t Index;
        // Red sits in the low byte: highlight 0xFF9933 is blue 255, green 153, red 51.
        int32_t Rgb;
    };
    for (const Row& R :
         {Row{"scroll bar", 0, 0xC8C8C8}, Row{"window", 5, 0xFFFFFF},
          Row{"window text", 8, 0x000000}, Row{"highlight", 13, 0xFF9933},
          Row{"button face", clBtnFaceIndex, 0xF0F0F0}, Row{"button shadow", 16, 0xA0A0A0},
          Row{"gray text", 17, 0x6D6D6D}, Row{"3D dark shadow", 21, 0x696969},
          Row{"info text", 23, 0x000000}, Row{"info background", SysColorCount - 1, 0xE1FFFF}})
        EXPECT_EQ(GetSysColor(R.Index), R.Rgb) << R.Name;
    // The rows above use both constants by name, so their values are pinned here.
    EXPECT_EQ(clBtnFaceIndex, 15);
    EXPECT_EQ(SysColorCount, 25);
}

TEST_F(SysColor, SetChangesOneEntryAndResetRestores) {
    SetSysColor(clBtnFaceIndex, 0x123456);
    EXPECT_EQ(GetSysColor(clBtnFaceIndex), 0x123456);
    EXPECT_EQ(GetSysColor(14), 0xFFFFFF);  // the neighbours stay
    EXPECT_EQ(GetSysColor(16), 0xA0A0A0);
    SetSysColor(0, 0x7F010203);  // only the 24 colour bits are kept
    EXPECT_EQ(GetSysColor(0), 0x010203);
    ResetSysColors();
    EXPECT_EQ(GetSysColor(clBtnFaceIndex), 0xF0F0F0);
    EXPECT_EQ(GetSysColor(0), 0xC8C8C8);
}

TEST_F(SysColor, OutsideTheTableReadsBlackAndIgnoresWrites) {
    // The list holds the nearest index on either side, -1 and 25, and both integer extremes.
    // 0xABCDEF acts as a marker: a stray write that landed inside the table would show in the loop
    // below.
    for (int32_t Index : {-1, SysColorCount, 26, 0x7FFFFFFF, INT32_MIN}) {
        SetSysColor(Index, 0xABCDEF);
        EXPECT_EQ(GetSysColor(Index), 0) << Index;
    }
    for (int32_t Index = 0; Index < SysColorCount; ++Index)
        EXPECT_NE(GetSysColor(Index), 0xABCDEF) << Index;
}

}  // namespace
}  // namespace trosk
