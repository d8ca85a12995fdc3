// Fuzz target: the line renderer. A bitmap from 1 x 1 up, a random style,
// then a run of lines, circles and raw segments (with random cut lines) whose
// coordinates lie anywhere in the 32-bit range.
//
// Besides the sanitizers (which catch every read or write outside the pixel
// buffer), each call is checked for what must hold whatever the geometry:
//  - the canvas lock is released again on every exit;
//  - DrawLine and DrawSegment return the pattern position plus the length;
//  - pmNop, psClear and widths below 0.01 change no pixel;
//  - an anti-aliased line or segment changes only pixels within W / 2 + 1 of
//    it (W the effective width): a row index or column that wraps round the
//    buffer shows up as a changed pixel far from the line;
//  - a circle changes only pixels near its outline polygon;
//  - nothing changes outside DrawLineBounds / DrawCircleBounds, nor outside
//    the rows of DrawLineRows, which lie inside that box (the window restores
//    and repaints exactly those rows and the circle's box);
//  - DrawSegment and DrawLine give the same bytes as the plain one-pixel-at-
//    a-time scan (DrawSegmentPlain).
// A draw call may fail with an exception (an outline point beyond the 32-bit
// range); anything else is a finding.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "platform/Graphics.h"
#include "render/AaLines.h"
#include "render/LineRows.h"

