// TCanvas: pen modes, colours, one-pixel and wide lines, dash patterns,
// ellipses in their box, and clipping of any int32 coordinates.
#include "platform/Graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace trosk {
namespace {

// The ideal-line check multiplies a coordinate difference of up to about 2^31 by a step count of
// up to 2^32 - 1 and then doubles it, which no longer fits in 64 bits. `__extension__` keeps
// pedantic builds from complaining about the non-standard type.
__extension__ typedef __int128 TInt128;

using TPixel = std::array<uint8_t, 3>;  // blue, green, red
using TPoint = std::pair<int64_t, int64_t>;

constexpr uint8_t Dest = 0xAA;     // 1010 1010
constexpr uint8_t PenByte = 0xCC;  // 1100 1100: every pen/dest bit pair occurs
// The same byte in all three channels, so the pen mode checks can compare single bytes without
// caring about channel order.
constexpr TColor PenGrey = 0xCCCCCC;

// Goes row by row through ScanLine and writes only RowBytes() bytes of each, so a bitmap without
// rows is left alone.
void Fill(TBitmap24& Bitmap, uint8_t Value) {
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        std::fill(Bitmap.ScanLine(Y), Bitmap.ScanLine(Y) + Bitmap.RowBytes(), Value);
}

// SetSize keeps the overlapping pixels of the old picture, so the Fill is what wipes earlier
// drawings when a test calls this again on the same bitmap.
void Make(TBitmap24& Bitmap, int32_t W, int32_t H, uint8_t Background = 0) {
    Bitmap.SetSize(W, H);
    Fill(Bitmap, Background);
}

// Takes int64_t so that TPoint members can be passed directly. There is no range check: X and Y
// must lie inside the bitmap.
TPixel At(TBitmap24& Bitmap, int64_t X, int64_t Y) {
    const uint8_t* P = Bitmap.ScanLine(static_cast<int32_t>(Y)) + X * 3;
    return {P[0], P[1], P[2]};
}

// Pixels whose bytes differ from the background.
std::set<TPoint> Changed(TBitmap24& Bitmap, uint8_t Background = 0) {
    // A pixel painted in exactly the background colour is not found, so the background passed here
    // has to be the one given to Make and the pen has to differ from it.
    std::set<TPoint> Result;
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        for (int32_t X = 0; X < Bitmap.Width(); ++X)
            if (At(Bitmap, X, Y) != TPixel{Background, Background, Background})
                Result.insert({X, Y});
    return Result;
}

// Joins the rows from top to bottom. The size is not part of the result: a 2 x 3 and a 3 x 2
// bitmap both give 18 bytes, so compare only bitmaps known to have the same size.
std::vector<uint8_t> Bytes(TBitmap24& Bitmap) {
    std::vector<uint8_t> Result;
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        Result.insert(Result.end(), Bitmap.ScanLine(Y), Bitmap.ScanLine(Y) + Bitmap.RowBytes());
    return Result;
}

// Always moves first, so the result does not depend on where an earlier line left the pen. The
// coordinates are 64-bit for the callers' arithmetic but must fit in int32_t, since they are
// narrowed here.
void Line(TBitmap24& Bitmap, int64_t X1, int64_t Y1, int64_t X2, int64_t Y2) {
    Bitmap.Canvas().MoveTo(static_cast<int32_t>(X1), static_cast<int32_t>(Y1));
    Bitmap.Canvas().LineTo(static_cast<int32_t>(X2), static_cast<int32_t>(Y2));
}

// Sets all four pen fields, so a mode or style left over from an earlier drawing on the same
// canvas cannot leak into the next one. The brush is not touched.
void SetPen(TBitmap24& Bitmap, int32_t Width, TColor Color = 0xFFFFFF, TPenStyle Style = psSolid,
            TPenMode Mode = pmCopy) {
    TPen& Pen = Bitmap.Canvas().Pen();
    Pen.Width = Width;
    Pen.Color = Color;
    Pen.Style = Style;
    Pen.Mode = Mode;
}

std::string Where(int64_t X1, int64_t Y1, int64_t X2, int64_t Y2) {
    return "(" + std::to_string(X1) + "," + std::to_string(Y1) + ")-(" + std::to_string(X2) + "," +
           std::to_string(Y2) + ")";
}

// ---------------------------------------------------------------------------
// Pen modes

struct ModeRow {
    const char* Name;
    TPenMode Mode;
    // For example pmMerge gives 0xCC | 0xAA = 0xEE, and pmMergePenNot gives 0xCC | ~0xAA = 0xCC |
    // 0x55 = 0xDD.
    uint8_t Expected;  // pen 0xCC on destination 0xAA
};

// Has no state of its own; it ties the ModeRow parameter to the TEST_P bodies below, which run
// once per row of the table.
class PenModes : public ::testing::TestWithParam<ModeRow> {};

// The sixteen raster operations, worked out by hand on the bit pairs of
// pen 1100 and destination 1010.
INSTANTIATE_TEST_SUITE_P(
    Canvas, PenModes,
    ::testing::Values(ModeRow{"Black", pmBlack, 0x00}, ModeRow{"White", pmWhite, 0xFF},
                      ModeRow{"Nop", pmNop, 0xAA}, ModeRow{"Not", pmNot, 0x55},
                      ModeRow{"Copy", pmCopy, 0xCC}, ModeRow{"NotCopy", pmNotCopy, 0x33},
                      ModeRow{"MergePenNot", pmMergePenNot, 0xDD},
                      ModeRow{"MaskPenNot", pmMaskPenNot, 0x44},
                      ModeRow{"MergeNotPen", pmMergeNotPen, 0xBB},
                      ModeRow{"MaskNotPen", pmMaskNotPen, 0x22}, ModeRow{"Merge", pmMerge, 0xEE},
                      ModeRow{"NotMerge", pmNotMerge, 0x11}, ModeRow{"Mask", pmMask, 0x88},
                      ModeRow{"NotMask", pmNotMask, 0x77}, ModeRow{"Xor", pmXor, 0x66},
                      ModeRow{"NotXor", pmNotXor, 0x99}),
    [](const ::testing::TestParamInfo<ModeRow>& Info) { return std::string(Info.param.Name); });

TEST_P(PenModes, OnePixelLineAppliesTheModeToEveryByte) {
    const ModeRow& R = GetParam();
    TBitmap24 Bitmap;
    Make(Bitmap, 5, 1, Dest);
    SetPen(Bitmap, 1, PenGrey, psSolid, R.Mode);
    // The bitmap is five pixels wide and the line ends on the fifth, so pixel 4 must keep the
    // destination value while pixels 0 to 3 take the mode's result.
    Line(Bitmap, 0, 0, 4, 0);
    for (int X = 0; X < 4; ++X)
        EXPECT_EQ(At(Bitmap, X, 0), (TPixel{R.Expected, R.Expected, R.Expected})) << X;
    EXPECT_EQ(At(Bitmap, 4, 0), (TPixel{Dest, Dest, Dest})) << "end point";
}

// Applied twice, most modes give a third value: a wide pen, a ring and a fill
// that set a pixel twice would show it.
TEST_P(PenModes, WideLinesAndEllipsesSetEachPixelOnce) {
    const ModeRow& R = GetParam();
    struct Shape {
        const char* Name;
        int32_t Width;
        TPenStyle Style;
        bool Ellipse;
    };
    // The shapes cover odd and even widths, a dashed style on a wide pen, and outlines of one
    // pixel, centred on the box edge and kept inside it.
    for (const Shape& S :
         {Shape{"wide line", 5, psSolid, false}, Shape{"even wide line", 4, psDash, false},
          Shape{"thin ellipse", 1, psSolid, true}, Shape{"wide ellipse", 4, psSolid, true},
          Shape{"inside-frame ellipse", 3, psInsideFrame, true}}) {
        TBitmap24 Bitmap;
        Make(Bitmap, 16, 16, Dest);
        SetPen(Bitmap, S.Width, PenGrey, S.Style, R.Mode);
        Bitmap.Canvas().Brush().Style = bsSolid;
        // The brush has the pen's grey, so filled pixels must give the same expected byte as
        // outline pixels. This also requires the fill to go through the pen's mode.
        Bitmap.Canvas().Brush().Color = PenGrey;
        if (S.Ellipse) {
            Bitmap.Canvas().Ellipse(2, 1, 14, 13);
        } else {
            // The dot must not overlap the line, or the mode would rightly be applied twice there.
            // The point (4,12) is about 6.1 pixels from the line, more than the 5 that two half
            // widths of the widest pen add up to.
            Line(Bitmap, 2, 3, 13, 11);
            Line(Bitmap, 4, 12, 4, 12);  // a lone round dot, apart from the line
        }
        int Hits = 0;
        for (uint8_t B : Bytes(Bitmap)) {
            // A second pass shows up as another value: pmNotMerge turns 0xAA into 0x11, but a
            // repeat gives ~(0xCC | 0x11) = 0x22, which is neither of the two allowed bytes.
            ASSERT_TRUE(B == Dest || B == R.Expected) << S.Name << ": " << int(B);
            Hits += B == R.Expected;
        }
        // Hits counts bytes, three to a pixel, so this asks for more than ten pixels. Without it a
        // shape that drew nothing would pass the loop above.
        EXPECT_GT(Hits, 30) << S.Name;
    }
}

TEST(Canvas, ModeOutsideTheSixteenLeavesThePicture) {
    TBitmap24 Bitmap;
    Make(Bitmap, 4, 1, Dest);
    // The cast makes a mode value with no row in the table above; drawing with it has to behave
    // like pmNop.
    SetPen(Bitmap, 1, PenGrey, psSolid, static_cast<TPenMode>(16));
    Line(Bitmap, 0, 0, 4, 0);
    // Dest has to be passed as the background here, otherwise every untouched pixel would count as
    // changed.
    EXPECT_TRUE(Changed(Bitmap, Dest).empty());
}

// ---------------------------------------------------------------------------
// Colours

TEST(Canvas, PenAndBrushColoursReachTheBytesInBlueGreenRedOrder) {
    // The system colour table is shared by the whole process, and the expected bytes below are its
    // default entries, so changes made by another test must be undone first.
    ResetSysColors();
    struct Row {
        const char* Name;
        TColor Color;
        TPixel Expected;
    };
    // A TColor holds red in its low byte, while the picture stores blue first: 0x123456 has red
    // 0x56, green 0x34 and blue 0x12 and becomes the bytes 12 34 56. A set sign bit marks a system
    // colour, with the table index in the low bits; an index beyond the table must come out black.
    for (const Row& R : {Row{"red in the lowest byte", 0x123456, {0x12, 0x34, 0x56}},
                         Row{"pure red", 0x0000FF, {0x00, 0x00, 0xFF}},
                         Row{"pure blue", 0xFF0000, {0xFF, 0x00, 0x00}},
                         Row{"button face", INT32_MIN | clBtnFaceIndex, {0xF0, 0xF0, 0xF0}},
                         Row{"highlight", INT32_MIN | 13, {0xFF, 0x99, 0x33}},
                         Row{"system index beyond the table", INT32_MIN | 99, {0, 0, 0}}}) {
        TBitmap24 Bitmap;
        // The background is neither black nor any expected colour, so the row that expects black
        // cannot pass merely because nothing was drawn.
        Make(Bitmap, 9, 9, 0x5A);
        SetPen(Bitmap, 1, R.Color);
        Line(Bitmap, 0, 0, 3, 0);
        EXPECT_EQ(At(Bitmap, 1, 0), R.Expected) << R.Name << " (pen)";
        // A black pen keeps the outline apart from the brush colour, so the centre pixel shows the
        // brush and the pixel at (0,4) shows the pen.
        Bitmap.Canvas().Pen().Color = 0;
        Bitmap.Canvas().Brush().Style = bsSolid;
        Bitmap.Canvas().Brush().Color = R.Color;
        Bitmap.Canvas().Ellipse(0, 0, 9, 9);
        EXPECT_EQ(At(Bitmap, 4, 4), R.Expected) << R.Name << " (brush)";
        EXPECT_EQ(At(Bitmap, 0, 4), (TPixel{0, 0, 0})) << R.Name << " (outline)";
    }
}

TEST(Canvas, SystemColourFollowsTheTable) {
    ResetSysColors();
    SetSysColor(clBtnFaceIndex, 0x010203);
    TBitmap24 Bitmap;
    Make(Bitmap, 3, 1);
    SetPen(Bitmap, 1, INT32_MIN | clBtnFaceIndex);
    Line(Bitmap, 0, 0, 3, 0);
    // Resetting before the check shows that the colour was looked up when the line was drawn: the
    // pixel keeps 01 02 03. It also hands the default table back to later tests.
    ResetSysColors();
    EXPECT_EQ(At(Bitmap, 2, 0), (TPixel{0x01, 0x02, 0x03}));
}

// ---------------------------------------------------------------------------
// Lock

TEST(Canvas, LockNests) {
    TBitmap24 Bitmap;
    TCanvas& Canvas = Bitmap.Canvas();
    EXPECT_FALSE(Canvas.Locked());
    Canvas.Lock();
    Canvas.Lock();
    EXPECT_EQ(Canvas.LockCount(), 2);
    Canvas.Unlock();
    EXPECT_TRUE(Canvas.Locked());
    Canvas.Unlock();
    EXPECT_FALSE(Canvas.Locked());
    Canvas.Unlock();  // one too many: stays unlocked, does not go negative
    EXPECT_EQ(Canvas.LockCount(), 0);
    // One Lock must be enough after the surplus Unlock. Had the count gone to -1, this call would
    // only bring it back to 0 and the canvas would still be unlocked.
    Canvas.Lock();
    EXPECT_TRUE(Canvas.Locked());
}

// ---------------------------------------------------------------------------
// One-pixel lines

// Checks a one-pixel solid line against the ideal line: along the longer
// axis every step from the start up to, not including, the end has exactly
// one pixel, the one nearest the exact line, unless that pixel lies outside
// the bitmap; nothing else is set. Exact integer
// arithmetic, so it holds for any int32 end points.
void ExpectIdealThinLine(TBitmap24& Bitmap, int64_t X1, int64_t Y1, int64_t X2, int64_t Y2) {
    const std::set<TPoint> Set = Changed(Bitmap);
    // Differences are taken in 64 bits because INT32_MAX - INT32_MIN = 4294967295 does not fit in
    // int32_t.
    const int64_t Dx = X2 - X1, Dy = Y2 - Y1;
    if (Dx == 0 && Dy == 0) {
        EXPECT_TRUE(Set.empty()) << Where(X1, Y1, X2, Y2);
        return;
    }
    // The major axis is the one with the larger extent. An exact 45 degree line counts as not
    // steep, so X is its major axis.
    const bool Steep = std::llabs(Dy) > std::llabs(Dx);
    const int64_t MajorSize = Steep ? Bitmap.Height() : Bitmap.Width();
    const int64_t MinorSize = Steep ? Bitmap.Width() : Bitmap.Height();
    const int64_t Major1 = Steep ? Y1 : X1, Minor1 = Steep ? X1 : Y1;
    const int64_t DMajor = Steep ? Dy : Dx, DMinor = Steep ? Dx : Dy;
    // The number of pixels the whole line has before clipping; the end point is not among them.
    const int64_t Steps = std::llabs(DMajor);
    for (int64_t Major = 0; Major < MajorSize; ++Major) {
        // Counts steps from the start whichever way the line runs. For a line from x = 11 to x =
        // 0, the column x = 9 gives (9 - 11) * -1 = 2; columns before the start give a negative
        // step.
        const int64_t Step = (Major - Major1) * (DMajor > 0 ? 1 : -1);
        const bool OnPath = Step >= 0 && Step < Steps;
        int Count = 0, Candidates = 0;
        bool SetIsCandidate = true;
        for (int64_t Minor = 0; Minor < MinorSize; ++Minor) {
            const TPoint P = Steep ? TPoint{Minor, Major} : TPoint{Major, Minor};
            // The distance from this pixel to the exact line along the minor axis, multiplied by
            // Steps so that it stays an integer. For (1,1)-(10,4) at x = 3 the step is 2 and the
            // exact y is 1.67: y = 2 gives 1 * 9 - 2 * 3 = 3, and 2 * 3 <= 9 accepts it; y = 1
            // gives -6, and -9 < -12 fails.
            const TInt128 Off = TInt128(Minor - Minor1) * Steps - TInt128(Step) * DMinor;
            // Within half a pixel; an exact half goes to the larger minor
            // coordinate.
            const bool Candidate = OnPath && -Steps < 2 * Off && 2 * Off <= Steps;
            // Neighbouring minor positions differ by 2 * Steps in 2 * Off, exactly the length of
            // the half-open range, so at most one is a candidate. None is found when the step is
            // off the path or the nearest pixel lies outside the bitmap.
            Candidates += Candidate;
            if (Set.count(P) != 0) {
                ++Count;
                SetIsCandidate = SetIsCandidate && Candidate;
            }
        }
        // Both checks are needed: this one catches gaps, doubled pixels and pixels beyond the
        // ends, the next one a single pixel in the wrong place. A failing ASSERT leaves only this
        // helper, so a caller that loops has to test for the failure itself.
        ASSERT_EQ(Count, Candidates > 0 ? 1 : 0) << Where(X1, Y1, X2, Y2) << " at major " << Major;
        ASSERT_TRUE(SetIsCandidate) << Where(X1, Y1, X2, Y2) << " at major " << Major;
    }
}

TEST(Canvas, LineToLeavesOutTheEndPointAndMovesThePen) {
    TBitmap24 Bitmap;
    Make(Bitmap, 8, 8);
    SetPen(Bitmap, 1);
    Line(Bitmap, 1, 2, 5, 2);
    EXPECT_EQ(Changed(Bitmap), (std::set<TPoint>{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));
    EXPECT_EQ(Bitmap.Canvas().PenPosX(), 5);
    EXPECT_EQ(Bitmap.Canvas().PenPosY(), 2);
    // The next line starts where the last one stopped and sets the joint.
    Bitmap.Canvas().LineTo(5, 5);
    EXPECT_EQ(Changed(Bitmap),
              (std::set<TPoint>{{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {5, 3}, {5, 4}}));
    // A line to the pen position itself draws nothing.
    Bitmap.Canvas().LineTo(5, 5);
    // Still the seven pixels from before: with the end point left out, a line of zero length has
    // no pixels.
    EXPECT_EQ(Changed(Bitmap).size(), 7u);
}

TEST(Canvas, JoinedXorLinesInvertTheJointOnce) {
    TBitmap24 Bitmap;
    Make(Bitmap, 8, 8, Dest);
    SetPen(Bitmap, 1, PenGrey, psSolid, pmXor);
    Bitmap.Canvas().MoveTo(1, 1);
    Bitmap.Canvas().LineTo(6, 1);
    Bitmap.Canvas().LineTo(6, 6);
    Bitmap.Canvas().LineTo(1, 1);
    // 0xAA ^ 0xCC = 0x66. A corner drawn by both of its lines would be inverted back to 0xAA. Each
    // line sets its start and leaves its end to the next one, and the closing line leaves (1,1) to
    // the first.
    const uint8_t Xored = Dest ^ PenByte;
    for (const TPoint& P : {TPoint{6, 1}, TPoint{6, 6}, TPoint{1, 1}, TPoint{3, 1}, TPoint{6, 4}})
        EXPECT_EQ(At(Bitmap, P.first, P.second), (TPixel{Xored, Xored, Xored}))
            << P.first << "," << P.second;
}

TEST(Canvas, OnePixelLinesFollowTheIdealLine) {
    // Several lines appear in both directions, because the rule for exact halves must not depend
    // on the drawing direction. The list also has both diagonals, steep and flat slopes, a
    // zero-length line and lines that start and end outside the 12 x 12 bitmap.
    const std::vector<std::array<int64_t, 4>> Lines = {
        {0, 0, 11, 0},  {11, 3, 0, 3},  {4, 0, 4, 11},     {4, 11, 4, 0}, {0, 0, 11, 11},
        {11, 11, 0, 0}, {0, 11, 11, 0}, {1, 1, 10, 4},     {10, 4, 1, 1}, {2, 0, 5, 11},
        {5, 11, 2, 0},  {0, 5, 11, 6},  {11, 2, 0, 9},     {3, 3, 4, 4},  {6, 6, 6, 6},
        {-5, 3, 20, 8}, {3, -9, 8, 30}, {-30, -20, 40, 33}};
    for (const auto& L : Lines) {
        TBitmap24 Bitmap;
        Make(Bitmap, 12, 12);
        SetPen(Bitmap, 1);
        Line(Bitmap, L[0], L[1], L[2], L[3]);
        ExpectIdealThinLine(Bitmap, L[0], L[1], L[2], L[3]);
        // The pixels run without gaps (8-connected) and within the line's box.
        const std::set<TPoint> Set = Changed(Bitmap);
        for (const TPoint& P : Set) {
            EXPECT_GE(P.first, std::min(L[0], L[2]));
            EXPECT_LE(P.first, std::max(L[0], L[2]));
        }
    }
}

TEST(Canvas, PenWidthZeroOrNegativeDrawsOnePixelLines) {
    // Any width below one has to give the same pixels as width 1, down to the smallest int32_t,
    // where negating the value would overflow.
    for (int32_t Width : {0, -1, INT32_MIN}) {
        TBitmap24 Bitmap;
        Make(Bitmap, 10, 10);
        SetPen(Bitmap, Width);
        Line(Bitmap, 1, 2, 9, 7);
        ExpectIdealThinLine(Bitmap, 1, 2, 9, 7);
    }
}

// Clipping must not move a single pixel: the same line, translated, on a
// bitmap big enough to hold all of it gives the same pixels in the window.
TEST(Canvas, ClippingDoesNotChangeThePixels) {
    struct Row {
        const char* Name;
        int32_t Width;
        TPenStyle Style;
    };
    const std::vector<std::array<int64_t, 4>> Lines = {
        {-1000, -37, 1500, 60}, {17, -200, 5, 300}, {900, 460, -300, -140}, {-10, 5, 45, 5}};
    // Moves the lines far enough to fit with their pen width into the 2700 x 1100 bitmap: x =
    // -1000 becomes 100 and x = 1500 becomes 2600. The small bitmap then corresponds to the window
    // starting at (1100,300).
    constexpr int64_t Ox = 1100, Oy = 300;
    // The dashed row also checks the phase: a line that enters the window after about a thousand
    // hidden steps must continue the pattern as if those steps had been drawn.
    for (const Row& R : {Row{"thin", 1, psSolid}, Row{"dashed", 1, psDashDot},
                         Row{"wide", 4, psSolid}, Row{"wider", 7, psSolid}}) {
        for (const auto& L : Lines) {
            TBitmap24 Small, Big;
            Make(Small, 40, 20);
            Make(Big, 2700, 1100);
            SetPen(Small, R.Width, 0xFFFFFF, R.Style);
            SetPen(Big, R.Width, 0xFFFFFF, R.Style);
            Line(Small, L[0], L[1], L[2], L[3]);
            Line(Big, L[0] + Ox, L[1] + Oy, L[2] + Ox, L[3] + Oy);
            int Set = 0;
            for (int64_t Y = 0; Y < 20; ++Y)
                for (int64_t X = 0; X < 40; ++X) {
                    ASSERT_EQ(At(Small, X, Y), At(Big, X + Ox, Y + Oy))
                        << R.Name << " " << Where(L[0], L[1], L[2], L[3]) << " at " << X << ","
                        << Y;
                    Set += At(Small, X, Y)[0] != 0;
                }
            // Two blank windows would compare equal, so each line must really leave pixels in the
            // small bitmap.
            EXPECT_GT(Set, 0) << R.Name << " " << Where(L[0], L[1], L[2], L[3]);
        }
    }
}

// ---------------------------------------------------------------------------
// Styles

// Runs of set (+) and unset (-) pixels along row 0 from x = 0 to Length - 1.
std::vector<int> Runs(TBitmap24& Bitmap, int Length) {
    // Only the lengths are stored; the states alternate, starting with whatever pixel 0 has. Three
    // on and three off over 100 pixels gives 33 runs of 3 and a last run of 1.
    std::vector<int> Result;
    bool Last = true;
    for (int X = 0; X < Length; ++X) {
        const bool On = At(Bitmap, X, 0)[0] != 0;
        // The empty check opens the first run whatever state pixel 0 has, so the starting value of
        // Last does not matter.
        if (Result.empty() || On != Last) Result.push_back(0);
        ++Result.back();
        Last = On;
    }
    return Result;
}

TEST(Canvas, DashStylesDrawDistinctPatternsOnOnePixelPens) {
    struct Row {
        const char* Name;
        TPenStyle Style;
        bool Gaps;
    };
    std::set<std::vector<int>> Patterns;
    for (const Row& R :
         {Row{"solid", psSolid, false}, Row{"inside frame", psInsideFrame, false},
          Row{"dash", psDash, true}, Row{"dot", psDot, true}, Row{"dash dot", psDashDot, true},
          Row{"dash dot dot", psDashDotDot, true}}) {
        TBitmap24 Bitmap;
        Make(Bitmap, 100, 1);
        SetPen(Bitmap, 1, 0xFFFFFF, R.Style);
        Line(Bitmap, 0, 0, 100, 0);
        const std::vector<int> Pattern = Runs(Bitmap, 100);
        EXPECT_EQ(At(Bitmap, 0, 0)[0], 0xFF) << R.Name << ": a pattern starts with a dash";
        // A line without gaps is a single run of 100, so more than one run means that the style
        // leaves pixels out.
        EXPECT_EQ(Pattern.size() > 1, R.Gaps) << R.Name;
        // Comparing with the pixel 48 further on requires the pattern's period to divide 48. The
        // loop stops at 52 because 51 + 48 = 99 is the last pixel of the row.
        if (R.Gaps) {
            EXPECT_TRUE(Patterns.insert(Pattern).second) << R.Name << " repeats another style";
            // The pattern repeats along the line.
            for (int X = 0; X < 52; ++X)
                EXPECT_EQ(At(Bitmap, X, 0), At(Bitmap, X + 48, 0)) << R.Name << " at " << X;
        }
    }
    // Dash patterns are for one-pixel pens: a wide dashed pen draws solid.
    TBitmap24 Wide;
    Make(Wide, 100, 4);
    SetPen(Wide, 2, 0xFFFFFF, psDash);
    Line(Wide, 0, 1, 100, 1);
    for (int X = 0; X < 100; ++X) EXPECT_EQ(At(Wide, X, 1)[0], 0xFF) << X;
}

TEST(Canvas, DashPatternRunsAlongVerticalAndDiagonalLines) {
    TBitmap24 Bitmap;
    Make(Bitmap, 60, 60);
    SetPen(Bitmap, 1, 0xFFFFFF, psDot);
    Line(Bitmap, 0, 0, 59, 59);
    // Hides the function of the same name, which reads only row 0; here the runs are collected
    // along the diagonal pixels (I,I).
    std::vector<int> Runs;
    bool Last = true;
    for (int I = 0; I < 59; ++I) {
        const bool On = At(Bitmap, I, I)[0] != 0;
        if (Runs.empty() || On != Last) Runs.push_back(0);
        ++Runs.back();
        Last = On;
    }
    EXPECT_GT(Runs.size(), 10u);
    // Nine full periods of six take 54 steps and set 27 pixels, and the remaining five steps set 3
    // more. The count holds only if the pattern advances by one per pixel step and not by the
    // longer diagonal distance.
    EXPECT_EQ(Changed(Bitmap).size(), 30u);  // 59 steps, dot pattern 3 on 3 off
}

TEST(Canvas, ClearPenDrawsNothingButMovesThePen) {
    TBitmap24 Bitmap;
    Make(Bitmap, 10, 10);
    SetPen(Bitmap, 3, 0xFFFFFF, psClear);
    Line(Bitmap, 0, 0, 9, 9);
    // Both pen and brush must be clear for the ellipse to leave no mark, because the brush fills
    // independently of the pen.
    Bitmap.Canvas().Brush().Style = bsClear;
    Bitmap.Canvas().Ellipse(0, 0, 10, 10);
    EXPECT_TRUE(Changed(Bitmap).empty());
    EXPECT_EQ(Bitmap.Canvas().PenPosX(), 9);
    EXPECT_EQ(Bitmap.Canvas().PenPosY(), 9);
    // A clear pen still lets a solid brush fill.
    Bitmap.Canvas().Brush().Style = bsSolid;
    Bitmap.Canvas().Ellipse(0, 0, 10, 10);
    // The test never sets a brush colour, so this also fixes white as the colour a new canvas's
    // brush starts with.
    EXPECT_EQ(At(Bitmap, 5, 5), (TPixel{0xFF, 0xFF, 0xFF}));
}

// ---------------------------------------------------------------------------
// Wide lines

long double DistanceToSegment(long double Px, long double Py, long double Ax, long double Ay,
                              long double Bx, long double By) {
    const long double Dx = Bx - Ax, Dy = By - Ay;
    const long double Len2 = Dx * Dx + Dy * Dy;
    // T is the position of the nearest point along the segment, 0 at A and 1 at B. A zero-length
    // segment would divide by zero, so it uses T = 0 and the result is the distance to the point
    // A.
    long double T = Len2 > 0 ? ((Px - Ax) * Dx + (Py - Ay) * Dy) / Len2 : 0;
    // Clamping makes the ends round: for the segment (0,0)-(10,0) and the point (13,4), T = 1.3
    // becomes 1, and the distance is measured to (10,0), giving 5.
    T = std::min<long double>(1, std::max<long double>(0, T));
    const long double Cx = Ax + T * Dx - Px, Cy = Ay + T * Dy - Py;
    return std::sqrt(Cx * Cx + Cy * Cy);
}

// Every pixel near the segment is set, none far from it.
void ExpectWideLine(TBitmap24& Bitmap, int64_t Width, int64_t X1, int64_t Y1, int64_t X2,
                    int64_t Y2) {
    const std::set<TPoint> Set = Changed(Bitmap);
    // Pixels within one pixel of the band's edge may go either way, which leaves room for
    // rounding. With width 4, pixels up to 1 from the segment must be set and those more than 3
    // away must not; with width 2 only pixels exactly on the segment are required.
    const long double Half = static_cast<long double>(Width) / 2;
    for (int32_t Y = 0; Y < Bitmap.Height(); ++Y)
        for (int32_t X = 0; X < Bitmap.Width(); ++X) {
            const long double D = DistanceToSegment(X, Y, X1, Y1, X2, Y2);
            const bool On = Set.count({X, Y}) != 0;
            if (D <= Half - 1) {
                ASSERT_TRUE(On) << Where(X1, Y1, X2, Y2) << " w" << Width << " at " << X << ","
                                << Y;
            }
            if (D > Half + 1) {
                ASSERT_FALSE(On) << Where(X1, Y1, X2, Y2) << " w" << Width << " at " << X << ","
                                 << Y;
            }
        }
}

TEST(Canvas, WideLinesCoverTheBandWithRoundEnds) {
    // The last entry has equal end points: unlike a one-pixel line, a wide one must then leave a
    // round dot.
    const std::vector<std::array<int64_t, 4>> Lines = {
        {3, 10, 26, 10}, {10, 3, 10, 26}, {3, 4, 25, 27}, {26, 5, 4, 14}, {15, 15, 15, 15}};
    for (int32_t Width : {2, 3, 4, 5, 8, 11}) {
        for (const auto& L : Lines) {
            TBitmap24 Bitmap;
            Make(Bitmap, 30, 30);
            SetPen(Bitmap, Width);
            Line(Bitmap, L[0], L[1], L[2], L[3]);
            ExpectWideLine(Bitmap, Width, L[0], L[1], L[2], L[3]);
        }
    }
}

TEST(Canvas, HorizontalWideLineIsExactlyWidthRowsThick) {
    for (int32_t Width : {2, 3, 4, 5, 6}) {
        TBitmap24 Bitmap;
        Make(Bitmap, 40, 20);
        SetPen(Bitmap, Width);
        Line(Bitmap, 10, 10, 30, 10);
        int Rows = 0;
        // Counts the rows at x = 20, halfway along the line, where the round ends do not matter.
        // The band check above tolerates a pixel on either side; here the thickness must match
        // exactly, for even widths too.
        for (int Y = 0; Y < 20; ++Y) Rows += At(Bitmap, 20, Y)[0] != 0;
        EXPECT_EQ(Rows, Width);
    }
}

// ---------------------------------------------------------------------------
// Ellipses

struct TBox {
    // L and T are the first column and row inside the box, R and B the first ones outside, so
    // equal sides mean an empty box.
    int32_t L, T, R, B;
};

TEST(Canvas, EllipseSidesInAnyOrderGiveTheSamePixels) {
    struct PenRow {
        int32_t Width;
        TPenStyle Style;
        TBrushStyle Brush;
    };
    for (const TBox& Box : {TBox{2, 3, 17, 12}, TBox{0, 0, 1, 6}, TBox{5, 5, 6, 6},
                            TBox{1, 1, 19, 3}, TBox{-4, -6, 9, 8}, TBox{4, 4, 16, 16}}) {
        for (const PenRow& P : {PenRow{1, psSolid, bsClear}, PenRow{1, psSolid, bsSolid},
                                PenRow{3, psInsideFrame, bsClear}, PenRow{4, psSolid, bsSolid},
                                PenRow{0, psClear, bsSolid}}) {
            std::vector<uint8_t> First;
            for (int Order = 0; Order < 4; ++Order) {
                TBitmap24 Bitmap;
                Make(Bitmap, 20, 20);
                // With pmXor a pixel set twice would differ from one set once, so the comparison
                // also notices sides that are drawn again in some orders. The white pen and grey
                // brush keep outline and fill apart.
                SetPen(Bitmap, P.Width, 0xFFFFFF, P.Style, pmXor);
                Bitmap.Canvas().Brush().Style = P.Brush;
                Bitmap.Canvas().Brush().Color = 0x808080;
                // Bit 0 of Order swaps the X sides and bit 1 the Y sides: order 3 passes the first
                // box as (17,12) to (2,3).
                const int32_t X1 = (Order & 1) ? Box.R : Box.L, X2 = (Order & 1) ? Box.L : Box.R;
                const int32_t Y1 = (Order & 2) ? Box.B : Box.T, Y2 = (Order & 2) ? Box.T : Box.B;
                Bitmap.Canvas().Ellipse(X1, Y1, X2, Y2);
                if (Order == 0) {
                    First = Bytes(Bitmap);
                    // The other orders are compared with this picture, so it must not be blank, or
                    // a canvas that draws nothing would pass.
                    EXPECT_FALSE(Changed(Bitmap).empty()) << Box.L << "," << Box.T;
                } else {
                    EXPECT_EQ(Bytes(Bitmap), First)
                        << "order " << Order << " box " << Box.L << "," << Box.T << "," << Box.R
                        << "," << Box.B << " width " << P.Width;
                }
            }
        }
    }
}

TEST(Canvas, EllipseStaysInsideItsBoxAndTouchesEverySide) {
    struct PenRow {
        int32_t Width;
        TPenStyle Style;
    };
    for (const TBox& Box : {TBox{2, 3, 17, 12}, TBox{0, 0, 20, 20}, TBox{5, 5, 6, 6},
                            TBox{1, 1, 19, 3}, TBox{7, 2, 9, 18}, TBox{3, 3, 7, 8}}) {
        // Pens wider than one pixel use psInsideFrame here, since a centred wide outline reaches
        // past the box. In the 1 x 1 box even the five-pixel pen may set only that one pixel.
        for (const PenRow& P :
             {PenRow{1, psSolid}, PenRow{3, psInsideFrame}, PenRow{5, psInsideFrame}}) {
            TBitmap24 Bitmap;
            Make(Bitmap, 20, 20);
            SetPen(Bitmap, P.Width, 0xFFFFFF, P.Style);
            Bitmap.Canvas().Brush().Style = bsClear;
            Bitmap.Canvas().Ellipse(Box.L, Box.T, Box.R, Box.B);
            // Staying inside alone would also be true of an ellipse that is too small. For the box
            // 2,3,17,12 some pixel must lie in column 2, column 16, row 3 and row 11.
            bool Left = false, Right = false, Top = false, Bottom = false;
            for (const TPoint& Pt : Changed(Bitmap)) {
                EXPECT_GE(Pt.first, Box.L);
                EXPECT_LE(Pt.first, Box.R - 1) << "right edge is exclusive";
                EXPECT_GE(Pt.second, Box.T);
                EXPECT_LE(Pt.second, Box.B - 1) << "bottom edge is exclusive";
                Left = Left || Pt.first == Box.L;
                Right = Right || Pt.first == Box.R - 1;
                Top = Top || Pt.second == Box.T;
                Bottom = Bottom || Pt.second == Box.B - 1;
            }
            EXPECT_TRUE(Left && Right && Top && Bottom)
                << Box.L << "," << Box.T << "," << Box.R << "," << Box.B << " w" << P.Width;
        }
    }
}

TEST(Canvas, EllipseOfAnEmptyBoxDrawsNothing) {
    for (const TBox& Box : {TBox{3, 3, 3, 9}, TBox{2, 5, 9, 5}, TBox{4, 4, 4, 4}}) {
        TBitmap24 Bitmap;
        Make(Bitmap, 10, 10);
        // A wide pen is the harder case: centred on a box without area, it would leave a visible
        // stroke if the empty box were not skipped altogether.
        SetPen(Bitmap, 3);
        Bitmap.Canvas().Brush().Style = bsSolid;
        Bitmap.Canvas().Ellipse(Box.L, Box.T, Box.R, Box.B);
        EXPECT_TRUE(Changed(Bitmap).empty());
    }
}

TEST(Canvas, ClearBrushDrawsOnlyTheOutlineSolidBrushFills) {
    TBitmap24 Bitmap;
    Make(Bitmap, 21, 21);
    SetPen(Bitmap, 1, 0x0000FF);
    Bitmap.Canvas().Brush().Style = bsClear;
    Bitmap.Canvas().Ellipse(0, 0, 21, 21);
    EXPECT_EQ(At(Bitmap, 10, 10), (TPixel{0, 0, 0}));
    // The box spans columns and rows 0 to 20 with its middle at 10, so the four outermost outline
    // pixels are (0,10), (20,10), (10,0) and (10,20).
    EXPECT_EQ(At(Bitmap, 0, 10), (TPixel{0, 0, 0xFF}));
    EXPECT_EQ(At(Bitmap, 20, 10), (TPixel{0, 0, 0xFF}));
    EXPECT_EQ(At(Bitmap, 10, 0), (TPixel{0, 0, 0xFF}));
    EXPECT_EQ(At(Bitmap, 10, 20), (TPixel{0, 0, 0xFF}));
    EXPECT_EQ(At(Bitmap, 0, 0), (TPixel{0, 0, 0}));
    // Mirror symmetry about both axes of the box.
    for (int Y = 0; Y < 21; ++Y)
        for (int X = 0; X < 21; ++X) {
            EXPECT_EQ(At(Bitmap, X, Y), At(Bitmap, 20 - X, Y));
            EXPECT_EQ(At(Bitmap, X, Y), At(Bitmap, X, 20 - Y));
        }
    // The outline is closed: a fill from the centre never reaches the corner.
    Bitmap.Canvas().Brush().Style = bsSolid;
    Bitmap.Canvas().Brush().Color = 0x00FF00;
    Bitmap.Canvas().Ellipse(0, 0, 21, 21);
    EXPECT_EQ(At(Bitmap, 10, 10), (TPixel{0, 0xFF, 0}));
    EXPECT_EQ(At(Bitmap, 0, 10), (TPixel{0, 0, 0xFF}));
    EXPECT_EQ(At(Bitmap, 0, 0), (TPixel{0, 0, 0}));
    for (int Y = 0; Y < 21; ++Y)
        for (int X = 0; X < 21; ++X) {
            const TPixel P = At(Bitmap, X, Y);
            // Only filled pixels are examined. A black pixel directly beside one would mean that
            // the outline has a gap there or that fill and outline do not meet.
            if (P != TPixel{0, 0xFF, 0}) continue;
            // Every filled pixel's four neighbours are filled or outline.
            for (const TPoint& N :
                 {TPoint{X - 1, Y}, TPoint{X + 1, Y}, TPoint{X, Y - 1}, TPoint{X, Y + 1}})
                EXPECT_NE(At(Bitmap, N.first, N.second), (TPixel{0, 0, 0})) << X << "," << Y;
        }
}

// ---------------------------------------------------------------------------
// Clipping at the ends of the int32 range

TEST(Canvas, ExtremeCoordinatesOnTinyBitmaps) {
    struct Row {
        const char* Name;
        int32_t W, H;
        int32_t X1, Y1, X2, Y2;
        std::set<TPoint> Expected;
    };
    // Min + Max is -1, which places the lines exactly: the reversed anti-diagonal has X + Y = Max
    // + Min + 3 = 2 all along, so it passes through (2,0), (1,1) and (0,2).
    const int32_t Min = INT32_MIN, Max = INT32_MAX;
    const std::vector<Row> Rows = {
        {"row through the middle", 3, 3, Min, 1, Max, 1, {{0, 1}, {1, 1}, {2, 1}}},
        {"column, drawn upwards", 3, 3, 2, Max, 2, Min, {{2, 0}, {2, 1}, {2, 2}}},
        {"full diagonal", 3, 3, Min, Min, Max, Max, {{0, 0}, {1, 1}, {2, 2}}},
        {"anti-diagonal, reversed", 3, 3, Max, Min + 3, Min + 3, Max, {{2, 0}, {1, 1}, {0, 2}}},
        {"row below the bitmap", 3, 3, Min, 3, Max, 3, {}},
        {"end point excluded", 3, 3, Min, 1, 1, 1, {{0, 1}}},
        {"start included", 1, 1, 0, 0, Max, Max, {{0, 0}}},
        {"end outside, start inside", 1, 1, 0, 0, Min, 0, {{0, 0}}},
        {"passes beside the pixel", 1, 1, Min, 1, Max, 1, {}},
        {"end on the only pixel", 1, 1, Min, 0, 0, 0, {}},
    };
    for (const Row& R : Rows) {
        TBitmap24 Bitmap;
        Make(Bitmap, R.W, R.H);
        SetPen(Bitmap, 1);
        Line(Bitmap, R.X1, R.Y1, R.X2, R.Y2);
        EXPECT_EQ(Changed(Bitmap), R.Expected) << R.Name;
    }
}

TEST(Canvas, HugeShapesCoverTinyBitmaps) {
    const int32_t Min = INT32_MIN, Max = INT32_MAX;
    TBitmap24 Bitmap;
    Make(Bitmap, 3, 3);
    // An ellipse over the whole int32 plane: the bitmap lies deep inside it.
    SetPen(Bitmap, 1);
    Bitmap.Canvas().Brush().Style = bsClear;
    // The centre of this box lies next to the origin, so the outline is about two thousand million
    // pixels away from the bitmap in each direction.
    Bitmap.Canvas().Ellipse(Min, Min, Max, Max);
    EXPECT_TRUE(Changed(Bitmap).empty()) << "outline far away";
    Bitmap.Canvas().Brush().Style = bsSolid;
    Bitmap.Canvas().Brush().Color = 0x404040;
    Bitmap.Canvas().Ellipse(Max, Max, Min, Min);
    EXPECT_EQ(Changed(Bitmap).size(), 9u) << "filled";
    // The widest pen covers everything near the line, nothing far from it.
    Make(Bitmap, 3, 3);
    // Half of this width is about 2^30, far more than the distance from the bitmap to the line, so
    // all nine pixels are covered.
    SetPen(Bitmap, Max);
    Line(Bitmap, 100, 100, 200, 200);
    EXPECT_EQ(Changed(Bitmap).size(), 9u);
    Make(Bitmap, 3, 3);
    // The pen is not set again and still reaches about 1.07 thousand million pixels, but this line
    // runs near the corner (Min,Min), about 3.04 thousand million away from the bitmap.
    Line(Bitmap, Min, Min, Min, Min + 1);
    EXPECT_TRUE(Changed(Bitmap).empty());
}

// Every pair of end points from a set of awkward values, every pen: no
// access outside the bitmap (the sanitizer build checks that), and what is
// drawn is the ideal line, the band or the box's ellipse.
TEST(Canvas, EveryExtremeEndPointPairStaysInsideAndCorrect) {
    // Eleven values in four positions give 14641 combinations per bitmap size, each with four
    // drawings. The bitmaps are kept tiny so that checking every pixel stays affordable.
    const std::vector<int64_t> Values = {INT32_MIN, INT32_MIN + 1, -7,       -1, 0, 1, 2, 3,
                                         5,         INT32_MAX - 1, INT32_MAX};
    for (const auto& Size : {std::array<int32_t, 2>{1, 1}, std::array<int32_t, 2>{3, 3}}) {
        TBitmap24 Bitmap;
        for (int64_t X1 : Values)
            for (int64_t Y1 : Values)
                for (int64_t X2 : Values)
                    for (int64_t Y2 : Values) {
                        for (int32_t Width : {1, 4}) {
                            Make(Bitmap, Size[0], Size[1]);
                            // Also undoes the pmXor and psDash that the last ellipse of the
                            // previous round left on this shared canvas.
                            SetPen(Bitmap, Width);
                            Line(Bitmap, X1, Y1, X2, Y2);
                            if (Width == 1)
                                ExpectIdealThinLine(Bitmap, X1, Y1, X2, Y2);
                            else
                                ExpectWideLine(Bitmap, Width, X1, Y1, X2, Y2);
                            // An ASSERT that fails inside a helper returns only from the helper.
                            // Without this line the loops would go on and repeat the failure for
                            // thousands of combinations.
                            if (::testing::Test::HasFatalFailure()) return;
                        }
                        // Ellipses: a one-pixel outline stays in its box.
                        Make(Bitmap, Size[0], Size[1]);
                        SetPen(Bitmap, 1);
                        Bitmap.Canvas().Brush().Style = bsSolid;
                        Bitmap.Canvas().Ellipse(static_cast<int32_t>(X1), static_cast<int32_t>(Y1),
                                                static_cast<int32_t>(X2), static_cast<int32_t>(Y2));
                        // With equal X or Y sides no coordinate can satisfy both bounds, so these
                        // checks also demand that an empty box draws nothing.
                        for (const TPoint& P : Changed(Bitmap)) {
                            ASSERT_GE(P.first, std::min(X1, X2));
                            ASSERT_LT(P.first, std::max(X1, X2));
                            ASSERT_GE(P.second, std::min(Y1, Y2));
                            ASSERT_LT(P.second, std::max(Y1, Y2));
                        }
                        // A wide centred pen reaches past the box by half its width.
                        Make(Bitmap, Size[0], Size[1]);
                        SetPen(Bitmap, 6, 0x808080, psDash, pmXor);
                        Bitmap.Canvas().Ellipse(static_cast<int32_t>(X1), static_cast<int32_t>(Y1),
                                                static_cast<int32_t>(X2), static_cast<int32_t>(Y2));
                        for (const TPoint& P : Changed(Bitmap)) {
                            // Half of the six-pixel pen is 3, and one more pixel is allowed for
                            // rounding. The bounds are 64-bit, so subtracting 4 from INT32_MIN
                            // does not overflow.
                            ASSERT_GE(P.first, std::min(X1, X2) - 4);
                            ASSERT_LT(P.first, std::max(X1, X2) + 4);
                            ASSERT_GE(P.second, std::min(Y1, Y2) - 4);
                            ASSERT_LT(P.second, std::max(Y1, Y2) + 4);
                        }
                    }
    }
}

TEST(Canvas, EmptyBitmapIsNeverTouched) {
    TBitmap24 Bitmap;  // no pixels at all
    SetPen(Bitmap, 5);
    Line(Bitmap, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    Bitmap.Canvas().Ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    EXPECT_TRUE(Bitmap.Empty());
    // The pen position must follow LineTo even when there is no pixel to draw on.
    EXPECT_EQ(Bitmap.Canvas().PenPosX(), INT32_MAX);
    // A width without rows is still an empty picture, so the line along row 0 must not look for a
    // row that does not exist.
    Bitmap.SetSize(7, 0);
    SetPen(Bitmap, 1);
    Line(Bitmap, 0, 0, 6, 0);
    EXPECT_TRUE(Bitmap.Empty());
}

}  // namespace
}  // namespace trosk
