// What the parts of the limb fit share: the tuning constants, small
// statistics and the picture's brightness. Internal to measure/.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "measure/Limb.h"
#include "platform/Graphics.h"

namespace trosk::limb {

inline constexpr double Pi = 3.14159265358979323846;

// Luminance weights of a colour pixel (ITU-R BT.601).
inline constexpr double LumR = 0.299;
inline constexpr double LumG = 0.587;
inline constexpr double LumB = 0.114;

// Less difference than this (grey levels) between disc and sky is no limb.
inline constexpr double MinContrast = 12.0;
// The shortest stroke, and the smallest disc radius, that are worth a fit.
inline constexpr double MinStrokePx = 12.0;
inline constexpr double MinRadiusPx = 8.0;
// How far from a stroke's end its limb is looked for: a few pixels, a little
// more on a long stroke, which is drawn less carefully.
inline constexpr double EndReachPx = 6.0;
inline constexpr double EndReachPerPx = 0.03;
// Step of the profiles sampled along lines.
inline constexpr double ProfileStep = 0.5;
// Edge rays: about one per this many pixels of circumference, within limits.
inline constexpr double RaySpacingPx = 3.0;
inline constexpr int MinRays = 48;
inline constexpr int MaxRays = 720;
// A ray's edge fainter than this part of the typical edge is not the limb
// (it is the dim side of a gibbous disc, or a shadow).
inline constexpr double FaintEdgeRatio = 0.4;
// An edge's width is measured from the brightness this far beside it.
inline constexpr double WidthProbeNear = 3.0;
inline constexpr double WidthProbeFar = 6.0;
// Sectors with their own disc and sky brightness in the pixel fit.
inline constexpr int Sectors = 8;
// The pixel fit uses at most about this many pixels; bigger discs are thinned.
inline constexpr int64_t MaxFitPixels = 8000;
// At least this part of the rays must agree with one ellipse.
inline constexpr double MinInlierShare = 0.25;
// Step of the tabulated edge profile in pixels.
inline constexpr double TableStep = 0.1;
// The flattest disc: Saturn's axis ratio is 0.90; this shape term allows 0.885.
inline constexpr double MaxDiscEccentricity = 0.12;
// The formal uncertainty assumes independent pixel noise; JPEG blocks and
// demosaicing make neighbours alike, and the model is not exact: the stated
// sigma is the formal one times this factor, with a floor in pixels.
inline constexpr double SigmaInflation = 2.0;
inline constexpr double SigmaFloorPx = 0.02;
// One-sigma uncertainty of an axis from an unknown transfer curve, in units
// of the blur's width (Gaussian sigma).
inline constexpr double TransferShare = 0.4;

inline double Square(double V) { return V * V; }

inline double Quantile(std::vector<double> Values, double Fraction) {
    if (Values.empty()) return 0;
    const size_t At = std::min(Values.size() - 1,
                               static_cast<size_t>(Fraction * static_cast<double>(Values.size())));
    std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(At),
                     Values.end());
    return Values[At];
}

inline double Median(std::vector<double> Values) { return Quantile(std::move(Values), 0.5); }

// ---------------------------------------------------------------------------
// Brightness of the picture, turned over for a dark disc on a bright sky so
// that the disc is always the bright side.
class TLuma {
public:
    explicit TLuma(const TBitmap24& Picture)
        : FPicture(Picture), FWidth(Picture.Width()), FHeight(Picture.Height()) {}

    void SetDarkDisc(bool Dark) {
        FSign = Dark ? -1.0 : 1.0;
        FOffset = Dark ? 255.0 : 0.0;
    }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }

    // Brightness through a square-root curve: undoes a gamma of 2 or a
    // stretch that has sunk a dim limb into the sky. The offset keeps the
    // curve's slope in the sky finite, so that its noise is not blown up.
    void SetRootCurve(bool Root) { FRoot = Root; }
    bool RootCurve() const { return FRoot; }

    double Pixel(int32_t X, int32_t Y) const {
        const uint8_t* P = FPicture.ScanLine(Y) + static_cast<size_t>(X) * 3;
        double V = LumB * P[0] + LumG * P[1] + LumR * P[2];
        if (FRoot) V = RootScale * (std::sqrt(V + RootOffset) - RootZero);
        return FOffset + FSign * V;
    }
    bool Covers(double X, double Y) const {
        return X >= 0 && Y >= 0 && X <= FWidth - 1 && Y <= FHeight - 1;
    }
    // Bilinear between the four nearest pixel centres; the point must be covered.
    double Sample(double X, double Y) const {
        const int32_t X0 = std::min(static_cast<int32_t>(X), FWidth - 2 < 0 ? 0 : FWidth - 2);
        const int32_t Y0 = std::min(static_cast<int32_t>(Y), FHeight - 2 < 0 ? 0 : FHeight - 2);
        const int32_t X1 = std::min(X0 + 1, FWidth - 1);
        const int32_t Y1 = std::min(Y0 + 1, FHeight - 1);
        const double Fx = X - X0;
        const double Fy = Y - Y0;
        const double Top = Pixel(X0, Y0) + (Pixel(X1, Y0) - Pixel(X0, Y0)) * Fx;
        const double Bottom = Pixel(X0, Y1) + (Pixel(X1, Y1) - Pixel(X0, Y1)) * Fx;
        return Top + (Bottom - Top) * Fy;
    }

private:
    const TBitmap24& FPicture;
    int32_t FWidth;
    int32_t FHeight;
    double FSign = 1.0;
    double FOffset = 0.0;
    bool FRoot = false;
    static constexpr double RootOffset = 4.0;
    static inline const double RootZero = std::sqrt(RootOffset);
    static inline const double RootScale = 255.0 / (std::sqrt(255.0 + RootOffset) - RootZero);
};

// The formal uncertainty inflated for correlated pixels, with a floor.
inline double InflatedSigma(double Formal) {
    return std::sqrt(Square(SigmaInflation * Formal) + Square(SigmaFloorPx));
}

}  // namespace trosk::limb
