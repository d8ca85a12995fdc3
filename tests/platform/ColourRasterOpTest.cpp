// The one colour resolution and the one set of raster operations that the
// canvas and the line renderer share.
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace trosk {
namespace {

class ColourResolution : public ::testing::Test {
protected:
    void SetUp() override { ResetSysColors(); }
    void TearDown() override { ResetSysColors(); }
};

struct TColourRow {
    const char* Name;
    TColor Color;
    int32_t Resolved;
    std::array<uint8_t, 3> Bgr;
};

// A colour of zero or more comes back as it is, top byte included; only the
// three low bytes reach a pixel, so a top byte never changes what is drawn.
TEST_F(ColourResolution, PlainAndSystemColoursTable) {
    SetSysColor(clBtnFaceIndex, 0x0A0B0C);
    SetSysColor(0, 0x010203);
    const TColourRow Rows[] = {
        {"pure red", 255, 255, {0, 0, 255}},
        {"three channels", 0x123456, 0x123456, {0x12, 0x34, 0x56}},
        {"top byte kept, not drawn", 0x01123456, 0x01123456, {0x12, 0x34, 0x56}},
        {"largest positive",
         std::numeric_limits<int32_t>::max(),
         std::numeric_limits<int32_t>::max(),
         {0xFF, 0xFF, 0xFF}},
        {"button face", TColor(0x8000000F), 0x0A0B0C, {0x0A, 0x0B, 0x0C}},
        {"index 0 is the lowest negative",
         std::numeric_limits<int32_t>::min(),
         0x010203,
         {0x01, 0x02, 0x03}},
        {"index past the table is black", TColor(0x80000019), 0, {0, 0, 0}},
        {"minus one is black", TColor(0xFFFFFFFF), 0, {0, 0, 0}},
    };
    for (const TColourRow& R : Rows) {
        EXPECT_EQ(ResolveColor(R.Color), R.Resolved) << R.Name;
        std::array<uint8_t, 3> Bgr{9, 9, 9};
        ResolveBgr(R.Color, Bgr.data());
        EXPECT_EQ(Bgr, R.Bgr) << R.Name;
    }
}

struct TOpRow {
    TPenMode Mode;
    const char* Name;
    uint8_t Result;  // for pen 0x5A and destination 0xC3
};

TEST(RasterOp, SixteenModesOnOneByteTable) {
    // Pen 01011010, destination 11000011; their complements 10100101 and 00111100.
    const TOpRow Rows[] = {
        {pmBlack, "black", 0x00},
        {pmWhite, "white", 0xFF},
        {pmNop, "nop", 0xC3},
        {pmNot, "not", 0x3C},
        {pmCopy, "copy", 0x5A},
        {pmNotCopy, "not copy", 0xA5},
        {pmMergePenNot, "merge pen not", 0x7E},
        {pmMaskPenNot, "mask pen not", 0x18},
        {pmMergeNotPen, "merge not pen", 0xE7},
        {pmMaskNotPen, "mask not pen", 0x81},
        {pmMerge, "merge", 0xDB},
        {pmNotMerge, "not merge", 0x24},
        {pmMask, "mask", 0x42},
        {pmNotMask, "not mask", 0xBD},
        {pmXor, "xor", 0x99},
        {pmNotXor, "not xor", 0x66},
        {static_cast<TPenMode>(16), "past the sixteen", 0xC3},
        {static_cast<TPenMode>(-1), "negative", 0xC3},
    };
    for (const TOpRow& R : Rows) EXPECT_EQ(RasterOp(R.Mode, 0x5A, 0xC3), R.Result) << R.Name;
}

TEST(RasterOp, ArgumentsArePenThenDestination) {
    // The modes that treat the two bytes differently tell the order apart.
    EXPECT_EQ(RasterOp(pmCopy, 1, 2), 1);
    EXPECT_EQ(RasterOp(pmNot, 1, 2), 0xFD);
    EXPECT_EQ(RasterOp(pmMaskPenNot, 0xFF, 0x0F), 0xF0);
    EXPECT_EQ(RasterOp(pmMergeNotPen, 0xFF, 0x0F), 0x0F);
}

// The canvas draws a colour whose top byte is set exactly as the colour
// without it.
TEST(RasterOp, CanvasIgnoresTheTopByte) {
    for (TPenMode Mode : {pmCopy, pmXor, pmMaskNotPen}) {
        TBitmap24 A, B;
        A.SetSize(8, 8);
        B.SetSize(8, 8);
        for (TBitmap24* Bm : {&A, &B}) {
            std::fill(Bm->ScanLine(0), Bm->ScanLine(0) + Bm->SizeBytes(), uint8_t{0x77});
            Bm->Canvas().Pen().Mode = Mode;
        }
        A.Canvas().Pen().Color = 0x00336699;
        B.Canvas().Pen().Color = 0x7F336699;
        for (TBitmap24* Bm : {&A, &B}) {
            Bm->Canvas().MoveTo(0, 1);
            Bm->Canvas().LineTo(8, 6);
        }
        EXPECT_TRUE(std::equal(A.ScanLine(0), A.ScanLine(0) + A.SizeBytes(), B.ScanLine(0)))
            << "mode " << Mode;
        EXPECT_NE(A.ScanLine(1)[0], 0x77) << "mode " << Mode;  // the line was drawn
    }
}

}  // namespace
}  // namespace trosk
