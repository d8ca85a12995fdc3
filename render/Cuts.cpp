// Which pixels a segment may touch: the cull test against the bitmap and the
// side tests against the cut lines at its joints.
#include "render/AaLines.h"

namespace trosk {

bool IsCulled(int32_t X1, int32_t X2, int32_t Y1, int32_t Y2, int32_t Margin,
              const TBitmap24* Bitmap) {
    const int64_t W = Bitmap ? Bitmap->Width() : 0;
    const int64_t H = Bitmap ? Bitmap->Height() : 0;
    const int64_t M = Margin;
    if (X1 >= W + M && X2 >= W + M) return true;
    if (X1 < -M && X2 < -M) return true;
    if (Y1 >= H + M && Y2 >= H + M) return true;
    if (Y1 < -M && Y2 < -M) return true;
    return false;
}

bool SideOfCut(int32_t X, int32_t Y, int32_t QX, int32_t QY, double CutSlope, bool Swapped,
               double SegSlope) {
    const double K = CutSlope;
    const double Kseg = SegSlope;
    // 64-bit differences: exact for any two 32-bit coordinates.
    const double QYmY = static_cast<double>(int64_t(QY) - Y);
    const double XmQX = static_cast<double>(int64_t(X) - QX);
    const double YmQY = static_cast<double>(int64_t(Y) - QY);
    double V;
    if (Swapped && Kseg < VerticalSlope)
        V = K * QYmY - XmQX;  // side of the line through Q with slope -1/K
    else
        V = YmQY - K * XmQX;  // side of the line through Q with slope K
    bool Side = V < 0;
    if (!Swapped) {
        if (K > 0) {
            if (Kseg <= 0) Side = !Side;
            if (K < Kseg) Side = !Side;
        } else if (K <= 0) {
            if (Kseg != 0 && K < Kseg) Side = !Side;
            if (Kseg < 0) Side = !Side;
        }
    } else {
        if (Kseg != 0 && Kseg < VerticalSlope && K > -1.0 / Kseg) Side = !Side;
    }
    if (-CutLineTolerance < V && V < CutLineTolerance) Side = false;
    return Side;
}

bool InsideCuts(bool NoStartJoin, bool NoEndJoin, bool Swapped, double StartCut, double EndCut,
                double SegSlope, int32_t X, int32_t Y, int32_t X1, int32_t Y1, int32_t X2,
                int32_t Y2) {
    if (!NoEndJoin) {
        const int32_t EX = Swapped ? X1 : X2;
        const int32_t EY = Swapped ? Y1 : Y2;
        if (SideOfCut(X, Y, EX, EY, EndCut, Swapped, SegSlope)) return false;
    }
    if (!NoStartJoin) {
        const int32_t BX = Swapped ? X2 : X1;
        const int32_t BY = Swapped ? Y2 : Y1;
        return SideOfCut(X, Y, BX, BY, StartCut, Swapped, SegSlope);
    }
    return true;
}

}  // namespace trosk
