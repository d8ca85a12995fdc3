// What a plate solution means for the user: the focal length from the scale
// and the pixel size, and the texts of the result window. Pure C++, no Qt.
#pragma once

#include <cstdint>
#include <string>

#include "astro/PlateSolve.h"

namespace trosk {

// One entry of the measurement list, in the measuring session's shape
// (File, TimeUtc, Subject, Lengths, FocalMm, FocalSigmaMm, Basis).
struct TStarFieldMeasurement {
    std::string File;
    std::string TimeUtc;
    std::string Subject = "Sternfeld";
    std::string Lengths;  // the scale as shown, "1,2345 ± 0,0004″/px"
    double FocalMm = 0;
    double FocalSigmaMm = 0;
    std::string Basis = "aus Plattenlösung";
};

// Arcseconds per pixel from the pixel size and a typed focal length; 0 when
// either is missing or not positive (then the solver searches all scales).
double ScaleHintFromFocal(double PixelSizeUm, double FocalMm);

// Focal length (mm) and its sigma from the scale and the pixel size; 0 when
// the pixel size is unknown.
double FocalFromScale(double ArcsecPerPixel, double PixelSizeUm);

// The result as lines "Maßstab: ...", German, for the result window.
std::string DescribeSolution(const TPlateSolution& S, int32_t Width, int32_t Height,
                             double PixelSizeUm);

TStarFieldMeasurement StarFieldMeasurement(const TPlateSolution& S, double PixelSizeUm,
                                           const std::string& File, const std::string& TimeUtc);

}  // namespace trosk
