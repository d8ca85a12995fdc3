// Plain pen drawing on a TBitmap24: lines and ellipses with the pen's width,
// colour, style and mode. Every shape is produced as a set of row spans that
// are clipped to the bitmap before a single pixel is touched, so coordinates
// anywhere in the int32 range cost no more than the visible part, and every
// pixel of one call is written at most once (xor and invert stay reversible
// even with thick pens).
#include "platform/Graphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace trosk {

namespace {

__extension__ typedef __int128 TInt128;

// Writes clipped spans through the raster operation of one colour. The pen
// colour is fixed for a call, so each channel's operation is a table from
// destination byte to result byte.
class TSpanWriter {
public:
    TSpanWriter(TBitmap24& Bitmap, TColor Color, TPenMode Mode) : FBitmap(Bitmap) {
        uint8_t Pen[3];
        ResolveBgr(Color, Pen);
        for (size_t Channel = 0; Channel < 3; ++Channel)
            for (int Dest = 0; Dest < 256; ++Dest)
                FTable[Channel][static_cast<size_t>(Dest)] =
                    RasterOp(Mode, Pen[Channel], static_cast<uint8_t>(Dest));
    }

    // Pixels X0..X1 (inclusive) of row Y; anything outside the bitmap is dropped.
    void Span(int64_t Y, int64_t X0, int64_t X1) {
        if (Y < 0 || Y >= FBitmap.Height()) return;
        X0 = std::max<int64_t>(X0, 0);
        X1 = std::min<int64_t>(X1, int64_t(FBitmap.Width()) - 1);
        if (X0 > X1) return;
        uint8_t* P = FBitmap.ScanLine(static_cast<int32_t>(Y)) + X0 * 3;
        for (int64_t X = X0; X <= X1; ++X, P += 3) {
            P[0] = FTable[0][P[0]];
            P[1] = FTable[1][P[1]];
            P[2] = FTable[2][P[2]];
        }
    }

