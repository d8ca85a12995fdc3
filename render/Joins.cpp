// Joined segments and the two drawing calls built on them: the line with
// round ends and the circle outline, and their fall-back to the canvas's own
// pen when anti-aliasing is off.
#include <cmath>

#include "render/AaLines.h"
#include "render/Units.h"

namespace trosk {

using detail::HalfPi;
using detail::Pi;
using detail::TwoPi;

namespace {

// Locks a canvas for the life of the object, so that every exit, a throwing
// one included, unlocks it again.
class TCanvasLock {
public:
    explicit TCanvasLock(TCanvas& Canvas) : FCanvas(Canvas) { FCanvas.Lock(); }
    ~TCanvasLock() { FCanvas.Unlock(); }
    TCanvasLock(const TCanvasLock&) = delete;
    TCanvasLock& operator=(const TCanvasLock&) = delete;

private:
    TCanvas& FCanvas;
};

// The canvas pen that stands in for the renderer when anti-aliasing is off.
void SetCanvasPen(TCanvas& Canvas, const TAaLine& Line) {
    TPen& Pen = Canvas.Pen();
    Pen.Width = RoundDown(Line.Width());
    Pen.Color = Line.Color();
    Pen.Style = Line.PenStyle();
    Pen.Mode = Line.PenMode();
}

}  // namespace

double JoinCut(int32_t NbSignX, int32_t NbSignY, int32_t SegSignY, double SegSlope,
               double NbSlope) {
    // Directions of the two runs as angles; the cut is perpendicular to
    // their mean. The segment's angle leaves out the half turn of a negative
    // DX, which the quarter turn below and the exchanged reading of the cut
    // value in the rasteriser make up for.
    double A = std::atan(NbSlope) + TwoPi;
    if (NbSignX == -1) A = A - Pi;
    if (NbSlope >= VerticalSlope) A = NbSignY == -1 ? ThreeHalfPi : -ThreeHalfPi;
    double B = std::atan(SegSlope) + TwoPi;
    if (SegSlope >= VerticalSlope) B = SegSignY == -1 ? ThreeHalfPi : -ThreeHalfPi;
    double M = (A + B) / 2.0;
    if (SegSlope > 0) M = M + HalfPi;
    return std::tan(M);
}

void CirclePoints(TFPoints& Points, double CX, double CY, double X2, double Y2) {
    const double RX = std::fabs(X2 - CX);
    const double RY = std::fabs(Y2 - CY);
    const double RMax = RX > RY ? RX : RY;
    CirclePointsFromRadii(Points, CX, CY, RMax, RX, RY);
}

void CirclePointsFromRadii(TFPoints& Points, double CX, double CY, double RMax, double RX,
                           double RY) {
    double C = TwoPi * RMax;
    if (C == 0) C = 1;
    const double Step = C / FifteenPi;
    // The angle grows by 2/15 radian a point, so the loop yields 49 points;
    // the cap only guards against a step that underflows to nothing.
    constexpr int MaxPoints = 98;
    TFPoints List;
    List.reserve(49);
    double T = 0;
    while (C + Step >= T && static_cast<int>(List.size()) < MaxPoints) {
        const double Theta = 2.0 * T * (Pi / C);
        const double X = CX + RX * std::cos(Theta);
        const double Y = CY + RY * std::sin(Theta);
        List.push_back(TFPoint{RoundNearest(X), RoundNearest(Y)});
        T = T + Step;
    }
    Points.swap(List);
}

double TAaLine::DrawJoinedSegment(int32_t PrevX, int32_t PrevY, int32_t X1, int32_t Y1, int32_t X2,
                                  int32_t Y2, int32_t NextX, int32_t NextY, bool NoStartJoin,
                                  bool NoEndJoin, TBitmap24* Bitmap, double PatternPos) {
    // Differences in 64 bits: two far-apart 32-bit points stay exact.
    const int64_t DX = int64_t(X2) - X1;
    const int64_t DY = int64_t(Y2) - Y1;
    const double S = Slope(DX, DY);
    // The cut at a joint with the neighbour run from (AX, AY) to (BX, BY).
    const auto CutWith = [&](int32_t AX, int32_t AY, int32_t BX, int32_t BY) {
        const int64_t NX = int64_t(BX) - AX;
        const int64_t NY = int64_t(BY) - AY;
        return JoinCut(SignOf(static_cast<double>(NX)), SignOf(static_cast<double>(NY)),
                       SignOf(static_cast<double>(DY)), S, Slope(NX, NY));
    };
    const double StartCut = NoStartJoin ? 0 : CutWith(PrevX, PrevY, X1, Y1);
    const double EndCut = NoEndJoin ? 0 : CutWith(X2, Y2, NextX, NextY);
    return DrawSegment(X1, Y1, X2, Y2, Bitmap, NoStartJoin, NoEndJoin, StartCut, EndCut, S,
                       PatternPos);
}

double TAaLine::DrawLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBitmap24* Bitmap) {
    double Result = FPatternPos;
    if (Bitmap == nullptr || Bitmap->Empty()) return Result;
    TCanvas& Canvas = Bitmap->Canvas();
    TCanvasLock Lock(Canvas);
    Result = DrawSegment(X1, Y1, X2, Y2, Bitmap, true, true, 0, 0, 0, FPatternPos);
    if (!FAntialias) {
        SetCanvasPen(Canvas, *this);
        Canvas.MoveTo(X1, Y1);
        Canvas.LineTo(X2, Y2);
    }
    return Result;
}

