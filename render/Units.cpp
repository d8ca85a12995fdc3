// The unit routines: rounding, clamping, distances and slopes.
#include "render/AaLines.h"
#include "render/Units.h"

#include <cmath>
#include <limits>

namespace trosk {

namespace detail {

namespace {

// Doubles in [IntMinD, IntMaxD] convert to int32_t without undefined behaviour.
constexpr double IntMinD = -2147483648.0;
constexpr double IntMaxD = 2147483647.0;

}  // namespace

void RaiseRange() {
    throw ERenderRange("Ungültige Gleitkommaoperation: Wert außerhalb des Ganzzahlbereichs");
}

int32_t CheckedInt(double R) {
    // Also false for NaN.
    if (!(R >= IntMinD && R <= IntMaxD)) RaiseRange();
    return static_cast<int32_t>(R);
}

int32_t CheckedInt(int64_t V) {
    if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max())
        RaiseRange();
    return static_cast<int32_t>(V);
}

}  // namespace detail

int32_t RoundDown(double X) {
    // The floor, with a value just under an integer taken as that integer.
    // Truncation and one correction instead of std::floor, which without
    // SSE4.1 is a library call on every pixel's alpha.
    if (!(X > -2147483649.0 && X < 2147483648.0)) detail::RaiseRange();  // also NaN
    auto T = static_cast<int64_t>(X);                                    // toward zero
    if (static_cast<double>(T) > X) --T;                                 // floor
    if ((static_cast<double>(T) + 1.0) - X < RoundDownTolerance) ++T;
    return detail::CheckedInt(T);
}

int32_t RoundNearest(double X) {
    // nearbyint rounds in the current mode, which is to nearest, ties to even.
    return detail::CheckedInt(std::nearbyint(X));
}

void SwapInt(int32_t& A, int32_t& B) {
    const int32_t T = A;
    A = B;
    B = T;
}

double Distance(double X1, double Y1, double X2, double Y2) {
    return std::sqrt((X1 - X2) * (X1 - X2) + (Y1 - Y2) * (Y1 - Y2));
}

int32_t ClampInt(int32_t Value, int32_t Lo, int32_t Hi) {
    if (Value < Lo) return Lo;
    if (Value > Hi) return Hi;
    return Value;
}

double Slope(int64_t DX, int64_t DY) {
    if (DX == 0) return VerticalSlope;
    return static_cast<double>(DY) / static_cast<double>(DX);
}

int32_t SignOf(double X) { return X >= 0.0 ? 1 : -1; }

}  // namespace trosk
