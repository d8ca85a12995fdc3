// The band scan: rows of a downward run without cuts, where only the pixels
// between the band's edges are looked at.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/AaLines.h"
#include "render/Blend.h"
#include "render/Coverage.h"
#include "render/Scan.h"

namespace trosk {

using namespace detail;

namespace {

// The row's geometry for the band scan: the signed distance (times the
// scan direction) of pixel I of the row is fl(fl(V(I) / L2) * L) with the
// whole-number numerator V(I) = V0 + I * VStep, exact in doubles.
struct TBandRow {
    double V0, VStep, K, L, L2;
    double Exact(int64_t I) const { return ((V0 + static_cast<double>(I) * VStep) / L2) * L; }
    // Whether pixel I's exact signed distance is above Thr (Strict) or not
    // below it, looking at the exact value only within QuickMargin.
    bool Past(int64_t I, double Thr, bool Strict) const {
        const double B = (V0 + static_cast<double>(I) * VStep) * K;
        if (B > Thr + QuickMargin) return true;
        if (B < Thr - QuickMargin) return false;
        const double E = Exact(I);
        return Strict ? E > Thr : !(E < Thr);
    }
};

// First pixel in [0, N] past Thr, starting from the guess G: the signed
// distance never decreases along the row, so the answer is a threshold.
__attribute__((noinline)) int64_t FirstPastFrom(const TBandRow& Row, int64_t G, int64_t N,
                                                double Thr, bool Strict) {
    G = G < 0 ? 0 : G > N ? N : G;
    while (G > 0 && Row.Past(G - 1, Thr, Strict)) --G;
    while (G < N && !Row.Past(G, Thr, Strict)) ++G;
    return G;
}

// First pixel in [0, N] past Thr, from the estimated crossing F: its floor
// plus one, unless F comes within EstimateSlack of a whole pixel or of the
// row's ends, where the pixels beside it settle the answer exactly.
inline int64_t FirstPast(const TBandRow& Row, double F, int64_t N, double Thr, bool Strict) {
    const double NF = static_cast<double>(N);
    const double Frac = F - static_cast<double>(static_cast<int64_t>(F > 0 ? F : 0));
    if (F > EstimateSlack && F < NF - EstimateSlack && Frac > EstimateSlack &&
        Frac < 1 - EstimateSlack)
        return static_cast<int64_t>(F) + 1;
    return FirstPastFrom(Row, F > 0 ? (F < NF ? static_cast<int64_t>(F) : N) : 0, N, Thr, Strict);
}

// [TA, TB] within [K0, KLast]: the pixels whose T numerator T0 + I * TStep
// (whole numbers) lies within [0, TMax].
__attribute__((noinline)) void ProjectingRange(double T0, double TStep, double TMax, int64_t K0,
                                               int64_t KLast, int64_t& TA, int64_t& TB) {
    const auto TAt = [&](int64_t I) { return T0 + static_cast<double>(I) * TStep; };
    const auto Guess = [&](double Target) -> int64_t {
        const double F = (Target - T0) / TStep;
        if (!(F > static_cast<double>(K0))) return K0;
        if (F > static_cast<double>(KLast + 1)) return KLast + 1;
        return static_cast<int64_t>(F);
    };
    const auto FirstTrue = [&](int64_t G, auto Pred) {
        while (G > K0 && Pred(G - 1)) --G;
        while (G <= KLast && !Pred(G)) ++G;
        return G;
    };
    if (TStep > 0) {
        TA = FirstTrue(Guess(0.0), [&](int64_t I) { return TAt(I) >= 0; });
        TB = FirstTrue(Guess(TMax), [&](int64_t I) { return TAt(I) > TMax; }) - 1;
    } else if (TStep < 0) {
        TA = FirstTrue(Guess(TMax), [&](int64_t I) { return TAt(I) <= TMax; });
        TB = FirstTrue(Guess(0.0), [&](int64_t I) { return TAt(I) < 0; }) - 1;
    } else {
        TA = KLast + 1;  // none
        TB = KLast;
    }
}

}  // namespace

// Rows of a band that moves across the row (the signed distance grows from
// pixel to pixel), for padded widths of 2 and more and no cuts: the visits
// of a row are worked out first and only the pixels that can take colour
// are looked at. Along a row the exact signed distance never decreases, so
// "first pixel past the band" and "last pixel before it" are thresholds.
// Each is estimated from the row's first pixel; the estimate is off by far
// less than EstimateSlack of a pixel, so unless it lies that close to a
// whole number its floor plus one is the answer, and otherwise the pixels
// beside it settle it exactly. The visits, the carried row start and every
// byte are those of the plain scan.
void TAaLine::ScanBand(TBitmap24& Bitmap, const TScan& Scan) {
    const TCoverageTable& Table = CoverageTable();
    const double Wp = Scan.Wp;
    const double X1 = Scan.X1, Y1 = Scan.Y1, X2 = Scan.X2, Y2 = Scan.Y2;
    const int64_t Dir = Scan.Dir;
    const bool Swapped = Scan.Swapped;
    const double L = FLength, L2 = FLengthSqr;
    const double K = L / L2;
    const double TMax = L2 - 1.0;
    const TRowRules Rules(Wp);
    const double SetBelow = Rules.SetBelow;
    const double EndAbove = Rules.EndAbove;
    const double Edge = -Wp / 2 - QuickMargin;  // no colour below this
    const double MinusDy = FMinusDy, Dx = FDx, Dy = FDy;
    const double TStep = static_cast<double>(Dir) * Dx;
    const double VStep = Dy;  // > 0
    const double InvG = 1.0 / (VStep * K);
    const double FOff = (Wp - CoverageLow) * CoverageScale;
    const double FMul = 2 * CoverageScale;
    const uint8_t* const Alpha = AlphaTable();
    const int64_t Last = Scan.Last, Bottom = Scan.Bottom;
    TRowWriter Writer(FPenMode, Scan.Pen);
    // Rows lie a whole picture row apart, farther than the processor's own
    // prefetching looks ahead, so each row's pixels would be fetched from
    // memory only when they are blended. Asking for the band's bytes a few
    // rows ahead lets those fetches overlap the work on the rows between.
    constexpr int64_t PrefetchRows = 6;
    const double XPerRow = Dx / Dy;
    const double MaxX = static_cast<double>(Bitmap.Width() - 1);
    const int64_t RowEnd = static_cast<int64_t>(Bitmap.RowBytes()) - 1;

    int64_t S = Scan.Start;
    int64_t LastX = -1, LastY = -1;
    int64_t Visited = 0;
    for (int64_t Y = Scan.Top; Y <= Bottom; ++Y) {
        if (Y + PrefetchRows <= Bottom) {
            double Xc = X1 + static_cast<double>(Y + PrefetchRows - Scan.Y1) * XPerRow;
            Xc = Xc < 0 ? 0 : Xc > MaxX ? MaxX : Xc;
            // The band's first bytes and the cache line after them, within the row.
            const int64_t Off = 3 * static_cast<int64_t>(Xc);
            const uint8_t* Ahead = Bitmap.ScanLine(static_cast<int32_t>(Y + PrefetchRows));
            __builtin_prefetch(Ahead + Off, 1);
            __builtin_prefetch(Ahead + std::min<int64_t>(Off + 63, RowEnd), 1);
        }
        const int64_t N = Dir > 0 ? Last - S + 1 : S - Last + 1;  // pixels up to the row's end
        if (N <= 0) continue;
        const double DY1 = Y1 - static_cast<double>(Y);
        const double XS = static_cast<double>(S);
        const double TNum0 = DY1 * MinusDy - (X1 - XS) * Dx;
        const TBandRow Band{static_cast<double>(Dir) * (DY1 * Dx - (X1 - XS) * Dy), VStep, K, L,
                            L2};
        const double B0 = Band.V0 * K;
        const double NF = static_cast<double>(N);

        // First pixel past the band, where the row ends (N: none).
        const int64_t KEnd = FirstPast(Band, (EndAbove - B0) * InvG, N, EndAbove, true);
        const int64_t LastVisit = KEnd < N ? KEnd : N - 1;
        // First pixel not before the band: every visit before it moves S.
        const int64_t KBelow = FirstPast(Band, (SetBelow - B0) * InvG, N, SetBelow, false);
        // Pixels that can take colour: from the band's near edge up to the
        // pixel before the row's end (that one lies beyond the far edge).
        // The pixel at the floor of the estimated crossing lies outside
        // unless the crossing comes close to a whole pixel.
        int64_t K0;
        {
            const double F = (Edge - B0) * InvG;
            if (!(F > 0)) {
                K0 = 0;
            } else if (F >= NF) {
                K0 = N;
            } else {
                K0 = static_cast<int64_t>(F);
                if (F - static_cast<double>(K0) > EstimateSlack) ++K0;
            }
        }
        const int64_t DrawLast = KEnd < N ? KEnd - 1 : N - 1;
        // Within [TA, TB] the pixel projects onto the segment (0 <= T <= 1
        // surely), so its distance is the signed one. Away from the
        // segment's ends that holds for the whole row.
        int64_t TA = K0, TB = DrawLast;
        {
            const double T0 = TNum0 + static_cast<double>(K0) * TStep;
            const double T1 = TNum0 + static_cast<double>(DrawLast) * TStep;
            if (!(T0 >= 0 && T0 <= TMax && T1 >= 0 && T1 <= TMax))
                ProjectingRange(TNum0, TStep, TMax, K0, DrawLast, TA, TB);
        }

        const auto Exact = [&](int64_t I) {
            const double D = PixelDistance(Swapped, static_cast<double>(S + Dir * I),
                                           static_cast<double>(Y), X1, Y1, X2, Y2);
            return Coverage(2 * D, Wp);
        };
        Writer.Begin(Bitmap.ScanLine(static_cast<int32_t>(Y)), S + Dir * K0, static_cast<int>(Dir));
        const int64_t FastLo = std::max(K0, TA), FastHi = std::min(DrawLast, TB);
        for (int64_t I = K0; I <= DrawLast && I < FastLo; ++I) Writer.Put(Alpha[Exact(I)]);
        if (FastLo <= FastHi) {
            double V = Band.V0 + static_cast<double>(FastLo) * VStep;
            for (int64_t I = FastLo; I <= FastHi; ++I, V += VStep) {
                const int Cov = Table.At(FOff - std::fabs(V * K) * FMul);
                Writer.Put(Alpha[Cov >= 0 ? Cov : Exact(I)]);
            }
        }
        for (int64_t I = std::max(K0, FastHi + 1); I <= DrawLast; ++I) Writer.Put(Alpha[Exact(I)]);
        Writer.Flush();

        Visited += LastVisit + 1;
        LastX = S + Dir * LastVisit;
        LastY = Y;
        const int64_t LastBelow = std::min(KBelow - 1, LastVisit);
        if (LastBelow >= 0) S += Dir * LastBelow;
    }
    FVisited += Visited;
    if (LastX >= 0)
        PixelDistance(Swapped, static_cast<double>(LastX), static_cast<double>(LastY), X1, Y1, X2,
                      Y2);
}

}  // namespace trosk
