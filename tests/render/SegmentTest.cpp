// One segment: coverage, pattern, culling, the scan's pixel maps, and
// bitmaps too small for the scanned box.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "RenderTestUtil.h"

namespace trosk {
namespace {

using test::After;
using test::MakeBitmap;
using test::Pixel;
using test::PixelMap;
using test::SamePixels;
using test::TPixel;

constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();

TEST(Coverage, SineSquaredRampOverOneAndAHalfPixels) {
    const struct {
        double C;
        int Byte;
    } Rows[] = {{0, 0},     {0.5, 15},    {1, 58},  {1.5, 118}, {2, 180},    {2.5, 229},
                {2.9, 251}, {2.999, 253}, {3, 255}, {7.5, 255}, {-0.001, 0}, {-1e9, 0}};
    for (const auto& R : Rows) {
        // PaddedWidth - 0 is C exactly.
        EXPECT_EQ(Coverage(0.0, R.C), R.Byte) << "C = " << R.C;
    }
    EXPECT_EQ(Coverage(std::numeric_limits<double>::quiet_NaN(), 3.0), 0);
    EXPECT_EQ(Coverage(1.0, 3.0), 180);  // C = 3 - 1 = 2
}

TEST(Pattern, ShapesAndStyles) {
    EXPECT_EQ(PatternValue(psSolid, 3.0, 100.0), 1.0);
    EXPECT_EQ(PatternValue(psInsideFrame, 0.0, 0.0), 1.0);
    EXPECT_EQ(PatternValue(psClear, 5.0, 0.0), 0.0);
    EXPECT_EQ(PatternValue(static_cast<TPenStyle>(42), 5.0, 0.0), 0.0);
    // Every shape is blank at 0, so a patterned line leaves its first pixel.
    for (auto Style : {psDash, psDot, psDashDot, psDashDotDot})
        EXPECT_EQ(PatternValue(Style, 0.0, 0.0), 0.0) << Style;
    // Along and the position add up.
    EXPECT_EQ(PatternValue(psDash, 2.0, 4.0), DashShape(6.0));
    EXPECT_EQ(DashShape(2 * 3.14159265358979323846), 1.0);  // |3 sin(pi/2)| - 0.5 clipped
    EXPECT_EQ(DotShape(3.14159265358979323846 / 2), 1.0);
    EXPECT_EQ(DotShape(4.0), 0.0);  // sin(4) < 0
    EXPECT_NEAR(DotShape(0.2), 2 * std::sin(0.2), 1e-15);
    const double Pi = 3.14159265358979323846;
    EXPECT_EQ(DashDotShape(3.0), 1.0);                    // dash: 3 sin(1) > 1
    EXPECT_EQ(DashDotShape(1.0), 3 * std::sin(1.0 / 3));  // its ramp
    EXPECT_EQ(DashDotShape(3.5 * Pi), 0.0);               // gap before the dot
    EXPECT_NEAR(DashDotShape(4.5 * Pi), 1.0, 1e-12);      // the dot's middle
    EXPECT_EQ(DashDotDotShape(2.0), 1.0);
}

TEST(SegmentGeometry, PrepareSegmentAndPixelDistance) {
    TAaLine L;
    L.PrepareSegment(0, 0, 3, 4);
    EXPECT_EQ(L.Length(), 5.0);
    EXPECT_EQ(L.LengthSqr(), 25.0);
    EXPECT_EQ(L.MinusDy(), -4.0);
    EXPECT_EQ(L.Dy(), 4.0);
    EXPECT_EQ(L.Dx(), 3.0);
    const struct {
        const char* Name;
        bool Swapped;
        double X, Y;
        double Dist, Along, Across;
    } Rows[] = {
        // Projection within the segment: the perpendicular distance.
        {"on the line", false, 3, 4, 0.0, 5.0, 0.0},
        {"beside the middle", false, 5.5, 0, 4.4, 3.3, 4.4},
        {"other side", false, -4, 3, 5.0, 0.0, -5.0},
        // Beyond an end: the distance to that end; along and across still
        // come from the projection.
        {"before the start", false, -3, -4, 5.0, -5.0, 0.0},
        {"past the end", false, 6, 8, 5.0, 10.0, 0.0},
        // Exchanged scan order: along is measured from the other end.
        {"exchanged", true, 3, 4, 0.0, 0.0, 0.0},
    };
    for (const auto& R : Rows) {
        EXPECT_NEAR(L.PixelDistance(R.Swapped, R.X, R.Y, 0, 0, 3, 4), R.Dist, 1e-12) << R.Name;
        EXPECT_NEAR(L.Along(), R.Along, 1e-12) << R.Name;
        EXPECT_NEAR(L.Across(), R.Across, 1e-12) << R.Name;
    }
    // A segment of no length: the distance to the point, along and across 0.
    L.PrepareSegment(2, 2, 2, 2);
    EXPECT_EQ(L.PixelDistance(false, 5, 6, 2, 2, 2, 2), 5.0);
    EXPECT_EQ(L.Along(), 0.0);
    EXPECT_EQ(L.Across(), 0.0);
}

TEST(SegmentGeometry, PlotPixelBlendsByPatternCoverageAndOpacity) {
    const uint8_t Dest[3] = {200, 100, 50};
    const uint8_t Pen[3] = {0, 128, 255};
    uint8_t Out[3];
    TAaLine L;
    L.PrepareSegment(0, 0, 10, 0);
    L.PixelDistance(false, 0, 0, 0, 0, 10, 0);  // along 0
    // Solid, coverage 128, opacity 1: alpha 128.
    L.PlotPixel(128, Out, Dest, Pen, 0.0);
    for (int I = 0; I < 3; ++I) EXPECT_EQ(Out[I], BlendChannel(Dest[I], Pen[I], 128, pmCopy));
    // Coverage 0 keeps the pixel, also in a mode that would change it.
    L.SetStyle(255, true, 1.0, 1.0, 0.0, true, psSolid, pmWhite);
    L.PlotPixel(0, Out, Dest, Pen, 0.0);
    EXPECT_EQ(Out[0], 200);
    EXPECT_EQ(Out[2], 50);
    // A dash pattern is blank at position 0: alpha 0 keeps the pixel.
    L.SetStyle(255, true, 1.0, 1.0, 0.0, true, psDash, pmCopy);
    L.PlotPixel(255, Out, Dest, Pen, 0.0);
    EXPECT_EQ(Out[1], 100);
    // Opacity 0.5 of coverage 255: RoundDown(127.5) = 127; opacity 3: 255.
    L.SetStyle(255, true, 1.0, 0.5, 0.0, true, psSolid, pmCopy);
    L.PlotPixel(255, Out, Dest, Pen, 0.0);
    EXPECT_EQ(Out[0], BlendChannel(200, 0, 127, pmCopy));
    L.SetStyle(255, true, 1.0, 3.0, 0.0, true, psSolid, pmCopy);
    L.PlotPixel(100, Out, Dest, Pen, 0.0);
    EXPECT_EQ(Out[0], BlendChannel(200, 0, 255, pmCopy));
}

TEST(Culling, SegmentsBeyondTheMarginCostOnlyTheirLength) {
    TBitmap24 B;
    MakeBitmap(B, 20, 10);
    const struct {
        const char* Name;
        int32_t X1, X2, Y1, Y2, Margin;
        bool Culled;
    } Rows[] = {
        {"left, beyond margin", -10, -5, 5, 5, 2, true},
        {"left, one end within margin", -10, -2, 5, 5, 2, false},
        {"right edge plus margin", 22, 30, 5, 5, 2, true},
        {"right, just inside", 21, 30, 5, 5, 2, false},
        {"above", 5, 5, -3, -9, 2, true},
        {"below", 5, 6, 12, 40, 2, true},
        {"crossing", -100, 100, -100, 100, 2, false},
        {"extreme", IntMin, IntMin, 0, 0, IntMax, true},
        {"extreme margin keeps", IntMax, IntMax, 0, 0, IntMax, false},
    };
    for (const auto& R : Rows)
        EXPECT_EQ(IsCulled(R.X1, R.X2, R.Y1, R.Y2, R.Margin, &B), R.Culled) << R.Name;

    TAaLine L;
    L.SetStyle(255, true, 1.0, 1.0, 0.0, true, psSolid, pmCopy);
    TBitmap24 Before;
    Before.Assign(B);
    EXPECT_EQ(L.DrawSegment(-10, 5, -5, 5, &B, true, true, 0, 0, 0, 0.0), 5.0);
    EXPECT_TRUE(SamePixels(B, Before));
    // Ending two pixels left of the bitmap, the round end's ramp stops just
    // short of column 0; one pixel nearer, it reaches it with coverage 58.
    L.DrawSegment(-10, 5, -2, 5, &B, true, true, 0, 0, 0, 0.0);
    EXPECT_TRUE(SamePixels(B, Before));
    L.DrawSegment(-10, 5, -1, 5, &B, true, true, 0, 0, 0, 0.0);
    EXPECT_EQ(Pixel(B, 0, 5), (TPixel{196, 196, 254}));
}

class WhiteSegment : public ::testing::Test {
protected:
    void SetUp() override { MakeBitmap(B, 16, 9); }
    TBitmap24 B;
    TAaLine L;
    static constexpr std::array<std::pair<char, TPixel>, 4> Legend{{
        {' ', TPixel{255, 255, 255}},
        {'#', TPixel{0, 0, 254}},
        {'o', TPixel{196, 196, 254}},
        {'.', TPixel{253, 253, 254}},
    }};
};

TEST_F(WhiteSegment, WidthOneHorizontalPixelMap) {
    const char* Expected =
        "                \n"
        "                \n"
        "                \n"
        "  .oooooooooo.  \n"
        "  o##########o  \n"
        "  .oooooooooo.  \n"
        "                \n"
        "                \n"
        "                \n";
    for (bool Reversed : {false, true}) {
        SCOPED_TRACE(Reversed ? "reversed" : "forward");
        SetUp();
        L.SetStyle(255, true, 1.0, 1.0, 0.0, true, psSolid, pmCopy);
        const double R = Reversed ? L.DrawSegment(12, 4, 3, 4, &B, true, true, 0, 0, 0, 0.0)
                                  : L.DrawSegment(3, 4, 12, 4, &B, true, true, 0, 0, 0, 0.0);
        EXPECT_EQ(R, 9.0);
        EXPECT_EQ(PixelMap(B, Legend), Expected);
    }
}

TEST_F(WhiteSegment, HalfOpacityAndHairWidth) {
    L.SetStyle(255, true, 1.0, 0.5, 0.0, true, psSolid, pmCopy);
    L.DrawSegment(3, 4, 12, 4, &B, true, true, 0, 0, 0, 0.0);
    for (int32_t X = 3; X <= 12; ++X) EXPECT_EQ(Pixel(B, X, 4), (TPixel{127, 127, 254})) << X;

    SetUp();
    L.SetStyle(255, true, 0.01, 1.0, 0.0, true, psSolid, pmCopy);
    L.DrawSegment(3, 4, 12, 4, &B, true, true, 0, 0, 0, 0.0);
    for (int32_t Y = 0; Y < B.Height(); ++Y)
        for (int32_t X = 0; X < B.Width(); ++X) {
            const bool Centre = Y == 4 && X >= 3 && X <= 12;
            EXPECT_EQ(Pixel(B, X, Y), (Centre ? TPixel{194, 194, 254} : TPixel{255, 255, 255}))
                << X << "," << Y;
        }
}

TEST_F(WhiteSegment, NothingDrawnButLengthStillCounted) {
    TBitmap24 Before;
    Before.Assign(B);
    const struct {
        const char* Name;
        bool Antialias;
        double Width;
        double Opacity;
        TPenStyle Style;
        TPenMode Mode;
    } Rows[] = {
        {"anti-alias off", false, 1.0, 1.0, psSolid, pmCopy},
        {"width below 0.01", true, 0.005, 1.0, psSolid, pmCopy},
        {"clear pen", true, 1.0, 1.0, psClear, pmCopy},
        {"nop mode", true, 3.0, 1.0, psSolid, pmNop},
        {"zero opacity", true, 1.0, 0.0, psSolid, pmCopy},
    };
    for (const auto& R : Rows) {
        L.SetStyle(255, R.Antialias, R.Width, R.Opacity, 0.0, true, R.Style, R.Mode);
        EXPECT_EQ(L.DrawSegment(3, 4, 12, 4, &B, true, true, 0, 0, 0, 2.5), 11.5) << R.Name;
        EXPECT_TRUE(SamePixels(B, Before)) << R.Name;
    }
}

TEST(Segment, DashAlphasAlongTheCentreRow) {
    TBitmap24 B;
    MakeBitmap(B, 40, 11, 10, 20, 30);
    TAaLine L;
    L.SetStyle(0xFFFFFF, true, 1.0, 1.0, 0.0, true, psDash, pmCopy);
    EXPECT_EQ(L.DrawSegment(0, 5, 30, 5, &B, true, true, 0, 0, 0, 0.0), 30.0);
    const int Alpha[14] = {0, 61, 239, 255, 255, 255, 255, 255, 255, 255, 255, 164, 0, 0};
    for (int32_t X = 0; X < 14; ++X)
        EXPECT_EQ(Pixel(B, X, 5), (TPixel{After(10, 255, Alpha[X]), After(20, 255, Alpha[X]),
                                          After(30, 255, Alpha[X])}))
            << "X = " << X;
}

TEST(Segment, ZeroLengthSegmentIsARoundDot) {
    TBitmap24 B;
    MakeBitmap(B, 4, 4);
    TAaLine L;
    L.SetStyle(255, true, 1.0, 1.0, 0.0, true, psSolid, pmCopy);
    EXPECT_EQ(L.DrawSegment(0, 0, 0, 0, &B, true, true, 0, 0, 0, 3.25), 3.25);
    const int Alpha[4][4] = {{255, 58, 0, 0}, {58, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int32_t Y = 0; Y < 4; ++Y)
        for (int32_t X = 0; X < 4; ++X)
            EXPECT_EQ(Pixel(B, X, Y),
                      (TPixel{After(255, 0, Alpha[Y][X]), After(255, 0, Alpha[Y][X]),
                              After(255, 255, Alpha[Y][X])}))
                << X << "," << Y;
}

TEST(Segment, OpacityOutsideZeroToOneClampsTheAlpha) {
    // 1.5 x 255 would wrap to 126 in a byte; it is 255. A negative opacity
    // draws nothing.
    TBitmap24 B;
    MakeBitmap(B, 16, 9);
    TAaLine L;
    L.SetStyle(255, true, 1.0, 1.5, 0.0, true, psSolid, pmCopy);
    L.DrawSegment(3, 4, 12, 4, &B, true, true, 0, 0, 0, 0.0);
    EXPECT_EQ(Pixel(B, 5, 4), (TPixel{0, 0, 254}));
    // Coverage 58 x 1.5 = 87.
    EXPECT_EQ(Pixel(B, 5, 3), (TPixel{After(255, 0, 87), After(255, 0, 87), 254}));

    TBitmap24 C;
    MakeBitmap(C, 16, 9);
    TBitmap24 Before;
    Before.Assign(C);
    L.SetStyle(255, true, 1.0, -0.5, 0.0, true, psSolid, pmCopy);
    L.DrawSegment(3, 4, 12, 4, &C, true, true, 0, 0, 0, 0.0);
    EXPECT_TRUE(SamePixels(C, Before));
}

TEST(Segment, CutsAreIgnoredWithoutJoinCuts) {
    std::mt19937 Rng(7);
    std::uniform_real_distribution<double> Cut(-5, 5);
    for (int I = 0; I < 50; ++I) {
        TBitmap24 A, B;
        MakeBitmap(A, 30, 30);
        MakeBitmap(B, 30, 30);
        TAaLine L;
        L.SetStyle(0x3366CC, true, 3.0, 1.0, 0.0, false, psSolid, pmCopy);
        const int32_t X1 = static_cast<int32_t>(Rng() % 30), Y1 = static_cast<int32_t>(Rng() % 30);
        const int32_t X2 = static_cast<int32_t>(Rng() % 30), Y2 = static_cast<int32_t>(Rng() % 30);
        L.DrawSegment(X1, Y1, X2, Y2, &A, false, false, Cut(Rng), Cut(Rng), Cut(Rng), 0.0);
        L.DrawSegment(X1, Y1, X2, Y2, &B, true, true, 0, 0, 0, 0.0);
        EXPECT_TRUE(SamePixels(A, B)) << X1 << "," << Y1 << " " << X2 << "," << Y2;
    }
}

TEST(Segment, CutTestsFollowTheirSteps) {
    const struct {
        const char* Name;
        int32_t X, Y, QX, QY;
        double K;
        bool Swapped;
        double Kseg;
        bool Side;
    } Rows[] = {
        // In order: V = (Y - QY) - K (X - QX); K > 0, k > 0 flips once as K < k.
        {"in order, above, flipped", 0, 5, 0, 0, 1.0, false, 2.0, true},
        {"in order, below, flipped", 5, 0, 0, 0, 1.0, false, 2.0, false},
        {"in order, K > k: no flip", 0, 5, 0, 0, 3.0, false, 2.0, false},
        {"in order, k <= 0 and K < k", 0, 5, 0, 0, 1.0, false, 0.0, true},
        {"on the cut line", 3, 3, 0, 0, 1.0, false, 2.0, false},
        {"within 0.001 of it", 1000, 1001, 0, 0, 1.0009999, false, 2.0, false},
        {"K <= 0, K < k flips", 1, 1, 0, 0, -1.0, false, 0.5, true},
        {"K <= 0, k < 0 flips back", 1, 1, 0, 0, -1.0, false, -0.5, false},
        {"K <= 0, k = 0: no flip", 1, 1, 0, 0, -1.0, false, 0.0, false},
        // Exchanged: V = K (QY - Y) - (X - QX), flipped once when K > -1/k.
        {"exchanged, k = 0: no flip", -1, 0, 0, 0, 0.0, true, 0.0, false},
        {"exchanged, K > -1/k", -1, 0, 0, 0, 0.0, true, 1.0, true},
        {"exchanged, K < -1/k", -1, 0, 0, 0, -2.0, true, 1.0, false},
        // Exchanged but vertical: the in-order reading, no flip.
        {"exchanged vertical", 0, 2, 0, 0, 0.0, true, 1e30, false},
        {"exchanged vertical, below", 0, -2, 0, 0, 0.0, true, 1e30, true},
        // Far-apart 32-bit points: the differences stay exact.
        {"extreme coordinates", IntMax, IntMax, IntMin, IntMin, 1.0, false, 2.0, false},
    };
    for (const auto& R : Rows)
        EXPECT_EQ(SideOfCut(R.X, R.Y, R.QX, R.QY, R.K, R.Swapped, R.Kseg), R.Side) << R.Name;
}

TEST(Segment, InsideCutsTestsTheEndThenTheStart) {
    // Segment (0,0) -> (10,0) given in that order; horizontal segments are
    // scanned exchanged, so the scan order is (10,0), (0,0). Vertical cuts
    // at both ends (cut value 0 under the exchanged reading).
    const auto Inside = [](int32_t X, bool NoStart, bool NoEnd) {
        return InsideCuts(NoStart, NoEnd, true, 0.0, 0.0, 0.0, X, 1, 10, 0, 0, 0);
    };
    EXPECT_TRUE(Inside(5, true, true));
    EXPECT_TRUE(Inside(-3, true, true));
    EXPECT_TRUE(Inside(5, false, false));
    EXPECT_FALSE(Inside(-1, false, true));  // before the start cut
    EXPECT_TRUE(Inside(-1, true, false));
    EXPECT_FALSE(Inside(11, true, false));  // past the end cut
    EXPECT_TRUE(Inside(11, false, true));
    // A pixel on a cut line belongs to the segment that ends there.
    EXPECT_FALSE(Inside(0, false, true));
    EXPECT_TRUE(Inside(10, true, false));
}

}  // namespace
}  // namespace trosk
