// Synthetic planet pictures for the limb tests and the benchmark: a
// limb-darkened elliptical disc, optionally gibbous, with rings, stars,
// Gaussian blur, noise, 8-bit rounding and a JPEG round trip. Every pixel is
// the average over its area, so the picture is what a camera would record.
// Written independently of the fit: it blurs a supersampled picture instead
// of using the fit's radial edge model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/Limb.h"
#include "platform/Graphics.h"

namespace trosk::test {

struct TStarSpot {
    double X = 0, Y = 0;  // picture pixels
    double Peak = 0;      // grey levels above the sky
    double Sigma = 1;     // pixels
};

struct TDiscScene {
    int32_t Width = 200, Height = 200;
    double CentreX = 100, CentreY = 100;
    double MajorPx = 120, MinorPx = 120;  // full axes
    double AngleDeg = 0;                  // major axis from +x towards +y
    double LimbDarkening = 0;             // linear coefficient u: I = 1 - u (1 - mu)
    double BlurPx = 1;                    // Gaussian sigma of the seeing
    double NoiseGrey = 0;                 // Gaussian noise per colour channel
    double DiscLevel = 200;               // grey level at the disc's centre
    double SkyLevel = 15;
    int JpegQuality = 0;  // 0: no JPEG round trip
    uint32_t Seed = 1;
    // Lit fraction below 1: gibbous, the sun towards SunAngleDeg (disc frame).
    double LitFraction = 1;
    double SunAngleDeg = 0;
    // Rings (0: none): inner and outer edge in units of the semi-major axis,
    // the opening as minor-to-major ratio, their brightness in grey levels.
    double RingInner = 0, RingOuter = 0, RingOpening = 0.3, RingLevel = 0;
    std::vector<TStarSpot> Stars;
};

// The scene as a colour picture (a yellowish disc on the sky).
void RenderDisc(const TDiscScene& Scene, TBitmap24& Picture);

// What users do to their pictures before measuring, applied to a rendered
// picture: a gamma curve on each channel (V' = 255 (V / 255)^Gamma), lateral
// colour (red and blue pulled apart by Px pixels along x and y), and
// sharpening at three scales as wavelet sharpening does (each of the
// Gaussian bands at 1, 2 and 4 pixels boosted by Amount).
void ApplyGamma(TBitmap24& Picture, double Gamma);
void ApplyFringe(TBitmap24& Picture, double Px);
void ApplySharpening(TBitmap24& Picture, double Amount);
// A JPEG round trip at the given quality.
void ApplyJpeg(TBitmap24& Picture, int Quality);

// A stroke across the disc at Direction degrees, through the centre offset
// by Offset pixels sideways, its ends placed EndError pixels outside the limb
// (negative: inside).
std::array<TPointD, 2> StrokeAcross(const TDiscScene& Scene, double DirectionDeg, double Offset,
                                    double EndErrorA, double EndErrorB);

// Where the line from the centre at Direction degrees meets the limb.
TPointD LimbPoint(const TDiscScene& Scene, double DirectionDeg);

}  // namespace trosk::test
