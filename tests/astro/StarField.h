// Synthetic star fields for the plate-solving tests and benchmark: catalogue
// stars (dumped from the solver's own index files by make_star_fields.py)
// projected at a known centre, scale and rotation, drawn as blurred stars
// over a noisy sky with hot pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace trosk {

struct TCatalogueStar {
    double RaDeg = 0, DecDeg = 0, Mag = 0;
};

// Reads tests/astro/starfields/<Name>.csv; throws std::runtime_error when missing.
std::vector<TCatalogueStar> ReadStarField(const std::string& Name);

struct TFieldLayout {
    double CentreRaDeg = 0, CentreDecDeg = 0;  // at the picture's centre
    double ArcsecPerPixel = 1;
    double RotationDeg = 0;  // north from up, counted the way north turns to east
    bool Mirrored = false;   // east clockwise of north (a diagonal mirror, an odd number of mirrors)
    int32_t Width = 0, Height = 0;
};

struct TFieldLook {
    double BlurPx = 1.5;     // Gaussian sigma of a star
    double NoiseSigma = 3;   // sky noise, grey levels
    double Sky = 20;         // sky level, grey levels
    int32_t HotPixels = 0;   // single saturated pixels at random places
    int32_t MaxStars = -1;   // only the brightest; -1 = all
    uint32_t Seed = 1;
};

// Picture position of a sky position (false when behind the tangent plane).
bool SkyToPicture(const TFieldLayout& Layout, double RaDeg, double DecDeg, double& X, double& Y);

void RenderStarField(TBitmap24& Picture, const std::vector<TCatalogueStar>& Stars,
                     const TFieldLayout& Layout, const TFieldLook& Look);

}  // namespace trosk
