// The window icon's renderings as pixels, made from packaging/icons/*.png at
// build time (by IconPixels.cpp).
#pragma once

#include <cstdint>

namespace trosk {

struct TIconPixels {
    int Size;                // side in pixels
    const uint32_t* Pixels;  // Size x Size, rows top to bottom, 0xAARRGGBB
};

extern const TIconPixels IconPixels[];
extern const int IconPixelsCount;

}  // namespace trosk
