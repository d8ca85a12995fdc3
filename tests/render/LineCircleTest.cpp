// Lines, joined segments and circles: the join cuts, the outline points,
// the pattern bookkeeping, the canvas lock and the plain-pen fallback.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "RenderTestUtil.h"

namespace trosk {
namespace {

using test::MakeBitmap;
using test::Pixel;
using test::SamePixels;
using test::TPixel;

constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();

TEST(JoinHelpers, SlopeAndSign) {
    EXPECT_EQ(Slope(2, 1), 0.5);
    EXPECT_EQ(Slope(-4, 2), -0.5);
    EXPECT_EQ(Slope(0, 5), 1e30);
    EXPECT_EQ(Slope(0, -5), 1e30);
    EXPECT_EQ(Slope(0, 0), 1e30);
    // A difference of two far-apart 32-bit points stays exact.
    EXPECT_EQ(Slope(int64_t(IntMax) - IntMin, 0), 0.0);
    EXPECT_EQ(SignOf(0.0), 1);
    EXPECT_EQ(SignOf(-0.0), 1);
    EXPECT_EQ(SignOf(3.0), 1);
    EXPECT_EQ(SignOf(-1e-300), -1);
}

// JoinCut as DrawJoinedSegment calls it for the start of a segment.
double StartCutOf(int32_t PX, int32_t PY, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    return JoinCut(SignOf(X1 - PX), SignOf(Y1 - PY), SignOf(Y2 - Y1), Slope(X2 - X1, Y2 - Y1),
                   Slope(X1 - PX, Y1 - PY));
}

TEST(JoinCut, BisectorsOfRightAngledAndStraightRuns) {
    const struct {
        const char* Name;
        int32_t PX, PY, X1, Y1, X2, Y2;
        double Value;
    } Rows[] = {
        {"straight right: vertical cut", 0, 0, 10, 0, 20, 0, 0.0},
        {"straight down: horizontal cut", 0, 0, 0, 10, 0, 20, 0.0},
        {"right then down", 0, 0, 10, 0, 10, 10, -1.0},
        {"down then right", 0, 0, 0, 10, 10, 10, 1.0},
    };
    for (const auto& R : Rows)
        EXPECT_NEAR(StartCutOf(R.PX, R.PY, R.X1, R.Y1, R.X2, R.Y2), R.Value, 1e-15) << R.Name;
    // Straight to the left: a value beyond 1e15, a vertical cut line.
    EXPECT_GT(std::fabs(StartCutOf(20, 0, 10, 0, 0, 0)), 1e15);
}

TEST(JoinCut, ZeroLengthNeighbourCountsAsVerticalDownward) {
    // Neighbour (5,5) -> (5,5): slope 1e30, signs +1, so its angle is -3pi/2.
    const double Seg = Slope(10, 0);
    const double Expected =
        std::tan((-ThreeHalfPi + (std::atan(Seg) + 2 * 3.14159265358979323846)) / 2);
    EXPECT_EQ(StartCutOf(5, 5, 5, 5, 15, 5), Expected);
    EXPECT_EQ(ThreeHalfPi, 3 * 3.14159265358979323846 / 2);
}

TEST(CirclePoints, RadiusFourAboutOneHundred) {
    TFPoints P{{1, 1}};  // replaced, not appended to
    CirclePoints(P, 100, 100, 104, 104);
    ASSERT_EQ(P.size(), 49u);
    EXPECT_EQ(P[0], (TFPoint{104, 100}));
    EXPECT_EQ(P[1], (TFPoint{104, 101}));
    EXPECT_EQ(P[2], (TFPoint{104, 101}));
    EXPECT_EQ(P[3], (TFPoint{104, 102}));
    EXPECT_EQ(P[4], (TFPoint{103, 102}));
    EXPECT_EQ(P[47], (TFPoint{104, 100}));
    EXPECT_EQ(P[48], (TFPoint{104, 100}));
    // Without repeats: a closed ring of 32 unit steps.
    int Steps = 0;
    for (size_t I = 1; I < 48; ++I) {
        if (P[I] == P[I - 1]) continue;
        EXPECT_EQ(std::abs(P[I].X - P[I - 1].X) + std::abs(P[I].Y - P[I - 1].Y), 1) << I;
        ++Steps;
    }
    EXPECT_EQ(Steps, 32);
    EXPECT_EQ(P[47], P[0]);
}

TEST(CirclePoints, RadiusOneHundred) {
    TFPoints P;
    CirclePoints(P, 200, 200, 300, 300);
    ASSERT_EQ(P.size(), 49u);
    EXPECT_EQ(P[0], (TFPoint{300, 200}));
    EXPECT_EQ(P[1], (TFPoint{299, 213}));
    EXPECT_EQ(P[47], (TFPoint{300, 198}));
    EXPECT_EQ(P[48], (TFPoint{299, 212}));
}

TEST(CirclePoints, DegenerateAndEllipticOutlines) {
    TFPoints P;
    CirclePoints(P, 7, -3, 7, -3);
    ASSERT_EQ(P.size(), 49u);
    for (const auto& Q : P) EXPECT_EQ(Q, (TFPoint{7, -3}));

    // Left of and above the centre: the same outline as the mirrored point.
    TFPoints Q;
    CirclePoints(P, 100, 100, 96, 97);
    CirclePoints(Q, 100, 100, 104, 103);
    EXPECT_EQ(P, Q);

    // Different radii: an ellipse with its axes along rows and columns.
    CirclePoints(P, 50, 50, 70, 55);
    ASSERT_EQ(P.size(), 49u);
    EXPECT_EQ(P[0], (TFPoint{70, 50}));
    for (size_t I = 0; I < P.size(); ++I) {
        const double Theta = I * 2.0 / 15.0;
        EXPECT_EQ(P[I], (TFPoint{RoundNearest(50 + 20 * std::cos(Theta)),
                                 RoundNearest(50 + 5 * std::sin(Theta))}))
            << I;
    }
    // Radii far beyond any picture still give 49 points.
    CirclePoints(P, 0, 0, 1 << 30, 1 << 30);
    EXPECT_EQ(P.size(), 49u);
}

TEST(CirclePoints, PointOutsideTheIntegerRangeRaises) {
    TFPoints P;
    EXPECT_THROW(CirclePoints(P, 2147483000.0, 0, -2147483000.0, 0), ERenderRange);
    EXPECT_THROW(CirclePointsFromRadii(P, 0, 0, 3e9, 3e9, 3e9), std::range_error);
    // Radii so small that pi / C overflows make the angle undefined: an
    // error, not an endless loop. Tiny but usable radii give the centre.
    EXPECT_THROW(CirclePointsFromRadii(P, 0, 0, 1e-320, 1e-320, 1e-320), ERenderRange);
    CirclePointsFromRadii(P, 3, 4, 1e-300, 1e-300, 1e-300);
    ASSERT_EQ(P.size(), 49u);
    EXPECT_EQ(P[48], (TFPoint{3, 4}));
}

TEST(DrawLine, ReturnsTheEndPositionAndLeavesPatternPos) {
    TBitmap24 B;
    MakeBitmap(B, 10, 10);
    for (bool Aa : {true, false}) {
        TAaLine L;
        L.SetStyle(255, Aa, 1.0, 1.0, 0.0, true, psSolid, pmCopy);
        EXPECT_EQ(L.DrawLine(0, 0, 3, 4, &B), 5.0);
        EXPECT_EQ(L.DrawLine(0, 0, 3, 4, &B), 5.0);
        EXPECT_EQ(L.PatternPos(), 0.0);
        EXPECT_EQ(B.Canvas().LockCount(), 0);
    }
    TAaLine L;
    L.SetStyle(255, true, 1.0, 1.0, 7.0, true, psSolid, pmCopy);
    EXPECT_EQ(L.DrawLine(0, 0, 3, 4, &B), 12.0);
    TBitmap24 Empty;
    EXPECT_EQ(L.DrawLine(0, 0, 3, 4, &Empty), 7.0);
    EXPECT_EQ(L.DrawLine(0, 0, 3, 4, nullptr), 7.0);
}

TEST(DrawLine, IsTheSegmentWithTwoRoundEnds) {
    TBitmap24 A, B;
    MakeBitmap(A, 40, 30, 9, 99, 199);
    MakeBitmap(B, 40, 30, 9, 99, 199);
    TAaLine L;
    L.SetStyle(0x00FF80, true, 2.5, 0.75, 3.0, true, psDashDot, pmCopy);
    EXPECT_EQ(L.DrawLine(2, 3, 35, 21, &A),
              L.DrawSegment(2, 3, 35, 21, &B, true, true, 0, 0, 0, 3.0));
    EXPECT_TRUE(SamePixels(A, B));
}

TEST(DrawLine, PlainPenUsesTheCanvas) {
    const struct {
        double Width;
        int32_t PenWidth;
    } Rows[] = {{2.9, 2}, {0.5, 0}, {1.0, 1}, {5.0, 5}};
    for (const auto& R : Rows) {
        TBitmap24 A, B;
        MakeBitmap(A, 30, 20);
        MakeBitmap(B, 30, 20);
        TAaLine L;
        L.SetStyle(0x102030, false, R.Width, 1.0, 0.0, true, psDash, pmXor);
        EXPECT_EQ(L.DrawLine(2, 3, 25, 15, &A), std::sqrt(23.0 * 23 + 12 * 12));
        const TPen& Pen = A.Canvas().Pen();
        EXPECT_EQ(Pen.Width, R.PenWidth) << R.Width;
        EXPECT_EQ(Pen.Color, 0x102030);
        EXPECT_EQ(Pen.Style, psDash);
        EXPECT_EQ(Pen.Mode, pmXor);
        TCanvas& C = B.Canvas();
        C.Pen() = Pen;
        C.MoveTo(2, 3);
        C.LineTo(25, 15);
        EXPECT_TRUE(SamePixels(A, B)) << R.Width;
        EXPECT_EQ(A.Canvas().LockCount(), 0);
    }
}

TEST(DrawCircle, PlainPenDrawsTheCanvasEllipse) {
    const struct {
        const char* Name;
        int32_t X2, Y2;
        int32_t Box[4];
    } Rows[] = {
        {"right and below", 24, 23, {16, 17, 25, 24}},
        {"left and above: box in reverse order", 16, 17, {24, 23, 17, 18}},
    };
    for (const auto& R : Rows) {
        TBitmap24 A, B;
        MakeBitmap(A, 40, 40);
        MakeBitmap(B, 40, 40);
        TAaLine L;
        L.SetStyle(0x0000FF, false, 3.0, 1.0, 4.5, true, psSolid, pmCopy);
        L.DrawCircle(20, 20, R.X2, R.Y2, &A);
        EXPECT_EQ(A.Canvas().Brush().Style, bsClear) << R.Name;
        EXPECT_EQ(A.Canvas().Pen().Width, 3) << R.Name;
        EXPECT_EQ(L.PatternPos(), 4.5) << R.Name;
        TCanvas& C = B.Canvas();
        C.Pen() = A.Canvas().Pen();
        C.Brush().Style = bsClear;
        C.Ellipse(R.Box[0], R.Box[1], R.Box[2], R.Box[3]);
        EXPECT_TRUE(SamePixels(A, B)) << R.Name;
        EXPECT_EQ(A.Canvas().LockCount(), 0);
    }
}

TEST(DrawCircle, PatternPosHoldsTheSidesButTheClosingOne) {
    TBitmap24 B;
    MakeBitmap(B, 400, 400);
    TAaLine L;
    L.SetStyle(255, true, 1.0, 1.0, 99.0, true, psSolid, pmCopy);  // 99 is not read
    L.DrawCircle(100, 100, 104, 104, &B);
    EXPECT_EQ(L.PatternPos(), 32.0);

    L.DrawCircle(200, 200, 300, 300, &B);
    TFPoints P;
    CirclePoints(P, 200, 200, 300, 300);
    double Sum = 0;
    for (size_t I = 0; I + 2 < P.size(); ++I)
        Sum += Distance(P[I].X, P[I].Y, P[I + 1].X, P[I + 1].Y);
    EXPECT_EQ(L.PatternPos(), Sum);
    EXPECT_NEAR(L.PatternPos(), 626.246, 0.001);
    EXPECT_EQ(Distance(P[47].X, P[47].Y, P[0].X, P[0].Y), 2.0);

    // A centre-only circle: 48 sides of length 0. Without join cuts each is
    // a round dot.
    L.DrawCircle(50, 50, 50, 50, &B);
    EXPECT_EQ(L.PatternPos(), 0.0);
    L.SetStyle(255, true, 1.0, 1.0, 0.0, false, psSolid, pmCopy);
    L.DrawCircle(50, 50, 50, 50, &B);
    EXPECT_EQ(L.PatternPos(), 0.0);
    EXPECT_EQ(Pixel(B, 50, 50), (TPixel{0, 0, 254}));
    // A following line starts its pattern where the circle left it.
    L.DrawCircle(100, 100, 104, 104, &B);
    EXPECT_EQ(L.DrawLine(0, 0, 3, 4, &B), 37.0);
    // Nothing to draw into: nothing changes.
    L.SetStyle(255, true, 1.0, 1.0, 5.0, true, psSolid, pmCopy);
    TBitmap24 Empty;
    L.DrawCircle(100, 100, 104, 104, &Empty);
    L.DrawCircle(100, 100, 104, 104, nullptr);
    EXPECT_EQ(L.PatternPos(), 5.0);
}

// Draws every side of DrawCircle's outline on its own white bitmap and
// counts, per pixel, the sides that blend it. On white with a red pen in
// pmCopy every blend shows (red becomes 254), so "changed" is "blended".
struct TBlends {
    int N = 0;
    TPixel Value{};  // what the last side that blended the pixel left there
};

std::map<std::pair<int32_t, int32_t>, TBlends> BlendsPerPixel(TAaLine& L, int32_t CX, int32_t CY,
                                                              int32_t X2, int32_t Y2,
                                                              int32_t Size) {
    TFPoints P;
    CirclePoints(P, CX, CY, X2, Y2);
    const size_t N = P.size();
    std::map<std::pair<int32_t, int32_t>, TBlends> Count;
    for (size_t I = 0; I + 1 < N; ++I) {
        const size_t Prev = I == 0 ? N - 2 : I - 1;
        const size_t B = I + 2 < N ? I + 1 : 0;
        const size_t Next = I + 2 < N ? I + 2 : 1;
        TBitmap24 Side;
        MakeBitmap(Side, Size, Size);
        L.DrawJoinedSegment(P[Prev].X, P[Prev].Y, P[I].X, P[I].Y, P[B].X, P[B].Y, P[Next].X,
                            P[Next].Y, false, false, &Side, 0.0);
        for (int32_t Y = 0; Y < Size; ++Y)
            for (int32_t X = 0; X < Size; ++X)
                if (Pixel(Side, X, Y)[2] != 255) {
                    TBlends& C = Count[{X, Y}];
                    ++C.N;
                    C.Value = Pixel(Side, X, Y);
                }
    }
    return Count;
}

TEST(DrawCircle, JoinCutsBlendEveryPixelOnce) {
    TAaLine L;
    L.SetStyle(255, true, 3.0, 1.0, 0.0, true, psSolid, pmCopy);
    const auto Count = BlendsPerPixel(L, 200, 200, 300, 300, 400);
    int Twice = 0;
    for (const auto& [Pos, C] : Count) Twice += C.N > 1;
    EXPECT_EQ(Twice, 0);
    EXPECT_GT(Count.size(), 1500u);

    // The whole circle: each blended pixel holds what its one side gave it.
    TBitmap24 Whole;
    MakeBitmap(Whole, 400, 400);
    L.DrawCircle(200, 200, 300, 300, &Whole);
    size_t Changed = 0;
    for (int32_t Y = 0; Y < 400; ++Y)
        for (int32_t X = 0; X < 400; ++X)
            if (Pixel(Whole, X, Y)[2] != 255) {
                ++Changed;
                const auto It = Count.find({X, Y});
                ASSERT_NE(It, Count.end()) << X << "," << Y;
                EXPECT_EQ(Pixel(Whole, X, Y), It->second.Value) << X << "," << Y;
            }
    EXPECT_EQ(Changed, Count.size());
}

TEST(DrawCircle, WithoutJoinCutsJointsAreBlendedByBothSides) {
    TAaLine L;
    L.SetStyle(255, true, 3.0, 1.0, 0.0, false, psSolid, pmCopy);
    const auto Count = BlendsPerPixel(L, 200, 200, 300, 300, 400);
    TFPoints P;
    CirclePoints(P, 200, 200, 300, 300);
    // Every joint of the outline (P[1] .. P[46] and P[0]) is blended twice or more.
    for (size_t I = 0; I + 2 < P.size(); ++I) {
        const auto It = Count.find({P[I].X, P[I].Y});
        ASSERT_NE(It, Count.end()) << I;
        EXPECT_GE(It->second.N, 2) << "joint " << I;
    }
}

TEST(CanvasLock, TakenAndReleasedOnEveryExit) {
    TBitmap24 B;
    MakeBitmap(B, 20, 20);
    TAaLine L;
    // An outer lock stays as it was.
    B.Canvas().Lock();
    L.DrawLine(1, 1, 15, 9, &B);
    L.DrawCircle(10, 10, 14, 14, &B);
    EXPECT_EQ(B.Canvas().LockCount(), 1);
    B.Canvas().Unlock();

    // A width too large for the margins fails inside DrawSegment.
    L.SetStyle(255, true, 1e300, 1.0, 0.0, true, psSolid, pmCopy);
    EXPECT_THROW(L.DrawLine(1, 1, 15, 9, &B), ERenderRange);
    EXPECT_EQ(B.Canvas().LockCount(), 0);
    EXPECT_THROW(L.DrawCircle(10, 10, 14, 14, &B), ERenderRange);
    EXPECT_EQ(B.Canvas().LockCount(), 0);
    // ... and in the plain-pen width.
    L.SetStyle(255, false, 1e300, 1.0, 0.0, true, psSolid, pmCopy);
    EXPECT_THROW(L.DrawLine(1, 1, 15, 9, &B), ERenderRange);
    EXPECT_EQ(B.Canvas().LockCount(), 0);
    EXPECT_THROW(L.DrawCircle(10, 10, 14, 14, &B), ERenderRange);
    EXPECT_EQ(B.Canvas().LockCount(), 0);
}

TEST(CanvasLock, OutlinePointBeyondTheIntegerRangeRaisesWithNothingDrawn) {
    TBitmap24 B, Before;
    MakeBitmap(B, 20, 20);
    Before.Assign(B);
    TAaLine L;
    L.SetStyle(255, true, 1.0, 1.0, 3.0, true, psSolid, pmCopy);
    EXPECT_THROW(L.DrawCircle(IntMax - 10, 5, IntMin, 5, &B), ERenderRange);
    EXPECT_THROW(L.DrawCircle(5, IntMin + 3, 5, IntMax, &B), std::range_error);
    EXPECT_EQ(B.Canvas().LockCount(), 0);
    EXPECT_EQ(L.PatternPos(), 3.0);
    EXPECT_TRUE(SamePixels(B, Before));
    // The plain-pen box is checked the same way.
    L.SetStyle(255, false, 1.0, 1.0, 3.0, true, psSolid, pmCopy);
    EXPECT_THROW(L.DrawCircle(IntMax - 10, 5, IntMin, 5, &B), ERenderRange);
    EXPECT_THROW(L.DrawCircle(5, 5, IntMax, 5, &B), ERenderRange);
    EXPECT_TRUE(SamePixels(B, Before));
}

}  // namespace
}  // namespace trosk
