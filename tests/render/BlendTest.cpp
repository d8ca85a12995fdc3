// The line object's style, its numeric helpers, colour resolution and the
// sixteen pen-mode blends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RenderTestUtil.h"

namespace trosk {
namespace {

// The object is const, so this also requires every getter used here to be callable on a const
// line.
TEST(LineStyle, NewObjectHasTheDefaultStyleAndZeroWorkingFields) {
    const TAaLine L;
    EXPECT_EQ(L.Color(), 255);
    EXPECT_EQ(L.Width(), 2.0);
    EXPECT_TRUE(L.Antialias());
    EXPECT_EQ(L.PenStyle(), psSolid);
    EXPECT_EQ(L.PenMode(), pmCopy);
    EXPECT_EQ(L.Opacity(), 1.0);
    EXPECT_EQ(L.PatternPos(), 0.0);
    EXPECT_TRUE(L.JoinCuts());
    for (double V : {L.Along(), L.Across(), L.Length(), L.LengthSqr(), L.MinusDy(), L.Dy(), L.Dx()})
        EXPECT_EQ(V, 0.0);
}

// All eight arguments differ from the defaults, so a setter that dropped one would show. Width 0
// and opacity 1.7 come back unclamped, and the system colour comes back as its negative value, not
// yet resolved.
TEST(LineStyle, SetStyleStoresEveryArgumentUnchecked) {
    TAaLine L;
    L.SetStyle(TColor(0x8000000F), false, 0.0, 1.7, 12.5, false, psDashDot, pmXor);
    EXPECT_EQ(L.Color(), TColor(0x8000000F));
    EXPECT_FALSE(L.Antialias());
    EXPECT_EQ(L.Width(), 0.0);
    EXPECT_EQ(L.Opacity(), 1.7);
    EXPECT_EQ(L.PatternPos(), 12.5);
    EXPECT_FALSE(L.JoinCuts());
    EXPECT_EQ(L.PenStyle(), psDashDot);
    EXPECT_EQ(L.PenMode(), pmXor);
}

struct TRoundRow {
    const char* Name;
    double X;
    int32_t Down;
    int32_t Nearest;
};

// RoundNearest sends ties to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
// RoundDown goes towards minus infinity, so -0.3 gives -1, but it forgives a tiny rounding error:
// 3.0 - 4e-16 still gives 3, while 57.0 - 1e-14 is far enough below to give 56.
TEST(Rounding, RoundDownAndRoundNearestTable) {
    const TRoundRow Rows[] = {
        {"two", 2.0, 2, 2},
        {"two and a half", 2.5, 2, 2},
        {"two point seven", 2.7, 2, 3},
        {"two point nine", 2.9, 2, 3},
        {"three and a half", 3.5, 3, 4},
        {"131 stays 131", 131.0, 131, 131},
        {"255 stays 255", 255.0, 255, 255},
        {"half", 0.5, 0, 0},
        {"minus 0.3", -0.3, -1, 0},
        {"minus 2.5", -2.5, -3, -2},
        {"just under three", 3.0 - 4e-16, 3, 3},
        {"tiny below zero", -5e-16, 0, 0},
        {"1e-14 under 57", 57.0 - 1e-14, 56, 57},
        {"largest int", 2147483647.0, 2147483647, 2147483647},
        {"smallest int", -2147483648.0, -2147483647 - 1, -2147483647 - 1},
    };
    for (const auto& R : Rows) {
        SCOPED_TRACE(R.Name);
        EXPECT_EQ(RoundDown(R.X), R.Down);
        EXPECT_EQ(RoundNearest(R.X), R.Nearest);
    }
}

TEST(Rounding, ValuesOutsideTheIntegerRangeRaiseARangeError) {
    // The first value is one above the largest int, which the table above still accepts. NaN
    // compares false with everything, so a range check written as two "outside" comparisons would
    // let it through.
    const double Bad[] = {2147483648.0,
                          -2147483649.0,
                          1e300,
                          -1e300,
                          std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double X : Bad) {
        SCOPED_TRACE(X);
        EXPECT_THROW(RoundDown(X), ERenderRange);
        EXPECT_THROW(RoundNearest(X), ERenderRange);
    }
    // ERenderRange is a std::range_error, so generic handlers see it.
    EXPECT_THROW(RoundNearest(1e10), std::range_error);
}

// With the bounds reversed a single bound is returned, without a second clamp. For 5 with bounds 3
// and 1, 5 is not below 3 but is above 1, so the answer is 1; taking the minimum and then the
// maximum would give 3.
TEST(Helpers, ClampTestsTheLowerBoundFirst) {
    EXPECT_EQ(ClampInt(5, 3, 1), 1);
    EXPECT_EQ(ClampInt(0, 3, 1), 3);
    EXPECT_EQ(ClampInt(2, 1, 3), 2);
    EXPECT_EQ(ClampInt(-7, 1, 3), 1);
    EXPECT_EQ(ClampInt(9, 1, 3), 3);
}

TEST(Helpers, SwapAndDistance) {
    int32_t A = 3, B = -8;
    SwapInt(A, B);
    EXPECT_EQ(A, -8);
    EXPECT_EQ(B, 3);
    EXPECT_EQ(Distance(0, 0, 3, 4), 5.0);
    EXPECT_EQ(Distance(3, 4, 0, 0), 5.0);
    EXPECT_EQ(Distance(1, 1, 1, 1), 0.0);
}

// This test has no fixture, so it resets the shared colour table itself, before the first lookup
// and again after its own change. The lookup happens on each call: the same TColor gives the new
// colour as soon as the entry is set.
TEST(Colours, ResolveColorKeepsPlainColoursAndLooksUpSystemColours) {
    ResetSysColors();
    EXPECT_EQ(ResolveColor(255), 255);
    EXPECT_EQ(ResolveColor(0x123456), 0x123456);
    EXPECT_EQ(ResolveColor(TColor(0x8000000F)), GetSysColor(clBtnFaceIndex));
    SetSysColor(clBtnFaceIndex, 0x0A0B0C);
    EXPECT_EQ(ResolveColor(TColor(0x8000000F)), 0x0A0B0C);
    ResetSysColors();
    // Indices the table does not hold answer black, however large.
    EXPECT_EQ(ResolveColor(TColor(0x80000019)), 0);
    EXPECT_EQ(ResolveColor(TColor(0xFFFFFFFF)), 0);
    EXPECT_EQ(ResolveColor(std::numeric_limits<int32_t>::min()), GetSysColor(0));
}

// The weights alpha and 255 - alpha add up to 255, but the sum is shifted right by 8, which
// divides by 256. Full alpha therefore gives 255 * 255 >> 8 = 254. For pmXor, 15 ^ 255 = 240 and
// 240 * 255 >> 8 = 239.
TEST(Blend, CopyAtFullAlphaLandsOneBelowThePen) {
    for (int Dest = 0; Dest < 256; ++Dest)
        EXPECT_EQ(BlendChannel(static_cast<uint8_t>(Dest), 255, 255, pmCopy), 254) << Dest;
    EXPECT_EQ(BlendChannel(200, 0, 255, pmCopy), 0);
    EXPECT_EQ(BlendChannel(15, 255, 255, pmXor), 239);
}

// The raster operation comes first and its result is then mixed with the destination. For pmNot,
// 255 - 200 = 55, and (55 * 128 + 200 * 127) >> 8 = 126.
TEST(Blend, SixteenModesAtHalfAlpha) {
    // Alpha 128, pen 100, destination 200, in mode order.
    const int Expected[16] = {99,  226, 200, 126, 149, 176, 158, 117,
                              208, 167, 217, 108, 131, 194, 185, 140};
    for (int M = 0; M < 16; ++M)
        EXPECT_EQ(BlendChannel(200, 100, 128, static_cast<TPenMode>(M)), Expected[M])
            << "mode " << M;
}

// At alpha 0 the operation's result has no weight, so the modes agree, yet the shift still costs
// one level: 100 * 255 >> 8 = 99. pmNop is skipped because it bypasses this arithmetic.
TEST(Blend, AlphaZeroStillScalesTheDestination) {
    for (int M = 0; M < 16; ++M) {
        if (M == pmNop) continue;
        EXPECT_EQ(BlendChannel(255, 77, 0, static_cast<TPenMode>(M)), 254) << "mode " << M;
        EXPECT_EQ(BlendChannel(100, 77, 0, static_cast<TPenMode>(M)), 99) << "mode " << M;
    }
}

TEST(Blend, NopAndUnknownModesKeepTheDestination) {
    for (int Alpha : {0, 1, 128, 255})
        for (int M : {int(pmNop), 16, 99, -1}) {
            EXPECT_EQ(BlendChannel(200, 100, static_cast<uint8_t>(Alpha), static_cast<TPenMode>(M)),
                      200);
            EXPECT_EQ(BlendChannel(255, 0, static_cast<uint8_t>(Alpha), static_cast<TPenMode>(M)),
                      255);
        }
}

TEST(Blend, PixelBlendsEachChannelWithItsOwnBytes) {
    const uint8_t Dest[3] = {10, 200, 255};
    const uint8_t Pen[3] = {250, 0, 128};
    // The starting bytes differ from the expected results, so a channel left unwritten would show.
    uint8_t Out[3] = {1, 2, 3};
    BlendPixel(128, pmCopy, Out, Dest, Pen);
    EXPECT_EQ(Out[0], BlendChannel(10, 250, 128, pmCopy));
    EXPECT_EQ(Out[1], BlendChannel(200, 0, 128, pmCopy));
    EXPECT_EQ(Out[2], BlendChannel(255, 128, 128, pmCopy));
    EXPECT_EQ(Out[0], (250 * 128 + 10 * 127) >> 8);
    // Out still holds the copy result, 129 in its first byte, so pmNop must write the destination
    // bytes to Out rather than leave it alone.
    BlendPixel(200, pmNop, Out, Dest, Pen);
    EXPECT_EQ(Out[0], 10);
    EXPECT_EQ(Out[1], 200);
    EXPECT_EQ(Out[2], 255);
}

}  // namespace
}  // namespace trosk
