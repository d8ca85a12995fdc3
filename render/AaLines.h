// Anti-aliased thick lines and circle outlines drawn straight into the rows
// of a TBitmap24, with opacity, pen patterns and the sixteen pen-mode blends.
// No Qt, no window, no file.
//
// Every byte the renderer writes is fixed by the rounding rules below, so
// the floating-point code here must be built without fast-math and without
// contraction into fused multiply-adds (the top-level CMake sees to that).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace trosk {

// ---------------------------------------------------------------------------
// Named constants of the renderer.

// A slope of this value or more stands for a vertical run (DX = 0).
constexpr double VerticalSlope = 1e30;
// RoundDown treats a value less than this below an integer as that integer.
constexpr double RoundDownTolerance = 1e-15;
// A pixel whose side value lies strictly within this of a cut line counts
// as lying on it.
constexpr double CutLineTolerance = 0.001;
// Widths below this draw nothing.
constexpr double MinDrawnWidth = 0.01;
// Three quarter turns, as the join computation uses it.
constexpr double ThreeHalfPi = 4.71238898038469;
// 15 pi, the divisor that gives the circle's point step.
constexpr double FifteenPi = 47.12388980384689858;

// Raised when a real that must become a 32-bit integer (an outline point, a
// pen width, a margin) lies outside the integer range or is not a number.
// Converting such a double is undefined in C++, so it is caught first.
class ERenderRange : public std::range_error {
public:
    explicit ERenderRange(const std::string& Message) : std::range_error(Message) {}
};

// A point of an outline: X first, Y second.
struct TFPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TFPoint& O) const { return X == O.X && Y == O.Y; }
    bool operator!=(const TFPoint& O) const { return !(*this == O); }
};
using TFPoints = std::vector<TFPoint>;

// A rectangle of bitmap pixels: Left and Top inclusive, Right and Bottom
// exclusive. Empty when Right <= Left or Bottom <= Top.
struct TRect32 {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(int32_t X, int32_t Y) const {
        return X >= Left && X < Right && Y >= Top && Y < Bottom;
    }
    bool operator==(const TRect32& O) const {
        return Left == O.Left && Top == O.Top && Right == O.Right && Bottom == O.Bottom;
    }
};

// ---------------------------------------------------------------------------
// Unit routines.

// Floor of X, except that an X less than 1e-15 below an integer gives that
// integer (131.0 -> 131, 2.9 -> 2, -0.3 -> -1). Throws ERenderRange when the
// result does not fit 32 bits or X is not a number.
int32_t RoundDown(double X);
// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4). Throws ERenderRange
// like RoundDown.
int32_t RoundNearest(double X);
void SwapInt(int32_t& A, int32_t& B);
double Distance(double X1, double Y1, double X2, double Y2);
// The lower bound is tested first: with Lo > Hi a Value below Lo gives Lo,
// any other Value gives Hi.
int32_t ClampInt(int32_t Value, int32_t Lo, int32_t Hi);
// ResolveColor, the colour resolution, is the canvas's too and lives in
// platform/Graphics.h.
// (S * Alpha + Dest * (255 - Alpha)) >> 8 with S the mode's raster operation;
// pmNop and unknown modes give Dest.
uint8_t BlendChannel(uint8_t Dest, uint8_t Pen, uint8_t Alpha, TPenMode Mode);
// Out, Dest and Pen are three bytes each in the order blue, green, red.
void BlendPixel(uint8_t Alpha, TPenMode Mode, uint8_t* Out, const uint8_t* Dest,
                const uint8_t* Pen);

// DY / DX, or VerticalSlope when DX = 0. Taking 64-bit differences keeps
// the difference of two far-apart 32-bit points exact.
double Slope(int64_t DX, int64_t DY);
// +1 for X >= 0 (zero included), -1 otherwise.
int32_t SignOf(double X);
// Cut value for a segment's end at a joint, from the neighbour run (its
// slope and the signs of its DX and DY) and the segment (its slope and the
// sign of its DY). The cut line is the bisector of the two runs.
double JoinCut(int32_t NbSignX, int32_t NbSignY, int32_t SegSignY, double SegSlope, double NbSlope);
// 49 outline points of the circle (or axis-aligned ellipse) about (CX, CY)
// whose radii are the distances of (X2, Y2) from the centre. Throws
// ERenderRange when a point does not fit 32 bits.
void CirclePoints(TFPoints& Points, double CX, double CY, double X2, double Y2);
void CirclePointsFromRadii(TFPoints& Points, double CX, double CY, double RMax, double RX,
                           double RY);

// --- The rasteriser's pure steps -------------------------------------------

// True when the segment lies wholly beyond one side of the bitmap grown by
// Margin. A null or empty bitmap counts as having no pixels.
bool IsCulled(int32_t X1, int32_t X2, int32_t Y1, int32_t Y2, int32_t Margin,
              const TBitmap24* Bitmap);
// Coverage byte of a pixel at twice the distance TwiceDist from the segment.
uint8_t Coverage(double TwiceDist, double PaddedWidth);
// Pen pattern value (0 to 1) at position Along + PatternPos on the path.
double PatternValue(TPenStyle Style, double Along, double PatternPos);
double DashShape(double X);
double DotShape(double X);
double DashDotShape(double X);
double DashDotDotShape(double X);
// Side test of pixel (X, Y) against the cut line through (QX, QY); Swapped
// and SegSlope are the segment's scan order and own slope.
bool SideOfCut(int32_t X, int32_t Y, int32_t QX, int32_t QY, double CutSlope, bool Swapped,
               double SegSlope);