void TAaLine::DrawCircle(int32_t CX, int32_t CY, int32_t X2, int32_t Y2, TBitmap24* Bitmap) {
    if (Bitmap == nullptr || Bitmap->Empty()) return;
    TCanvas& Canvas = Bitmap->Canvas();
    if (!FAntialias) {
        // Signed differences: a second point left of or above the centre
        // gives a box with its sides in reverse order, which the canvas
        // normalises. Computed in 64 bits and refused when out of range.
        const int32_t Left = detail::CheckedInt(int64_t(CX) - (int64_t(X2) - CX));
        const int32_t Top = detail::CheckedInt(int64_t(CY) - (int64_t(Y2) - CY));
        const int32_t Right = detail::CheckedInt(int64_t(X2) + 1);
        const int32_t Bottom = detail::CheckedInt(int64_t(Y2) + 1);
        SetCanvasPen(Canvas, *this);
        Canvas.Brush().Style = bsClear;
        Canvas.Ellipse(Left, Top, Right, Bottom);
        return;
    }
    TFPoints P;
    CirclePoints(P, CX, CY, X2, Y2);
    const size_t N = P.size();
    if (N < 3) return;
    double Pos = 0;
    TCanvasLock Lock(Canvas);
    for (size_t I = 0; I + 1 < N; ++I) {
        if (I == 0) {
            Pos = DrawJoinedSegment(P[N - 2].X, P[N - 2].Y, P[0].X, P[0].Y, P[1].X, P[1].Y, P[2].X,
                                    P[2].Y, false, false, Bitmap, Pos);
        } else if (I < N - 2) {
            Pos = DrawJoinedSegment(P[I - 1].X, P[I - 1].Y, P[I].X, P[I].Y, P[I + 1].X, P[I + 1].Y,
                                    P[I + 2].X, P[I + 2].Y, false, false, Bitmap, Pos);
        } else {
            // The closing side: its length is not counted.
            DrawJoinedSegment(P[N - 3].X, P[N - 3].Y, P[N - 2].X, P[N - 2].Y, P[0].X, P[0].Y,
                              P[1].X, P[1].Y, false, false, Bitmap, Pos);
        }
        FPatternPos = Pos;
    }
}

}  // namespace trosk
