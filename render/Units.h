// Numeric helpers that the renderer's files share beside the unit routines
// of AaLines.h. Internal to render/.
#pragma once

#include <cstdint>

namespace trosk::detail {

constexpr double Pi = 3.14159265358979323846;
constexpr double TwoPi = 2.0 * Pi;
constexpr double HalfPi = Pi / 2.0;

// Raises ERenderRange: a real that must become a 32-bit integer does not fit.
[[noreturn]] void RaiseRange();
// The value as int32_t, or ERenderRange when it does not fit (NaN included).
int32_t CheckedInt(double R);
int32_t CheckedInt(int64_t V);

}  // namespace trosk::detail
