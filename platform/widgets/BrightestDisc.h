// Finds the brightest extended object of a picture (a planet's, the Moon's
// or the Sun's disc) roughly, so that the view can be brought to it. Pure
// C++; it looks at a coarse grid of block means, not at every pixel.
#pragma once

#include "platform/Graphics.h"

namespace trosk {

struct TDiscSpot {
    bool Found = false;
    double X = 0, Y = 0;  // centre, picture pixels (pixel centres at whole numbers)
    double Radius = 0;    // of a disc of the same area, picture pixels
};

// The brightest blob clearly above the picture's background, or Found false
// (an empty or a flat picture).
TDiscSpot FindBrightestDisc(const TBitmap24& Picture);

}  // namespace trosk
