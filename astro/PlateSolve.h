// Plate solving: a star field's scale, rotation and centre through
// astrometry.net and its Debian index files. Pure C++, no Qt.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Graphics.h"

namespace trosk {
struct TPlateSolution {
    bool Solved = false;
    double ArcsecPerPixel = 0, ArcsecPerPixelSigma = 0;  // at the picture's centre
    double RotationDeg = 0;                                // angle of north from up, through east
    double CentreRaDeg = 0, CentreDecDeg = 0;
    int32_t MatchedStars = 0;
    std::string Message;                                   // German, why not solved
};
// Blocks until solved, failed or cancelled (Cancel may be null); never throws for a field it cannot solve.
TPlateSolution SolveField(const TBitmap24& Picture, double ScaleHintArcsecPerPixel /* 0 = none */,
                          const std::atomic<bool>* Cancel = nullptr);
}