// Whether pixel (X, Y) lies on the segment's side of both requested cuts;
// X1..Y2 are the segment's ends in scan order.
bool InsideCuts(bool NoStartJoin, bool NoEndJoin, bool Swapped, double StartCut, double EndCut,
                double SegSlope, int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2,
                int32_t Y2);

// ---------------------------------------------------------------------------

class TAaLine {
public:
    TAaLine() = default;
    virtual ~TAaLine() = default;

    // Stores the style as given; checks and draws nothing.
    void SetStyle(TColor Color, bool Antialias, double Width, double Opacity, double PatternPos,
                  bool JoinCuts, TPenStyle PenStyle, TPenMode PenMode);

    // One segment with round ends, or ends cut along StartCut / EndCut.
    // Returns PatternPos plus the segment's length, drawn or not. The bitmap
    // must exist and hold pixels. Takes no canvas lock.
    double DrawSegment(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBitmap24* Bitmap,
                       bool NoStartJoin, bool NoEndJoin, double StartCut, double EndCut,
                       double SegSlope, double PatternPos);
    // The same pixels as DrawSegment, visited one by one with every step
    // computed in full. DrawSegment takes a quicker road to the same bytes;
    // this is the yardstick that tests hold it against.
    double DrawSegmentPlain(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBitmap24* Bitmap,
                            bool NoStartJoin, bool NoEndJoin, double StartCut, double EndCut,
                            double SegSlope, double PatternPos);
    // One side of an outline, cut at its joints along the bisectors with the
    // previous and the next side.
    double DrawJoinedSegment(int32_t PrevX, int32_t PrevY, int32_t X1, int32_t Y1, int32_t X2,
                             int32_t Y2, int32_t NextX, int32_t NextY, bool NoStartJoin,
                             bool NoEndJoin, TBitmap24* Bitmap, double PatternPos);
    // A line with round ends; returns the pattern position at its end and
    // leaves FPatternPos alone. Null or empty bitmap: returns FPatternPos.
    double DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBitmap24* Bitmap);
    // Circle (or axis-aligned ellipse) outline about (CX, CY) through the
    // radii given by (X2, Y2).
    void DrawCircle(int32_t CX, int32_t CY, int32_t X2, int32_t Y2, TBitmap24* Bitmap);

    // The pixels that DrawLine / DrawCircle with the current style may
    // change, clamped to the bitmap. Everything outside stays as it was.
    TRect32 DrawLineBounds(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                           const TBitmap24* Bitmap) const;
    TRect32 DrawCircleBounds(int32_t CX, int32_t CY, int32_t X2, int32_t Y2,
                             const TBitmap24* Bitmap) const;

    // --- The rasteriser's steps that use the object --------------------------
    void PrepareSegment(double X1, double Y1, double X2, double Y2);
    double PixelDistance(bool Swapped, double X, double Y, double X1, double Y1, double X2,
                         double Y2);
    void PlotPixel(uint8_t CoverageByte, uint8_t* Out, const uint8_t* Dest, const uint8_t* Pen,
                   double PatternPos) const;

    // --- Fields ----------------------------------------------------------------
    double Along() const { return FAlong; }
    double Across() const { return FAcross; }
    double Length() const { return FLength; }
    double LengthSqr() const { return FLengthSqr; }
    double MinusDy() const { return FMinusDy; }
    double Dy() const { return FDy; }
    double Dx() const { return FDx; }
    TColor Color() const { return FColor; }
    double Width() const { return FWidth; }
    bool Antialias() const { return FAntialias; }
    TPenStyle PenStyle() const { return FPenStyle; }
    TPenMode PenMode() const { return FPenMode; }
    double Opacity() const { return FOpacity; }
    double PatternPos() const { return FPatternPos; }
    bool JoinCuts() const { return FJoinCuts; }

    // Pixels the scans have visited since construction (a measure for the
    // benchmarks; drawing does not depend on it).
    int64_t VisitedPixels() const { return FVisited; }

private:
    struct TScan;
    enum class TScanKind : uint8_t;
    bool PrepareScan(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const TBitmap24& Bitmap,
                     TScan& Scan) const;
    TScanKind ChooseScan(const TScan& Scan, const TBitmap24& Bitmap, bool Plain) const;
    double DrawSegmentImpl(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBitmap24* Bitmap,
                           bool NoStartJoin, bool NoEndJoin, double StartCut, double EndCut,
                           double SegSlope, double PatternPos, bool Plain);
    void ScanPlain(TBitmap24& Bitmap, const TScan& Scan);
    void ScanQuick(TBitmap24& Bitmap, const TScan& Scan);
    void ScanBand(TBitmap24& Bitmap, const TScan& Scan);
    TRect32 SegmentBox(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                       const TBitmap24& Bitmap) const;
    TRect32 PlainPenBounds(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom,
                           const TBitmap24& Bitmap) const;

    double FAlong = 0;
    double FAcross = 0;
    double FLength = 0;
    double FLengthSqr = 0;
    double FMinusDy = 0;
    double FDy = 0;
    double FDx = 0;
    TColor FColor = 255;
    double FWidth = 2.0;
    bool FAntialias = true;
    TPenStyle FPenStyle = psSolid;
    TPenMode FPenMode = pmCopy;
    double FOpacity = 1.0;
    double FPatternPos = 0.0;
    bool FJoinCuts = true;

    int64_t FVisited = 0;
    // Alpha of each coverage byte at the opacity FAlphaOpacity (solid pens),
    // so that the quick scan needs no rounding per pixel.
    const uint8_t* AlphaTable();
    double FAlphaOpacity = 0.0;
    bool FAlphaValid = false;
    uint8_t FAlphaTable[256] = {};
};

}  // namespace trosk
