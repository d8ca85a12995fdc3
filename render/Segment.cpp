// One segment: the style, the segment's geometry, the scan's set-up, the
// choice of scan, and the plain scan that visits every pixel in full.
#include <cmath>
#include <cstring>

#include "render/AaLines.h"
#include "render/Blend.h"
#include "render/Coverage.h"
#include "render/Scan.h"

namespace trosk {

using detail::AlphaOf;

void TAaLine::SetStyle(TColor Color, bool Antialias, double Width, double Opacity,
                       double PatternPos, bool JoinCuts, TPenStyle PenStyle, TPenMode PenMode) {
    FColor = Color;
    FAntialias = Antialias;
    FWidth = Width;
    FOpacity = Opacity;
    FPatternPos = PatternPos;
    FJoinCuts = JoinCuts;
    FPenStyle = PenStyle;
    FPenMode = PenMode;
}

void TAaLine::PrepareSegment(double X1, double Y1, double X2, double Y2) {
    FLength = Distance(X1, Y1, X2, Y2);
    FLengthSqr = FLength * FLength;
    FMinusDy = Y1 - Y2;
    FDy = Y2 - Y1;
    FDx = X2 - X1;
}

double TAaLine::PixelDistance(bool Swapped, double X, double Y, double X1, double Y1, double X2,
                              double Y2) {
    double T = 0;
    double V = 0;
    double D;
    if (FLength == 0) {
        D = Distance(X1, Y1, X, Y);
    } else {
        T = ((Y1 - Y) * FMinusDy - (X1 - X) * FDx) / FLengthSqr;
        V = ((Y1 - Y) * FDx - (X1 - X) * FDy) / FLengthSqr;
        if (T >= 0 && T <= 1)
            D = std::fabs(FLength * V);
        else if (T > 1)
            D = Distance(X2, Y2, X, Y);
        else
            D = Distance(X1, Y1, X, Y);
    }
    FAlong = Swapped ? (1 - T) * FLength : T * FLength;
    FAcross = V * FLength;
    return D;
}

void TAaLine::PlotPixel(uint8_t CoverageByte, uint8_t* Out, const uint8_t* Dest, const uint8_t* Pen,
                        double PatternPos) const {
    const uint8_t Alpha =
        CoverageByte == 0
            ? 0
            : AlphaOf(PatternValue(FPenStyle, FAlong, PatternPos) * CoverageByte * FOpacity);
    if (Alpha == 0) {
        std::memcpy(Out, Dest, 3);
        return;
    }
    BlendPixel(Alpha, FPenMode, Out, Dest, Pen);
}

const uint8_t* TAaLine::AlphaTable() {
    // Compared bit for bit, so that a NaN opacity never counts as cached.
    if (!FAlphaValid || std::memcmp(&FAlphaOpacity, &FOpacity, sizeof(double)) != 0) {
        for (int C = 0; C < 256; ++C) FAlphaTable[C] = AlphaOf(1.0 * C * FOpacity);
        FAlphaOpacity = FOpacity;
        FAlphaValid = !std::isnan(FOpacity);
    }
    return FAlphaTable;
}

bool TAaLine::PrepareScan(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const TBitmap24& Bitmap,
                          TScan& Scan) const {
    if (FWidth < MinDrawnWidth) return false;
    const double W = detail::DrawnWidth(FWidth);
    const int32_t M = RoundNearest(W / 2 + 2);
    if (IsCulled(X1, X2, Y1, Y2, M, &Bitmap)) return false;

    ResolveBgr(FColor, Scan.Pen);

    // Rows run downward; a horizontal segment (and a single point) is
    // scanned from its right end.
    Scan.Swapped = Y1 > Y2 || (Y1 == Y2 && X1 <= X2);
    if (Scan.Swapped) {
        SwapInt(X1, X2);
        SwapInt(Y1, Y2);
    }
    Scan.X1 = X1;
    Scan.Y1 = Y1;
    Scan.X2 = X2;
    Scan.Y2 = Y2;

    Scan.Wp = W + 2;
    Scan.R = RoundDown(Scan.Wp / 2 + 1);
    const int32_t R = Scan.R;
    const int32_t BW = Bitmap.Width();
    const int32_t BH = Bitmap.Height();

    // The ends clamped into the bitmap less the margin; grown by R again
    // they give the scanned box. On a bitmap narrower or lower than 2R + 1
    // the clamp range is empty and the box is cut to the bitmap instead.
    const int64_t CX1 = ClampInt(X1, R, BW - 1 - R);
    const int64_t CX2 = ClampInt(X2, R, BW - 1 - R);
    const int64_t CY1 = ClampInt(Y1, R, BH - 1 - R);
    const int64_t CY2 = ClampInt(Y2, R, BH - 1 - R);
    Scan.Top = std::max<int64_t>(CY1 - R, 0);
    Scan.Bottom = std::min<int64_t>(CY2 + R, BH - 1);
    if (X2 < X1 || Y1 == Y2) {
        Scan.Dir = -1;
        Scan.Start = std::min<int64_t>(CX1 + R, BW - 1);
        Scan.Last = std::max<int64_t>(CX2 - R, 0);
    } else {
        Scan.Dir = 1;
        Scan.Start = std::max<int64_t>(CX1 - R, 0);
        Scan.Last = std::min<int64_t>(CX2 + R, BW - 1);
    }
    return true;
}

TAaLine::TScanKind TAaLine::ChooseScan(const TScan& Scan, const TBitmap24& Bitmap,
                                       bool Plain) const {
    // The quick scans need whole-number products that doubles hold exactly
    // (coordinates below 2^24) and a band narrow enough for their error
    // bound; patterns need the position along the path at every pixel.
    constexpr int32_t QuickLimit = 1 << 24;
    const auto Small = [](int64_t V) { return V > -QuickLimit && V < QuickLimit; };
    const bool Quick = !Plain && (FPenStyle == psSolid || FPenStyle == psInsideFrame) &&
                       FLength > 0 && Scan.Wp <= 1000.0 && Small(Scan.X1) && Small(Scan.Y1) &&
                       Small(Scan.X2) && Small(Scan.Y2) && Small(Bitmap.Width()) &&
                       Small(Bitmap.Height());
    if (!Quick) return TScanKind::Plain;
    // The band scan finds each row's pixels from the band's edges, which
    // needs the far edge to pass the row rules' thresholds (Wp >= 2), no
    // cut lines and a run that moves downward.
    if (Scan.Wp >= 2 && !Scan.HasCuts() && FDy > 0) return TScanKind::Band;
    return TScanKind::Quick;
}

double TAaLine::DrawSegment(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBitmap24* Bitmap,
                            bool NoStartJoin, bool NoEndJoin, double StartCut, double EndCut,
                            double SegSlope, double PatternPos) {
    return DrawSegmentImpl(X1, Y1, X2, Y2, Bitmap, NoStartJoin, NoEndJoin, StartCut, EndCut,
                           SegSlope, PatternPos, false);
}

double TAaLine::DrawSegmentPlain(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBitmap24* Bitmap,
                                 bool NoStartJoin, bool NoEndJoin, double StartCut, double EndCut,
                                 double SegSlope, double PatternPos) {
    return DrawSegmentImpl(X1, Y1, X2, Y2, Bitmap, NoStartJoin, NoEndJoin, StartCut, EndCut,
                           SegSlope, PatternPos, true);
}

double TAaLine::DrawSegmentImpl(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, TBitmap24* Bitmap,
                                bool NoStartJoin, bool NoEndJoin, double StartCut, double EndCut,
                                double SegSlope, double PatternPos, bool Plain) {
    const double Result = PatternPos + Distance(X1, Y1, X2, Y2);
    if (!FAntialias) return Result;
    if (Bitmap == nullptr || Bitmap->Empty()) return Result;
    TScan Scan;
    if (!PrepareScan(X1, Y1, X2, Y2, *Bitmap, Scan)) return Result;
    Scan.NoStartJoin = NoStartJoin || !FJoinCuts;
    Scan.NoEndJoin = NoEndJoin || !FJoinCuts;
    Scan.StartCut = StartCut;
    Scan.EndCut = EndCut;
    Scan.SegSlope = SegSlope;
    Scan.PatternPos = PatternPos;
    PrepareSegment(Scan.X1, Scan.Y1, Scan.X2, Scan.Y2);
    switch (ChooseScan(Scan, *Bitmap, Plain)) {
        case TScanKind::Plain:
            ScanPlain(*Bitmap, Scan);
            break;
        case TScanKind::Quick:
            ScanQuick(*Bitmap, Scan);
            break;
        case TScanKind::Band:
            ScanBand(*Bitmap, Scan);
            break;
    }
    return Result;
}

void TAaLine::ScanPlain(TBitmap24& Bitmap, const TScan& Scan) {
    const double Wp = Scan.Wp;
    const double X1 = Scan.X1, Y1 = Scan.Y1, X2 = Scan.X2, Y2 = Scan.Y2;
    const detail::TRowRules Rules(Wp);
    detail::TRowWriter Writer(FPenMode, Scan.Pen);
    int64_t S = Scan.Start;
    for (int64_t Y = Scan.Top; Y <= Scan.Bottom; ++Y) {
        Writer.Begin(Bitmap.ScanLine(static_cast<int32_t>(Y)), S, Scan.Dir);
        for (int64_t X = S; Scan.Dir > 0 ? X <= Scan.Last : X >= Scan.Last; X += Scan.Dir) {
            ++FVisited;
            const double D = PixelDistance(Scan.Swapped, static_cast<double>(X),
                                           static_cast<double>(Y), X1, Y1, X2, Y2);
            const uint8_t C = Coverage(2 * D, Wp);
            uint8_t Alpha = 0;
            if (C != 0 && Scan.Inside(X, Y))
                Alpha = AlphaOf(PatternValue(FPenStyle, FAlong, Scan.PatternPos) * C * FOpacity);
            Writer.Put(Alpha);
            const double B = Scan.Dir * FAcross;
            if (Rules.MovesStart(B)) S = X;
            if (Rules.EndsRow(B)) break;
        }
        Writer.Flush();
    }
}

}  // namespace trosk
