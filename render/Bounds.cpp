// Which pixels a drawing call with the current style may change.
#include <algorithm>
#include <cmath>

#include "render/AaLines.h"
#include "render/LineRows.h"
#include "render/Scan.h"
#include "render/Units.h"

namespace trosk {

namespace {

TRect32 ClipRect(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom, const TBitmap24& B) {
    // Inclusive-exclusive, clamped into the bitmap.
    TRect32 R;
    R.Left = static_cast<int32_t>(std::max<int64_t>(Left, 0));
    R.Top = static_cast<int32_t>(std::max<int64_t>(Top, 0));
    R.Right = static_cast<int32_t>(std::min<int64_t>(Right, B.Width()));
    R.Bottom = static_cast<int32_t>(std::min<int64_t>(Bottom, B.Height()));
    if (R.Empty()) return TRect32{};
    return R;
}

TRect32 Union(const TRect32& A, const TRect32& B) {
    if (A.Empty()) return B;
    if (B.Empty()) return A;
    return TRect32{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
                   std::max(A.Bottom, B.Bottom)};
}

}  // namespace

TRect32 TAaLine::SegmentBox(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                            const TBitmap24& Bitmap) const {
    TScan Scan;
    if (!PrepareScan(X1, Y1, X2, Y2, Bitmap, Scan)) return TRect32{};
    const int64_t Lo = std::min(Scan.Start, Scan.Last);
    const int64_t Hi = std::max(Scan.Start, Scan.Last);
    return ClipRect(Lo, Scan.Top, Hi + 1, Scan.Bottom + 1, Bitmap);
}

TRect32 TAaLine::PlainPenBounds(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom,
                                const TBitmap24& Bitmap) const {
    // Generous: the canvas's own rasterisation of wide pens is its business,
    // so the box is grown by a whole pen width and a bit more.
    const int64_t Pw = std::max<int64_t>(RoundDown(FWidth), 1);
    const int64_t Grow = Pw + 2;
    return ClipRect(Left - Grow, Top - Grow, Right + Grow + 1, Bottom + Grow + 1, Bitmap);
}

TRect32 TAaLine::DrawLineBounds(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                const TBitmap24* Bitmap) const {
    if (Bitmap == nullptr || Bitmap->Empty()) return TRect32{};
    try {
        if (FAntialias) return SegmentBox(X1, Y1, X2, Y2, *Bitmap);
        return PlainPenBounds(std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2),
                              std::max(Y1, Y2), *Bitmap);
    } catch (const ERenderRange&) {
        // The draw call raises the same error before it touches a pixel.
        return TRect32{};
    }
}

TRect32 TAaLine::DrawCircleBounds(int32_t CX, int32_t CY, int32_t X2, int32_t Y2,
                                  const TBitmap24* Bitmap) const {
    if (Bitmap == nullptr || Bitmap->Empty()) return TRect32{};
    try {
        if (!FAntialias) {
            const int64_t L = int64_t(CX) - (int64_t(X2) - CX);
            const int64_t T = int64_t(CY) - (int64_t(Y2) - CY);
            detail::CheckedInt(L);
            detail::CheckedInt(T);
            detail::CheckedInt(int64_t(X2) + 1);
            detail::CheckedInt(int64_t(Y2) + 1);
            return PlainPenBounds(std::min<int64_t>(L, X2), std::min<int64_t>(T, Y2),
                                  std::max<int64_t>(L, X2), std::max<int64_t>(T, Y2), *Bitmap);
        }
        TFPoints P;
        CirclePoints(P, CX, CY, X2, Y2);
        const size_t N = P.size();
        if (N < 3) return TRect32{};
        TRect32 Box;
        for (size_t I = 0; I + 1 < N; ++I) {
            const TFPoint& A = P[I];
            const TFPoint& B = I + 2 < N ? P[I + 1] : P[0];
            Box = Union(Box, SegmentBox(A.X, A.Y, B.X, B.Y, *Bitmap));
        }
        return Box;
    } catch (const ERenderRange&) {
        return TRect32{};
    }
}

}  // namespace trosk

namespace trosk {

void DrawLineRows(const TAaLine& Line, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                  const TBitmap24* Bitmap, std::vector<TRowSpan>& Rows) {
    const TRect32 Box = Line.DrawLineBounds(X1, Y1, X2, Y2, Bitmap);
    if (Box.Empty()) return;
    const auto Push = [&](int32_t Y, auto Lo, auto Hi) {
        using TReal = decltype(Lo);
        const TReal L = std::max<TReal>(std::floor(Lo), Box.Left);
        const TReal R = std::min<TReal>(std::ceil(Hi), Box.Right - 1);
        if (L <= R) Rows.push_back({Y, static_cast<int32_t>(L), static_cast<int32_t>(R)});
    };
    if (!Line.Antialias()) {
        // The canvas's own pen: the whole box.
        for (int32_t Y = Box.Top; Y < Box.Bottom; ++Y)
            Push(Y, static_cast<double>(Box.Left), static_cast<double>(Box.Right - 1));
        return;
    }
    // A pixel takes colour only nearer than half the padded width to the
    // segment; one pixel more covers every rounding. The band of that reach
    // round the segment's line, cut to the segment's columns grown by the
    // reach, holds every such pixel.
    const auto Band = [&](auto Zero) {
        using TReal = decltype(Zero);
        const TReal Reach = static_cast<TReal>(detail::DrawnWidth(Line.Width()) + 2) / 2 + 1;
        const TReal Ax = X1, Ay = Y1;
        const TReal Dx = TReal(X2) - Ax, Dy = TReal(Y2) - Ay;
        const TReal Left = std::min<TReal>(X1, X2) - Reach, Right = std::max<TReal>(X1, X2) + Reach;
        const TReal Half = Dy == 0 ? 0 : Reach * std::sqrt(Dx * Dx + Dy * Dy) / std::fabs(Dy);
        for (int32_t Y = Box.Top; Y < Box.Bottom; ++Y) {
            if (Dy == 0) {
                Push(Y, Left, Right);
                continue;
            }
            const TReal Centre = Ax + (TReal(Y) - Ay) * Dx / Dy;
            Push(Y, std::max(Left, Centre - Half), std::min(Right, Centre + Half));
        }
    };
    // Ends within a million pixels of the origin (every real picture) keep
    // doubles exact to far below a pixel, and doubles round without the x87
    // unit's mode switches, which on a long stroke cost more than drawing
    // it; anywhere else in the 32-bit range long doubles do.
    const auto Near = [](int32_t V) { return V >= -(1 << 20) && V <= (1 << 20); };
    if (Near(X1) && Near(Y1) && Near(X2) && Near(Y2))
        Band(0.0);
    else
        Band(0.0L);
}

}  // namespace trosk