namespace {

using namespace trosk;

[[noreturn]] void Fail(const char* What, const std::string& Detail) {
    std::fprintf(stderr, "fuzz_render: %s: %s\n", What, Detail.c_str());
    std::abort();
}

struct TStyle {
    TColor Color = 255;
    bool Antialias = true;
    double Width = 2.0;
    double Opacity = 1.0;
    double PatternPos = 0.0;
    bool JoinCuts = true;
    TPenStyle PenStyle = psSolid;
    TPenMode PenMode = pmCopy;
};

int32_t Coordinate(FuzzedDataProvider& In, int32_t Size) {
    switch (In.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:  // inside or just around the bitmap
            return In.ConsumeIntegralInRange<int32_t>(-8, Size + 8);
        case 1:  // as far as a drag goes on a screen
            return In.ConsumeIntegralInRange<int32_t>(-100000, 100000);
        case 2:  // the ends of the range
            return In.ConsumeBool() ? std::numeric_limits<int32_t>::max() -
                                          In.ConsumeIntegralInRange<int32_t>(0, 64)
                                    : std::numeric_limits<int32_t>::min() +
                                          In.ConsumeIntegralInRange<int32_t>(0, 64);
        default:
            return In.ConsumeIntegral<int32_t>();
    }
}

double Width(FuzzedDataProvider& In) {
    switch (In.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:  // the window's range: spin value / 100
            return In.ConsumeIntegralInRange<int>(1, 100) / 100.0;
        case 1:
            return In.ConsumeFloatingPointInRange<double>(0.0, 0.02);
        case 2:
            return In.ConsumeFloatingPointInRange<double>(0.0, 12.0);
        default:
            return In.ConsumeFloatingPointInRange<double>(0.0, 300.0);
    }
}

double Opacity(FuzzedDataProvider& In) {
    if (In.ConsumeIntegralInRange<int>(0, 7) == 0)
        return In.ConsumeFloatingPointInRange<double>(-1.0, 2.0);
    return In.ConsumeProbability<double>();
}

double CutValue(FuzzedDataProvider& In) {
    switch (In.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return 0.0;
        case 1:
            return 1e30;
        case 2:
            return In.ConsumeFloatingPointInRange<double>(-4.0, 4.0);
        default:
            return In.ConsumeFloatingPointInRange<double>(-1e18, 1e18);
    }
}

TStyle ReadStyle(FuzzedDataProvider& In) {
    TStyle S;
    S.Color = In.ConsumeBool() ? In.ConsumeIntegralInRange<int32_t>(0, 0xFFFFFF)
                               : In.ConsumeIntegral<int32_t>();
    S.Antialias = In.ConsumeIntegralInRange<int>(0, 7) != 0;
    S.Width = Width(In);
    S.Opacity = Opacity(In);
    S.PatternPos = In.ConsumeBool() ? 0.0 : In.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    S.JoinCuts = In.ConsumeBool();
    S.PenStyle = static_cast<TPenStyle>(In.ConsumeIntegralInRange<int32_t>(0, 7));
    S.PenMode = static_cast<TPenMode>(In.ConsumeIntegralInRange<int32_t>(0, 17));
    return S;
}

void Apply(TAaLine& Line, const TStyle& S) {
    Line.SetStyle(S.Color, S.Antialias, S.Width, S.Opacity, S.PatternPos, S.JoinCuts, S.PenStyle,
                  S.PenMode);
}

long double EffectiveWidth(double W) {
    const long double L = static_cast<long double>(W);
    return L >= 1.0L ? L : 2.0L * L - 1.0L;
}

// Distance from (PX, PY) to the segment, in extended precision.
long double SegmentDistance(long double PX, long double PY, long double X1, long double Y1,
                            long double X2, long double Y2) {
    const long double Dx = X2 - X1, Dy = Y2 - Y1;
    const long double L2 = Dx * Dx + Dy * Dy;
    long double T = 0;
    if (L2 > 0) T = ((PX - X1) * Dx + (PY - Y1) * Dy) / L2;
    if (T < 0) T = 0;
    if (T > 1) T = 1;
    const long double Qx = X1 + T * Dx - PX, Qy = Y1 + T * Dy - PY;
    return std::sqrt(Qx * Qx + Qy * Qy);
}

struct TSeg {
    long double X1, Y1, X2, Y2;
};

std::vector<TSeg> OneSeg(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    return {TSeg{static_cast<long double>(X1), static_cast<long double>(Y1),
                 static_cast<long double>(X2), static_cast<long double>(Y2)}};
}

// Every changed pixel must lie within Reach of one of the segments.
void CheckChangedNear(const TBitmap24& Before, const TBitmap24& After,
                      const std::vector<TSeg>& Segs, long double Reach, const char* What) {
    for (int32_t Y = 0; Y < After.Height(); ++Y) {
        const uint8_t* A = Before.ScanLine(Y);
        const uint8_t* B = After.ScanLine(Y);
        if (std::memcmp(A, B, After.RowBytes()) == 0) continue;
        for (int32_t X = 0; X < After.Width(); ++X) {
            if (std::memcmp(A + 3 * X, B + 3 * X, 3) == 0) continue;
            long double Best = std::numeric_limits<long double>::infinity();
            for (const TSeg& S : Segs)
                Best = std::fmin(Best, SegmentDistance(X, Y, S.X1, S.Y1, S.X2, S.Y2));
            if (Best > Reach) {
                char Buf[128];
                std::snprintf(Buf, sizeof Buf, "pixel (%d, %d) changed at distance %.3Lf > %.3Lf",
                              X, Y, Best, Reach);
                Fail(What, Buf);
            }
        }
    }
}

// Every changed pixel must lie inside Box.
void CheckChangedInside(const TBitmap24& Before, const TBitmap24& After, const TRect32& Box,
                        const char* What) {
    for (int32_t Y = 0; Y < After.Height(); ++Y) {
        const uint8_t* A = Before.ScanLine(Y);
        const uint8_t* B = After.ScanLine(Y);
        if (std::memcmp(A, B, After.RowBytes()) == 0) continue;
        for (int32_t X = 0; X < After.Width(); ++X) {
            if (std::memcmp(A + 3 * X, B + 3 * X, 3) == 0 || Box.Contains(X, Y)) continue;
            char Buf[160];
            std::snprintf(Buf, sizeof Buf,
                          "pixel (%d, %d) changed outside the box [%d, %d) x [%d, %d)", X, Y,
                          Box.Left, Box.Right, Box.Top, Box.Bottom);
            Fail(What, Buf);
        }
    }
}

// Every changed pixel lies in one of Rows, and every row inside Box.
void CheckChangedInRows(const TBitmap24& Before, const TBitmap24& After,
                        const std::vector<TRowSpan>& Rows, const TRect32& Box) {
    std::vector<std::pair<int32_t, int32_t>> RowOf(static_cast<size_t>(After.Height()), {1, 0});
    for (const TRowSpan& R : Rows) {
        if (!Box.Contains(R.X0, R.Y) || !Box.Contains(R.X1, R.Y) || R.X0 > R.X1)
            Fail("DrawLineRows", "row outside the box");
        RowOf[static_cast<size_t>(R.Y)] = {R.X0, R.X1};
    }
    for (int32_t Y = 0; Y < After.Height(); ++Y) {
        const uint8_t* A = Before.ScanLine(Y);
        const uint8_t* B = After.ScanLine(Y);
        const auto& R = RowOf[static_cast<size_t>(Y)];
        for (int32_t X = 0; X < After.Width(); ++X) {
            if (std::memcmp(A + 3 * X, B + 3 * X, 3) == 0 || (X >= R.first && X <= R.second))
                continue;
            char Buf[160];
            std::snprintf(Buf, sizeof Buf, "pixel (%d, %d) changed outside its row", X, Y);
            Fail("DrawLineRows", Buf);
        }
    }
}

bool SameBitmap(const TBitmap24& A, const TBitmap24& B) {
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           std::memcmp(A.ScanLine(0), B.ScanLine(0), A.SizeBytes()) == 0;
}

// Pixels that no drawing in this style may change, or false when it may draw.
bool DrawsNothing(const TStyle& S) {
    return S.Antialias && (S.PenMode == pmNop || S.PenStyle == psClear || S.Width < 0.01);
}

void CheckResult(double Got, double PatternPos, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                 const char* What) {
    const double Dx = double(X1) - double(X2), Dy = double(Y1) - double(Y2);
    const double Want = PatternPos + std::sqrt(Dx * Dx + Dy * Dy);
    if (!(std::fabs(Got - Want) <= 1e-9 * (1.0 + std::fabs(Want)))) {
        char Buf[160];
        std::snprintf(Buf, sizeof Buf,
                      "(%d, %d)-(%d, %d) from %.17g returned %.17g, expected %.17g", X1, Y1, X2, Y2,
                      PatternPos, Got, Want);
        Fail(What, Buf);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    FuzzedDataProvider In(Data, Size);
    const int32_t W = In.ConsumeIntegralInRange<int32_t>(1, 160);
    const int32_t H = In.ConsumeIntegralInRange<int32_t>(1, 160);
    TBitmap24 Bitmap;
    Bitmap.SetSize(W, H);
    const uint8_t Fill = In.ConsumeIntegral<uint8_t>();
    for (int32_t Y = 0; Y < H; ++Y) {
        uint8_t* Row = Bitmap.ScanLine(Y);
        for (size_t I = 0; I < Bitmap.RowBytes(); ++I)
            Row[I] = uint8_t(Fill + I * 7 + size_t(Y) * 13);
    }
    TBitmap24 Before;
    TBitmap24 Reference;
    TBitmap24 Empty;

    TAaLine Line;
    TAaLine Plain;  // the same style, drawn by the plain scan
    TStyle S = ReadStyle(In);
    Apply(Line, S);
    Apply(Plain, S);

    for (int Op = 0; Op < 24 && In.remaining_bytes() > 0; ++Op) {
        Before.Assign(Bitmap);
        const int Kind = In.ConsumeIntegralInRange<int>(0, 7);
        const int32_t X1 = Coordinate(In, W), Y1 = Coordinate(In, H);
        const int32_t X2 = Coordinate(In, W), Y2 = Coordinate(In, H);
        const double Pos = Line.PatternPos();
        const long double Reach = EffectiveWidth(S.Width) / 2.0L + 1.0L + 0.01L;
        try {
            switch (Kind) {
                case 0:
                case 1: {
                    const TRect32 Box = Line.DrawLineBounds(X1, Y1, X2, Y2, &Bitmap);
                    std::vector<TRowSpan> Rows;
                    DrawLineRows(Line, X1, Y1, X2, Y2, &Bitmap, Rows);
                    const double R = Line.DrawLine(X1, Y1, X2, Y2, &Bitmap);
                    CheckResult(R, Pos, X1, Y1, X2, Y2, "DrawLine result");
                    if (Line.PatternPos() != Pos) Fail("DrawLine", "changed the pattern position");
                    CheckChangedInside(Before, Bitmap, Box, "DrawLineBounds");
                    CheckChangedInRows(Before, Bitmap, Rows, Box);
                    if (S.Antialias) {
                        CheckChangedNear(Before, Bitmap, OneSeg(X1, Y1, X2, Y2), Reach, "DrawLine");
                        Reference.Assign(Before);
                        Plain.DrawSegmentPlain(X1, Y1, X2, Y2, &Reference, true, true, 0, 0, 0,
                                               Pos);
                        if (!SameBitmap(Reference, Bitmap))
                            Fail("DrawLine", "differs from the plain scan");
                    }
                    break;
                }
                case 2: {
                    // The window's start marker (radius 4) or any other outline.
                    int32_t CX2 = X2, CY2 = Y2;
                    if (In.ConsumeBool()) {
                        CX2 = X1 <= std::numeric_limits<int32_t>::max() - 4 ? X1 + 4 : X1 - 4;
                        CY2 = Y1 <= std::numeric_limits<int32_t>::max() - 4 ? Y1 + 4 : Y1 - 4;
                    }
                    const TRect32 Box = Line.DrawCircleBounds(X1, Y1, CX2, CY2, &Bitmap);
                    Line.DrawCircle(X1, Y1, CX2, CY2, &Bitmap);
                    CheckChangedInside(Before, Bitmap, Box, "DrawCircleBounds");
                    if (S.Antialias) {
                        // The outline polygon through the 48 drawn points, from
                        // the exact ellipse; rounding moves a point by at most
                        // half a pixel per axis.
                        const long double Rx = std::fabs(static_cast<long double>(CX2) - X1);
                        const long double Ry = std::fabs(static_cast<long double>(CY2) - Y1);
                        std::vector<TSeg> Segs;
                        long double PX = X1 + Rx, PY = Y1;
                        for (int K = 1; K <= 48; ++K) {
                            const long double T = (K == 48 ? 0 : K) * 2.0L / 15.0L;
                            const long double NX = X1 + Rx * std::cos(T),
                                              NY = Y1 + Ry * std::sin(T);
                            Segs.push_back(TSeg{PX, PY, NX, NY});
                            PX = NX;
                            PY = NY;
                        }
                        CheckChangedNear(Before, Bitmap, Segs, Reach + 1.5L, "DrawCircle");
                    }
                    break;
                }
                case 3:
                case 4: {
                    const bool NoStart = In.ConsumeBool(), NoEnd = In.ConsumeBool();
                    const double StartCut = CutValue(In), EndCut = CutValue(In);
                    const double SegSlope = X1 == X2 ? 1e30 : (double(Y2) - Y1) / (double(X2) - X1);
                    const double From = In.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
                    const double Slope = In.ConsumeBool() ? SegSlope : CutValue(In);
                    const double R = Line.DrawSegment(X1, Y1, X2, Y2, &Bitmap, NoStart, NoEnd,
                                                      StartCut, EndCut, Slope, From);
                    CheckResult(R, From, X1, Y1, X2, Y2, "DrawSegment result");
                    if (S.Antialias)
                        CheckChangedNear(Before, Bitmap, OneSeg(X1, Y1, X2, Y2), Reach,
                                         "DrawSegment");
                    Reference.Assign(Before);
                    Plain.DrawSegmentPlain(X1, Y1, X2, Y2, &Reference, NoStart, NoEnd, StartCut,
                                           EndCut, Slope, From);
                    if (!SameBitmap(Reference, Bitmap))
                        Fail("DrawSegment", "differs from the plain scan");
                    break;
                }
                case 5: {
                    const double R =
                        Line.DrawLine(X1, Y1, X2, Y2, In.ConsumeBool() ? nullptr : &Empty);
                    if (R != Pos) Fail("DrawLine without a bitmap", "pattern position moved");
                    Line.DrawCircle(X1, Y1, X2, Y2, In.ConsumeBool() ? nullptr : &Empty);
                    if (Line.PatternPos() != Pos)
                        Fail("DrawCircle without a bitmap", "pattern position moved");
                    break;
                }
                default:
                    S = ReadStyle(In);
                    Apply(Line, S);
                    Apply(Plain, S);
                    break;
            }
        } catch (const std::exception&) {
            // An outline beyond the integer range: reported, nothing else.
        }
        if (Bitmap.Canvas().LockCount() != 0) Fail("canvas", "lock not released");
        if (Bitmap.Width() != W || Bitmap.Height() != H) Fail("bitmap", "size changed");
        if (DrawsNothing(S) && !SameBitmap(Before, Bitmap))
            Fail("style that draws nothing", "changed a pixel");
    }
    return 0;
}
