// The quick scan: the plain scan's visits and bytes for solid pens, without
// a division or a sine at most pixels.
#include <cmath>
#include <cstring>

#include "render/AaLines.h"
#include "render/Blend.h"
#include "render/Coverage.h"
#include "render/Scan.h"

namespace trosk {

using namespace detail;

// Along a row the numerators of the projection and of the signed distance
// are whole numbers that change by whole steps, so they are carried exactly;
// the distance itself is then taken with one multiplication instead of a
// division, which differs from the exact value by a few units in the last
// place. Wherever that could matter - a row rule or a coverage step within
// QuickMargin, an end cap - the pixel is worked out in full.
void TAaLine::ScanQuick(TBitmap24& Bitmap, const TScan& Scan) {
    const TCoverageTable& Table = CoverageTable();
    const double Wp = Scan.Wp;
    const double X1 = Scan.X1, Y1 = Scan.Y1, X2 = Scan.X2, Y2 = Scan.Y2;
    const int Dir = Scan.Dir;
    const bool Cuts = Scan.HasCuts();
    const double K = FLength / FLengthSqr;
    const double TMax = FLengthSqr - 1.0;  // T is surely within [0, 1] below this
    const TRowRules Rules(Wp);
    const double TStep = Dir * FDx;
    const double VStep = FDy;
    // Bin position of C = Wp - 2|B|, as one multiplication and one subtraction.
    const double FOff = (Wp - CoverageLow) * CoverageScale;
    const double FMul = 2 * CoverageScale;
    const uint8_t* const Alpha = AlphaTable();
    const double MinusDy = FMinusDy, Dx = FDx, Dy = FDy;
    const bool Swapped = Scan.Swapped;
    const int64_t Last = Scan.Last, Bottom = Scan.Bottom;
    TRowWriter Writer(FPenMode, Scan.Pen);

    int64_t S = Scan.Start;
    int64_t LastX = -1, LastY = -1;
    int64_t Visited = 0;
    for (int64_t Y = Scan.Top; Y <= Bottom; ++Y) {
        Writer.Begin(Bitmap.ScanLine(static_cast<int32_t>(Y)), S, Dir);
        const double DY1 = Y1 - static_cast<double>(Y);
        double TNum = DY1 * MinusDy - (X1 - static_cast<double>(S)) * Dx;
        double VNum = Dir * (DY1 * Dx - (X1 - static_cast<double>(S)) * Dy);
        for (int64_t X = S;; X += Dir, TNum += TStep, VNum += VStep) {
            if (Dir > 0 ? X > Last : X < Last) break;
            ++Visited;
            LastX = X;
            LastY = Y;
            int Cov = -1;
            double B = 0;  // signed distance times Dir
            if (TNum >= 0 && TNum <= TMax) {
                B = VNum * K;
                if (std::fabs(B - Rules.SetBelow) > QuickMargin &&
                    std::fabs(B - Rules.EndAbove) > QuickMargin)
                    Cov = Table.At(FOff - std::fabs(B) * FMul);
            }
            if (Cov < 0) {
                const double D = PixelDistance(Swapped, static_cast<double>(X),
                                               static_cast<double>(Y), X1, Y1, X2, Y2);
                Cov = Coverage(2 * D, Wp);
                B = Dir * FAcross;
            }
            Writer.Put(Cov != 0 && (!Cuts || Scan.Inside(X, Y)) ? Alpha[Cov] : 0);
            if (Rules.MovesStart(B)) S = X;
            if (Rules.EndsRow(B)) break;
        }
        Writer.Flush();
    }
    FVisited += Visited;
    // Leave the per-pixel fields as the plain scan leaves them.
    if (LastX >= 0)
        PixelDistance(Swapped, static_cast<double>(LastX), static_cast<double>(LastY), X1, Y1, X2,
                      Y2);
}

}  // namespace trosk
