// The quick scan against the plain one, clipping on bitmaps smaller than the
// scanned box, coordinates anywhere in the 32-bit range, and the bounds that
// a draw call keeps to. Random cases use fixed seeds and print the case that
// fails.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <sstream>
#include <vector>
#include <cstring>

#include "RenderTestUtil.h"
#include "render/LineRows.h"

namespace trosk {
namespace {

using test::MakeBitmap;
using test::Pixel;
using test::SamePixels;
using test::TPixel;

constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();

void Noise(TBitmap24& B, std::mt19937& Rng) {
    for (int32_t Y = 0; Y < B.Height(); ++Y) {
        uint8_t* P = B.ScanLine(Y);
        for (size_t I = 0; I < B.RowBytes(); ++I) P[I] = static_cast<uint8_t>(Rng());
    }
}

struct TCase {
    double Width, Opacity;
    TPenMode Mode;
    bool JoinCuts, NoStart, NoEnd;
    int32_t X1, Y1, X2, Y2;
    double StartCut, EndCut;
    std::string Describe() const {
        std::ostringstream S;
        S.precision(17);
        S << "width " << Width << " opacity " << Opacity << " mode " << Mode << " cuts " << JoinCuts
          << NoStart << NoEnd << " (" << X1 << "," << Y1 << ")-(" << X2 << "," << Y2 << ") "
          << StartCut << " " << EndCut;
        return S.str();
    }
};

TCase RandomCase(std::mt19937& Rng, int32_t W, int32_t H, int32_t Spill) {
    static const double Widths[] = {0.01, 0.3, 0.49, 0.5, 0.77, 1.0, 1.5, 2.0, 3.0, 4.25, 9.0};
    std::uniform_int_distribution<int32_t> X(-Spill, W + Spill), Y(-Spill, H + Spill);
    std::uniform_real_distribution<double> U(0, 1);
    TCase C;
    C.Width = Rng() % 3 == 0 ? 0.01 + U(Rng) * 12 : Widths[Rng() % std::size(Widths)];
    C.Opacity = Rng() % 2 ? 1.0 : static_cast<int>(1 + Rng() % 100) / 100.0;
    C.Mode = Rng() % 2 ? pmCopy : static_cast<TPenMode>(Rng() % 16);
    C.JoinCuts = Rng() % 2;
    C.NoStart = Rng() % 2;
    C.NoEnd = Rng() % 2;
    C.X1 = X(Rng);
    C.Y1 = Y(Rng);
    if (Rng() % 8 == 0) {  // axis-parallel and single-point segments
        C.X2 = Rng() % 2 ? C.X1 : X(Rng);
        C.Y2 = C.X2 == C.X1 ? (Rng() % 2 ? C.Y1 : Y(Rng)) : C.Y1;
    } else {
        C.X2 = X(Rng);
        C.Y2 = Y(Rng);
    }
    C.StartCut = (U(Rng) - 0.5) * 6;
    C.EndCut = (U(Rng) - 0.5) * 6;
    return C;
}

// The quick scan leaves the same bytes, result and working fields as the
// plain one, pixel for pixel, across widths, opacities, modes and cuts.
TEST(QuickScan, SameBytesAsThePlainScan) {
    std::mt19937 Rng(20261215);
    TBitmap24 SmallNoise, BigNoise;
    SmallNoise.SetSize(48, 40);
    BigNoise.SetSize(700, 500);
    Noise(SmallNoise, Rng);
    Noise(BigNoise, Rng);
    for (int I = 0; I < 3000; ++I) {
        const bool Big = I % 10 == 0;
        const int32_t W = Big ? 700 : 48, H = Big ? 500 : 40;
        const TCase C = RandomCase(Rng, W, H, Big ? 400 : 20);
        TBitmap24 A, B;
        A.Assign(Big ? BigNoise : SmallNoise);
        B.Assign(A);
        TAaLine Quick, Plain;
        for (TAaLine* L : {&Quick, &Plain})
            L->SetStyle(0x8040C0, true, C.Width, C.Opacity, 0.0, C.JoinCuts, psSolid, C.Mode);
        const double SegSlope = Slope(C.X2 - C.X1, C.Y2 - C.Y1);
        const double RQ = Quick.DrawSegment(C.X1, C.Y1, C.X2, C.Y2, &A, C.NoStart, C.NoEnd,
                                            C.StartCut, C.EndCut, SegSlope, 1.5);
        const double RP = Plain.DrawSegmentPlain(C.X1, C.Y1, C.X2, C.Y2, &B, C.NoStart, C.NoEnd,
                                                 C.StartCut, C.EndCut, SegSlope, 1.5);
        ASSERT_EQ(RQ, RP) << C.Describe();
        ASSERT_TRUE(SamePixels(A, B)) << "case " << I << ": " << C.Describe();
        ASSERT_EQ(Quick.VisitedPixels(), Plain.VisitedPixels()) << C.Describe();
        ASSERT_EQ(Quick.Along(), Plain.Along()) << C.Describe();
        ASSERT_EQ(Quick.Across(), Plain.Across()) << C.Describe();
        ASSERT_EQ(Quick.LengthSqr(), Plain.LengthSqr()) << C.Describe();
    }
}

// The window's own use: widths and opacities in hundredths, lines of every
// direction across a picture, and the start marker.
TEST(QuickScan, SameBytesForTheWindowsStyles) {
    std::mt19937 Rng(4711);
    for (int I = 0; I < 400; ++I) {
        TBitmap24 A, B;
        MakeBitmap(A, 300, 200, 200, 180, 160);
        B.Assign(A);
        TAaLine Quick, Plain;
        const double Width = static_cast<int>(1 + Rng() % 100) / 100.0;
        const double Opacity = static_cast<int>(1 + Rng() % 100) / 100.0;
        for (TAaLine* L : {&Quick, &Plain})
            L->SetStyle(0x00FFFF, true, Width, Opacity, 0.0, false, psSolid, pmCopy);
        const int32_t X1 = static_cast<int32_t>(Rng() % 300),
                      Y1 = static_cast<int32_t>(Rng() % 200);
        const int32_t X2 = static_cast<int32_t>(Rng() % 300),
                      Y2 = static_cast<int32_t>(Rng() % 200);
        Quick.DrawLine(X1, Y1, X2, Y2, &A);
        Plain.DrawSegmentPlain(X1, Y1, X2, Y2, &B, true, true, 0, 0, 0, 0.0);
        ASSERT_TRUE(SamePixels(A, B)) << Width << " " << Opacity << " (" << X1 << "," << Y1 << ")-("
                                      << X2 << "," << Y2 << ")";
    }
}

// On a bitmap smaller than the scanned box the line is clipped: inside the
// small bitmap every pixel is what the same line gives in a roomy bitmap,
// and nothing outside is touched (AddressSanitizer watches the build).
TEST(SmallBitmaps, ClippedLineMatchesTheSameLineInALargeBitmap) {
    std::mt19937 Rng(99);
    const std::pair<int32_t, int32_t> Sizes[] = {{1, 1}, {1, 40}, {40, 1}, {3, 3}, {2, 5}, {6, 4}};
    constexpr int32_t Off = 60;
    for (int I = 0; I < 2000; ++I) {
        const auto [W, H] = Sizes[static_cast<size_t>(I) % std::size(Sizes)];
        TCase C = RandomCase(Rng, W, H, 8);
        // A single point narrower than 0.5 draws its dot only in some places;
        // that open case is left out here.
        if (C.X1 == C.X2 && C.Y1 == C.Y2 && C.Width < 0.5) C.Width = 0.5;
        TBitmap24 Small, Large;
        MakeBitmap(Small, W, H, 10, 20, 30);
        MakeBitmap(Large, W + 2 * Off, H + 2 * Off, 10, 20, 30);
        TAaLine L;
        L.SetStyle(0x4080FF, true, C.Width, C.Opacity, 0.0, C.JoinCuts,
                   I % 3 == 0 ? psDash : psSolid, C.Mode);
        const double SegSlope = Slope(C.X2 - C.X1, C.Y2 - C.Y1);
        L.DrawSegment(C.X1, C.Y1, C.X2, C.Y2, &Small, C.NoStart, C.NoEnd, C.StartCut, C.EndCut,
                      SegSlope, 0.0);
        L.DrawSegment(C.X1 + Off, C.Y1 + Off, C.X2 + Off, C.Y2 + Off, &Large, C.NoStart, C.NoEnd,
                      C.StartCut, C.EndCut, SegSlope, 0.0);
        for (int32_t Y = 0; Y < H; ++Y)
            for (int32_t X = 0; X < W; ++X)
                ASSERT_EQ(Pixel(Small, X, Y), Pixel(Large, X + Off, Y + Off))
                    << W << "x" << H << " pixel " << X << "," << Y << ": " << C.Describe();
    }
}

TEST(SmallBitmaps, LinesAndCirclesThroughTinyBitmaps) {
    const std::pair<int32_t, int32_t> Sizes[] = {{1, 1}, {1, 40}, {3, 3}};
    for (const auto& [W, H] : Sizes) {
        TBitmap24 B;
        MakeBitmap(B, W, H);
        TAaLine L;  // default width 2: the box margin is 3
        L.DrawLine(-5, 0, 10, 0, &B);
        // Row 0 lies on the line: fully covered, red lands as 254.
        EXPECT_EQ(Pixel(B, 0, 0), (TPixel{0, 0, 254})) << W << "x" << H;
        L.DrawCircle(0, 0, 4, 4, &B);
        L.DrawCircle(W / 2, H / 2, W / 2 + 4, H / 2 + 4, &B);
        L.SetStyle(255, true, 30.0, 0.5, 0.0, true, psDashDotDot, pmXor);
        L.DrawLine(-50, -50, 50, 50, &B);
        L.DrawCircle(1, 1, 2, 9, &B);
        EXPECT_EQ(B.Canvas().LockCount(), 0);
    }
}

// Coordinates anywhere in the 32-bit range: no overflow, no access outside
// the bitmap, and no more visits than the bitmap has pixels per segment.
TEST(ExtremeCoordinates, StayInsideTheBitmapAndFinishQuickly) {
    const int32_t Values[] = {IntMin, IntMin + 1, -1000000, -7,         0,     1,
                              2,      5,          1000000,  IntMax - 1, IntMax};
    TBitmap24 B;
    MakeBitmap(B, 5, 4);
    TAaLine L;
    for (double Width : {0.01, 1.0, 2.0, 7.5}) {
        L.SetStyle(0xFF00FF, true, Width, 1.0, 0.0, true, psSolid, pmCopy);
        for (int32_t X1 : Values)
            for (int32_t Y1 : Values)
                for (int32_t X2 : {IntMin, 0, 3, IntMax})
                    for (int32_t Y2 : {IntMin, 2, IntMax}) {
                        const int64_t Before = L.VisitedPixels();
                        const double R = L.DrawLine(X1, Y1, X2, Y2, &B);
                        EXPECT_EQ(R, Distance(X1, Y1, X2, Y2));
                        EXPECT_LE(L.VisitedPixels() - Before, 5 * 4);
                        L.DrawJoinedSegment(X2, Y2, X1, Y1, X2, Y2, X1, Y1, false, false, &B, 0.0);
                        EXPECT_LE(L.VisitedPixels() - Before, 2 * 5 * 4);
                    }
    }
    // A horizontal line from one end of the range to the other crosses row 1.
    MakeBitmap(B, 5, 4);
    L.SetStyle(255, true, 1.0, 1.0, 0.0, true, psSolid, pmCopy);
    L.DrawLine(IntMin, 1, IntMax, 1, &B);
    for (int32_t X = 0; X < 5; ++X) {
        EXPECT_EQ(Pixel(B, X, 1), (TPixel{0, 0, 254})) << X;
        EXPECT_EQ(Pixel(B, X, 0), (TPixel{196, 196, 254})) << X;
        EXPECT_EQ(Pixel(B, X, 3), (TPixel{255, 255, 255})) << X;
    }
}

TEST(ExtremeCoordinates, CirclesAnywhereEitherDrawOrRaiseARangeError) {
    std::mt19937 Rng(1234);
    TBitmap24 B;
    MakeBitmap(B, 7, 5);
    TAaLine L;
    L.SetStyle(255, true, 1.0, 1.0, 0.0, true, psSolid, pmCopy);
    int Raised = 0;
    for (int I = 0; I < 300; ++I) {
        const auto R = [&] { return static_cast<int32_t>(Rng()); };
        const int32_t CX = I % 2 ? R() : static_cast<int32_t>(Rng() % 20) - 5;
        const int32_t CY = I % 3 ? R() : static_cast<int32_t>(Rng() % 20) - 5;
        const int32_t X2 = R(), Y2 = R();
        try {
            L.DrawCircle(CX, CY, X2, Y2, &B);
        } catch (const ERenderRange&) {
            ++Raised;
        }
        EXPECT_EQ(B.Canvas().LockCount(), 0);
    }
    EXPECT_GT(Raised, 0);
    EXPECT_LT(Raised, 300);
}

// What DrawLine and DrawCircle may change: pixels outside the reported
// rectangle never change, over random styles, including the plain pen.
TEST(DrawBounds, NoPixelOutsideTheBoundsChanges) {
    std::mt19937 Rng(31337);
    std::uniform_real_distribution<double> U(0, 1);
    int NonEmpty = 0;
    for (int I = 0; I < 1500; ++I) {
        const int32_t W = 20 + static_cast<int32_t>(Rng() % 60),
                      H = 10 + static_cast<int32_t>(Rng() % 60);
        TBitmap24 B, Before;
        B.SetSize(W, H);
        Noise(B, Rng);
        Before.Assign(B);
        TAaLine L;
        const bool Aa = Rng() % 5 != 0;
        const double Width = Rng() % 2 ? static_cast<int>(1 + Rng() % 100) / 100.0 : U(Rng) * 12;
        L.SetStyle(static_cast<TColor>(Rng() & 0xFFFFFF), Aa, Width, 0.2 + U(Rng), U(Rng) * 20,
                   Rng() % 2, static_cast<TPenStyle>(Rng() % 7), static_cast<TPenMode>(Rng() % 16));
        std::uniform_int_distribution<int32_t> X(-30, W + 30), Y(-30, H + 30);
        const int32_t A = X(Rng), Bv = Y(Rng), C = X(Rng), D = Y(Rng);
        const bool Circle = Rng() % 2;
        TRect32 Box;
        std::vector<TRowSpan> Rows;
        if (Circle) {
            const int32_t C2 = A + static_cast<int32_t>(Rng() % 30) - 15;
            const int32_t D2 = Bv + static_cast<int32_t>(Rng() % 30) - 15;
            Box = L.DrawCircleBounds(A, Bv, C2, D2, &B);
            L.DrawCircle(A, Bv, C2, D2, &B);
        } else {
            Box = L.DrawLineBounds(A, Bv, C, D, &B);
            DrawLineRows(L, A, Bv, C, D, &B, Rows);
            L.DrawLine(A, Bv, C, D, &B);
        }
        // The line's rows: one span a row, top down, inside the box.
        std::vector<std::pair<int32_t, int32_t>> RowOf(static_cast<size_t>(H), {1, 0});
        int32_t PrevY = -1;
        for (const TRowSpan& R : Rows) {
            ASSERT_GT(R.Y, PrevY) << "case " << I;
            PrevY = R.Y;
            ASSERT_TRUE(Box.Contains(R.X0, R.Y) && Box.Contains(R.X1, R.Y) && R.X0 <= R.X1)
                << "case " << I << " row " << R.Y << ": " << R.X0 << ".." << R.X1;
            RowOf[static_cast<size_t>(R.Y)] = {R.X0, R.X1};
        }
        if (!Box.Empty()) {
            ++NonEmpty;
            EXPECT_GE(Box.Left, 0);
            EXPECT_GE(Box.Top, 0);
            EXPECT_LE(Box.Right, W);
            EXPECT_LE(Box.Bottom, H);
        }
        for (int32_t Yp = 0; Yp < H; ++Yp) {
            const auto& R = RowOf[static_cast<size_t>(Yp)];
            for (int32_t Xp = 0; Xp < W; ++Xp) {
                const bool OutsideRow = !Circle && (Xp < R.first || Xp > R.second);
                if (OutsideRow || !Box.Contains(Xp, Yp)) {
                    ASSERT_EQ(Pixel(B, Xp, Yp), Pixel(Before, Xp, Yp))
                        << "case " << I << (Circle ? " circle " : " line ") << A << "," << Bv << " "
                        << C << "," << D << " width " << Width << " pixel " << Xp << "," << Yp
                        << (OutsideRow ? " outside its row" : " outside the box");
                }
            }
        }
    }
    EXPECT_GT(NonEmpty, 600);  // the test is not vacuous
}

// The rows hug the line: a long diagonal restores a band a few pixels wide,
// not its bounding box; a horizontal line its box.
TEST(DrawBounds, LineRowsOfLongLines) {
    TBitmap24 B;
    MakeBitmap(B, 700, 500);
    TAaLine L;
    struct TRow {
        const char* Name;
        double Width;
        int32_t X1, Y1, X2, Y2;
        int64_t MaxPixels;
    };
    const TRow Cases[] = {
        {"diagonal, width 1", 1.0, 10, 10, 610, 410, 600 * 10},
        {"diagonal, width 3", 3.0, 610, 410, 10, 10, 600 * 14},
        {"steep, width 1", 1.0, 300, -50, 320, 600, 500 * 8},
        {"far ends, width 2", 2.0, -2000000000, -2000000100, 2000000000, 1999999900, 500 * 12},
        {"horizontal, width 1", 1.0, 5, 250, 695, 250, 700 * 5},
    };
    for (const TRow& C : Cases) {
        L.SetStyle(255, true, C.Width, 1.0, 0.0, false, psSolid, pmCopy);
        std::vector<TRowSpan> Rows;
        DrawLineRows(L, C.X1, C.Y1, C.X2, C.Y2, &B, Rows);
        int64_t Pixels = 0;
        for (const TRowSpan& R : Rows) Pixels += R.X1 - R.X0 + 1;
        EXPECT_GT(Pixels, 0) << C.Name;
        EXPECT_LT(Pixels, C.MaxPixels) << C.Name;
        TBitmap24 Drawn;
        Drawn.Assign(B);
        L.DrawLine(C.X1, C.Y1, C.X2, C.Y2, &Drawn);
        for (const TRowSpan& R : Rows)
            std::memcpy(Drawn.ScanLine(R.Y) + 3 * R.X0, B.ScanLine(R.Y) + 3 * R.X0,
                        3 * static_cast<size_t>(R.X1 - R.X0 + 1));
        EXPECT_TRUE(SamePixels(Drawn, B)) << C.Name << ": a changed pixel outside the rows";
    }
    std::vector<TRowSpan> None;
    DrawLineRows(L, 1, 1, 5, 5, nullptr, None);
    L.SetStyle(255, true, 0.005, 1.0, 0.0, false, psSolid, pmCopy);
    DrawLineRows(L, 1, 1, 50, 50, &B, None);
    EXPECT_TRUE(None.empty());
}

TEST(DrawBounds, ScannedBoxOfASimpleLine) {
    TBitmap24 B;
    MakeBitmap(B, 16, 9);
    TAaLine L;
    L.SetStyle(255, true, 1.0, 1.0, 0.0, true, psSolid, pmCopy);
    // Box margin 2 around (3..12, 4).
    EXPECT_EQ(L.DrawLineBounds(3, 4, 12, 4, &B), (TRect32{1, 2, 15, 7}));
    EXPECT_EQ(L.DrawLineBounds(12, 4, 3, 4, &B), (TRect32{1, 2, 15, 7}));
    // Clamped to the bitmap, empty when culled or not drawn.
    EXPECT_EQ(L.DrawLineBounds(-20, -20, 30, 30, &B), (TRect32{0, 0, 16, 9}));
    EXPECT_TRUE(L.DrawLineBounds(-10, 5, -5, 5, &B).Empty());
    EXPECT_TRUE(L.DrawLineBounds(1, 1, 5, 5, nullptr).Empty());
    L.SetStyle(255, true, 0.005, 1.0, 0.0, true, psSolid, pmCopy);
    EXPECT_TRUE(L.DrawLineBounds(3, 4, 12, 4, &B).Empty());
    // The start marker at the window's widths stays within its radius plus
    // the box margin.
    L.SetStyle(255, true, 1.0, 1.0, 0.0, false, psSolid, pmCopy);
    EXPECT_EQ(L.DrawCircleBounds(8, 4, 12, 8, &B), (TRect32{2, 0, 15, 9}));
}

}  // namespace
}  // namespace trosk