    void Pixel(int64_t X, int64_t Y) { Span(Y, X, X); }

private:
    TBitmap24& FBitmap;
    std::array<std::array<uint8_t, 256>, 3> FTable{};
};

// ---------------------------------------------------------------------------
// Dash patterns of one-pixel pens, in pixels: on, off, on, off ...

struct TDashPattern {
    std::array<uint8_t, 6> Runs;
    int Count;
};

constexpr TDashPattern DashPattern = {{18, 6, 0, 0, 0, 0}, 2};
constexpr TDashPattern DotPattern = {{3, 3, 0, 0, 0, 0}, 2};
constexpr TDashPattern DashDotPattern = {{9, 6, 3, 6, 0, 0}, 4};
constexpr TDashPattern DashDotDotPattern = {{9, 3, 3, 3, 3, 3}, 6};

// Whether pixel number Index (counted from the line's start) is drawn.
class TDasher {
public:
    explicit TDasher(TPenStyle Style) {
        const TDashPattern* Pattern = nullptr;
        switch (Style) {
            case psDash:
                Pattern = &DashPattern;
                break;
            case psDot:
                Pattern = &DotPattern;
                break;
            case psDashDot:
                Pattern = &DashDotPattern;
                break;
            case psDashDotDot:
                Pattern = &DashDotDotPattern;
                break;
            default:
                break;
        }
        if (Pattern == nullptr) return;
        for (int Run = 0; Run < Pattern->Count; ++Run)
            for (int K = 0; K < Pattern->Runs[static_cast<size_t>(Run)]; ++K)
                FOn[static_cast<size_t>(FPeriod++)] = (Run % 2 == 0);
    }
    bool On(int64_t Index) const {
        return FPeriod == 0 || FOn[static_cast<size_t>(Index % FPeriod)];
    }

private:
    std::array<bool, 32> FOn{};
    int FPeriod = 0;
};

// ---------------------------------------------------------------------------
// One-pixel lines

// Round(Num / Den) for Den > 0, halves upwards, exact for any operands here.
int64_t RoundDiv(TInt128 Num, TInt128 Den) {
    TInt128 Twice = 2 * Num + Den;
    TInt128 Q = Twice / (2 * Den);
    if (Twice % (2 * Den) != 0 && Twice < 0) --Q;  // floor, not truncation
    return static_cast<int64_t>(Q);
}

// Smallest I in [Lo, Hi] with Pred(I) true, Hi + 1 when there is none.
// Pred must be false up to some point and true from there on.
template <typename TPred>
int64_t FirstTrue(int64_t Lo, int64_t Hi, TPred Pred) {
    int64_t Result = Hi + 1;
    while (Lo <= Hi) {
        const int64_t Mid = Lo + (Hi - Lo) / 2;
        if (Pred(Mid)) {
            Result = Mid;
            Hi = Mid - 1;
        } else {
            Lo = Mid + 1;
        }
    }
    return Result;
}

// Draws pixels 0 .. N-1 of the line from (X1, Y1) towards (X2, Y2): one pixel
// per step along the longer axis, the other coordinate rounded from the exact
// slope. The end point itself is not drawn. The visible steps are found first,
// so a line from far outside costs only its visible pixels, and clipping never
// changes which pixels or which part of the dash pattern are drawn.
void ThinLine(TSpanWriter& Writer, const TDasher& Dasher, int64_t X1, int64_t Y1, int64_t X2,
              int64_t Y2, int64_t Width, int64_t Height) {
    const int64_t Dx = X2 - X1;
    const int64_t Dy = Y2 - Y1;
    if (Dx == 0 && Dy == 0) return;
    const bool Steep = std::abs(Dy) > std::abs(Dx);
    const int64_t Major1 = Steep ? Y1 : X1;
    const int64_t Minor1 = Steep ? X1 : Y1;
    const int64_t MajorDelta = Steep ? Dy : Dx;
    const int64_t MinorDelta = Steep ? Dx : Dy;
    const int64_t MajorSize = Steep ? Height : Width;
    const int64_t MinorSize = Steep ? Width : Height;
    const int64_t Steps = std::abs(MajorDelta);
    const int64_t MajorStep = MajorDelta > 0 ? 1 : -1;

    const auto MinorAt = [&](int64_t I) {
        return Minor1 + RoundDiv(TInt128(I) * MinorDelta, Steps);
    };

    // Steps whose major coordinate lies inside the bitmap.
    int64_t Lo = 0;
    int64_t Hi = Steps - 1;
    if (MajorStep > 0) {
        Lo = std::max(Lo, -Major1);
        Hi = std::min(Hi, MajorSize - 1 - Major1);
    } else {
        Lo = std::max(Lo, Major1 - (MajorSize - 1));
        Hi = std::min(Hi, Major1);
    }
    if (Lo > Hi) return;
    // The minor coordinate is monotonic in the step: narrow to the steps
    // where it lies inside the bitmap too.
    if (MinorDelta >= 0) {
        Lo = FirstTrue(Lo, Hi, [&](int64_t I) { return MinorAt(I) >= 0; });
        Hi = FirstTrue(Lo, Hi, [&](int64_t I) { return MinorAt(I) > MinorSize - 1; }) - 1;
    } else {
        Lo = FirstTrue(Lo, Hi, [&](int64_t I) { return MinorAt(I) <= MinorSize - 1; });
        Hi = FirstTrue(Lo, Hi, [&](int64_t I) { return MinorAt(I) < 0; }) - 1;
    }
    for (int64_t I = Lo; I <= Hi; ++I) {
        if (!Dasher.On(I)) continue;
        const int64_t Major = Major1 + MajorStep * I;
        const int64_t Minor = MinorAt(I);
        if (Steep)
            Writer.Pixel(Minor, Major);
        else
            Writer.Pixel(Major, Minor);
    }
}

// ---------------------------------------------------------------------------
// Thick lines: every pixel whose centre lies within Width / 2 of the segment
// (round ends). Pixel centres sit on the integer coordinates; for an even width
// the segment is moved half a pixel up and left, so that a horizontal line of
// width W covers exactly W rows.

using TReal = long double;

// X interval (inclusive, real) where A * X + B lies in [Lo, Hi]; false when empty.
bool SolveLinear(TReal A, TReal B, TReal Lo, TReal Hi, TReal& X0, TReal& X1) {
    if (A == 0) {
        if (B < Lo || B > Hi) return false;
        X0 = -HUGE_VALL;
        X1 = HUGE_VALL;
        return true;
    }
    TReal P = (Lo - B) / A;
    TReal Q = (Hi - B) / A;
    if (P > Q) std::swap(P, Q);
    X0 = P;
    X1 = Q;
    return true;
}

// Integer pixel range [First, Last] of the real interval [X0, X1], limited to
// [Min, Max]; false when no pixel is left.
bool PixelRange(TReal X0, TReal X1, int64_t Min, int64_t Max, int64_t& First, int64_t& Last) {
    if (std::isnan(X0) || std::isnan(X1)) return false;
    X0 = std::ceil(X0);
    X1 = std::floor(X1);
    if (X0 > X1 || X1 < TReal(Min) || X0 > TReal(Max)) return false;
    First = X0 < TReal(Min) ? Min : static_cast<int64_t>(X0);
    Last = X1 > TReal(Max) ? Max : static_cast<int64_t>(X1);
    return First <= Last;
}

void ThickLine(TSpanWriter& Writer, int64_t X1, int64_t Y1, int64_t X2, int64_t Y2,
               int64_t PenWidth, int64_t Width, int64_t Height) {
    const TReal Shift = (PenWidth % 2 == 0) ? TReal(-0.5) : TReal(0);
    const TReal Ax = TReal(X1) + Shift, Ay = TReal(Y1) + Shift;
    const TReal Bx = TReal(X2) + Shift, By = TReal(Y2) + Shift;
    const TReal R = TReal(PenWidth) / 2;
    const TReal R2 = R * R;
    const TReal Dx = Bx - Ax, Dy = By - Ay;
    const TReal Len2 = Dx * Dx + Dy * Dy;
    const TReal Len = std::sqrt(Len2);

    int64_t Row0 = 0, Row1 = 0;
    if (!PixelRange(std::min(Ay, By) - R, std::max(Ay, By) + R, 0, Height - 1, Row0, Row1)) return;

    for (int64_t Y = Row0; Y <= Row1; ++Y) {
        const TReal Py = TReal(Y);
        TReal Lo = HUGE_VALL, Hi = -HUGE_VALL;
        const auto Join = [&](TReal A, TReal B) {
            Lo = std::min(Lo, A);
            Hi = std::max(Hi, B);
        };
        // The two round ends.
        for (const auto& End : {std::array<TReal, 2>{Ax, Ay}, std::array<TReal, 2>{Bx, By}}) {
            const TReal D = Py - End[1];
            if (D * D <= R2) {
                const TReal H = std::sqrt(R2 - D * D);
                Join(End[0] - H, End[0] + H);
            }
        }
        // The band between them: along the segment within [0, Len], across
        // it within [-R, R], both linear in X on this row.
        if (Len2 > 0) {
            TReal P0, P1, Q0, Q1;
            if (SolveLinear(Dx, (-Ax) * Dx + (Py - Ay) * Dy, 0, Len2, P0, P1) &&
                SolveLinear(-Dy, Dx * (Py - Ay) + Dy * Ax, -R * Len, R * Len, Q0, Q1)) {
                const TReal S0 = std::max(P0, Q0), S1 = std::min(P1, Q1);
                if (S0 <= S1) Join(S0, S1);
            }
        }
        int64_t First = 0, Last = 0;
        if (Lo <= Hi && PixelRange(Lo, Hi, 0, Width - 1, First, Last)) Writer.Span(Y, First, Last);
    }
}

// ---------------------------------------------------------------------------
// Ellipses. Coordinates are doubled so that half-pixel centres stay integers:
// the ellipse with doubled centre (Sx, Sy) and doubled axes (Ax, Ay) holds the
// pixel (X, Y) when the pixel's centre (X + 0.5, Y + 0.5) lies inside or on it.

struct TEllipse {
    int64_t Sx, Sy, Ax, Ay;
};

int64_t FloorHalf(int64_t V) { return (V - (V & 1)) / 2; }

// Pixels of row Y inside the ellipse as [X0, X1]; false when none. Symmetric
// about both axes by construction: only |2Y + 1 - Sy| enters the row's width.
// A drawn ellipse touches all four sides of its box, however flat: the middle
// row (or two) spans the box's full width, and the first and last rows hold
// at least the middle pixel (or two), where pixel centres alone would leave
// them out.
bool EllipseRow(const TEllipse& E, int64_t Y, int64_t& X0, int64_t& X1) {
    if (E.Ax <= 0 || E.Ay <= 0) return false;
    const TInt128 Q = TInt128(2 * Y + 1 - E.Sy);
    const TInt128 AbsQ = Q < 0 ? -Q : Q;
    if (AbsQ > E.Ay) return false;  // row centre outside the box
    // Largest allowed |2X + 1 - Sx|: the whole width on the middle rows.
    int64_t K = E.Ax;
    if (AbsQ > 1) {
        const TInt128 Rest = TInt128(E.Ay) * E.Ay - Q * Q;
        const TReal Reach = TReal(E.Ax) * std::sqrt(static_cast<TReal>(Rest)) / TReal(E.Ay);
        K = std::min(K, static_cast<int64_t>(std::floor(Reach)));
    }
    // 2X + 1 - Sx has the parity of Sx + 1.
    if (((K ^ (E.Sx + 1)) & 1) != 0) --K;
    if (K < 0) K = (E.Sx + 1) & 1;  // the middle pixel or two
    X0 = (E.Sx - 1 - K) / 2;
    X1 = (E.Sx - 1 + K) / 2;
    return true;
}

// Rows that can hold pixels of the ellipse, limited to the bitmap.
bool EllipseRows(const TEllipse& E, int64_t Height, int64_t& Row0, int64_t& Row1) {
    if (E.Ax <= 0 || E.Ay <= 0) return false;
    Row0 = std::max<int64_t>(FloorHalf(E.Sy - 1 - E.Ay), 0);
    Row1 = std::min<int64_t>(FloorHalf(E.Sy - 1 + E.Ay) + 1, Height - 1);
    return Row0 <= Row1;
}

// Writes [X0, X1] minus [Cut0, Cut1] (the cut may be empty: Cut0 > Cut1).
void SpanWithout(TSpanWriter& Writer, int64_t Y, int64_t X0, int64_t X1, int64_t Cut0,
                 int64_t Cut1) {
    if (Cut0 > Cut1 || Cut1 < X0 || Cut0 > X1) {
        Writer.Span(Y, X0, X1);
        return;
    }
    Writer.Span(Y, X0, Cut0 - 1);
    Writer.Span(Y, Cut1 + 1, X1);
}

// A one-pixel outline: the pixels of the filled ellipse that have one of
// their four neighbours outside it. Fill, when given, receives the rest.
void ThinEllipse(TSpanWriter& Pen, TSpanWriter* Fill, const TEllipse& E, int64_t Height) {
    int64_t Row0 = 0, Row1 = 0;
    if (!EllipseRows(E, Height, Row0, Row1)) return;
    for (int64_t Y = Row0; Y <= Row1; ++Y) {
        int64_t X0 = 0, X1 = 0;
        if (!EllipseRow(E, Y, X0, X1)) continue;
        int64_t In0 = X0 + 1, In1 = X1 - 1;
        int64_t N0 = 0, N1 = 0;
        if (EllipseRow(E, Y - 1, N0, N1)) {
            In0 = std::max(In0, N0);
            In1 = std::min(In1, N1);
        } else {
            In1 = In0 - 1;
        }
        if (EllipseRow(E, Y + 1, N0, N1)) {
            In0 = std::max(In0, N0);
            In1 = std::min(In1, N1);
        } else {
            In1 = In0 - 1;
        }
        SpanWithout(Pen, Y, X0, X1, In0, In1);
        if (Fill != nullptr && In0 <= In1) Fill->Span(Y, In0, In1);
    }
}

// A ring: the pixels of Outer that are not in Inner. Fill receives Inner.
void RingEllipse(TSpanWriter& Pen, TSpanWriter* Fill, const TEllipse& Outer, const TEllipse& Inner,
                 int64_t Height) {
    int64_t Row0 = 0, Row1 = 0;
    if (!EllipseRows(Outer, Height, Row0, Row1)) return;
    for (int64_t Y = Row0; Y <= Row1; ++Y) {
        int64_t X0 = 0, X1 = 0;
        if (!EllipseRow(Outer, Y, X0, X1)) continue;
        int64_t In0 = 0, In1 = -1;
        if (!EllipseRow(Inner, Y, In0, In1)) {
            In0 = 0;
            In1 = -1;
        }
        SpanWithout(Pen, Y, X0, X1, In0, In1);
        if (Fill != nullptr && In0 <= In1) Fill->Span(Y, In0, In1);
    }
}

void FilledEllipse(TSpanWriter& Fill, const TEllipse& E, int64_t Height) {
    int64_t Row0 = 0, Row1 = 0;
    if (!EllipseRows(E, Height, Row0, Row1)) return;
    for (int64_t Y = Row0; Y <= Row1; ++Y) {
        int64_t X0 = 0, X1 = 0;
        if (EllipseRow(E, Y, X0, X1)) Fill.Span(Y, X0, X1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void TCanvas::MoveTo(int32_t X, int32_t Y) {
    FPenX = X;
    FPenY = Y;
}

void TCanvas::LineTo(int32_t X, int32_t Y) {
    const int64_t X1 = FPenX, Y1 = FPenY;
    FPenX = X;
    FPenY = Y;
    if (FOwner.Empty() || FPen.Style == psClear) return;
    TSpanWriter Writer(FOwner, FPen.Color, FPen.Mode);
    if (FPen.Width <= 1) {
        ThinLine(Writer, TDasher(FPen.Style), X1, Y1, X, Y, FOwner.Width(), FOwner.Height());
    } else {
        // Wide pens draw solid, dashes are for one-pixel pens only.
        ThickLine(Writer, X1, Y1, X, Y, FPen.Width, FOwner.Width(), FOwner.Height());
    }
}

void TCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    if (FOwner.Empty()) return;
    const int64_t Left = std::min(X1, X2), Right = std::max(X1, X2);
    const int64_t Top = std::min(Y1, Y2), Bottom = std::max(Y1, Y2);
    if (Left == Right || Top == Bottom) return;
    const TEllipse Box{Left + Right, Top + Bottom, Right - Left, Bottom - Top};

    const bool Filled = FBrush.Style == bsSolid;
    TSpanWriter Fill(FOwner, FBrush.Color, FPen.Mode);
    TSpanWriter* FillPtr = Filled ? &Fill : nullptr;
    const int64_t Height = FOwner.Height();

    if (FPen.Style == psClear) {
        if (Filled) FilledEllipse(Fill, Box, Height);
        return;
    }
    TSpanWriter Pen(FOwner, FPen.Color, FPen.Mode);
    if (FPen.Width <= 1) {
        ThinEllipse(Pen, FillPtr, Box, Height);
        return;
    }
    const int64_t W = FPen.Width;
    if (FPen.Style == psInsideFrame) {
        // The whole pen stays inside the box.
        const TEllipse Inner{Box.Sx, Box.Sy, Box.Ax - 2 * W, Box.Ay - 2 * W};
        RingEllipse(Pen, FillPtr, Box, Inner, Height);
    } else {
        // The pen is centred on the outline, half of it outside the box.
        const TEllipse Outer{Box.Sx, Box.Sy, Box.Ax + W, Box.Ay + W};
        const TEllipse Inner{Box.Sx, Box.Sy, Box.Ax - W, Box.Ay - W};
        RingEllipse(Pen, FillPtr, Outer, Inner, Height);
    }
}

}  // namespace trosk
