// What a plate solution means for the user: the scale hint from a typed
// focal length, and the texts of the result window. Pure C++, no Qt.
#pragma once

#include <cstdint>
#include <string>

#include "astro/PlateSolve.h"

namespace trosk {

// Arcseconds per pixel from the pixel size and a typed focal length; 0 when
// either is missing or not positive (then the solver searches all scales).
double ScaleHintFromFocal(double PixelSizeUm, double FocalMm);

// The result as lines "Maßstab: ...", German, for the result window. The
// focal length and its sigma come from the measuring session, which computes
// every focal length; FocalMm not above 0 asks for the pixel size.
std::string DescribeSolution(const TPlateSolution& S, int32_t Width, int32_t Height,
                             double PixelSizeUm, double FocalMm, double FocalSigmaMm);

}  // namespace trosk
