// The model of the limb's edge: a limb-darkened disc blurred by the seeing,
// as seen along a radius, tabulated for speed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "measure/LimbCommon.h"

namespace trosk::limb {

// exp(-x) I0(x) for x >= 0 (Abramowitz and Stegun 9.8.1, 9.8.2; relative
// error below 2e-7).
double BesselI0Scaled(double X);

// The edge of a disc of radius R, limb-darkened linearly, blurred by a
// Gaussian of width Sigma, as seen along a radius. T is the distance outside
// the limb (negative inside). G0 is the blurred uniform disc, G1 the blurred
// limb-darkening term mu = cos(angle from the disc centre); the disc's
// brightness is A0 G0 + A1 G1 above the sky. The blur is the round one of
// the plane, not that of a straight edge: on a small disc a straight edge's
// profile would put the limb up to a few tenths of a pixel inside.
class TEdgeProfile {
public:
    TEdgeProfile(double Sigma, double Radius, double Range) : FSigma(Sigma) {
        FT0 = -Range;
        const int N = static_cast<int>(std::ceil(2 * Range / TableStep)) + 1;
        FG0.resize(static_cast<size_t>(N));
        FG1.resize(static_cast<size_t>(N));
        for (int I = 0; I < N; ++I)
            RadialBlur(std::max(0.0, Radius + FT0 + I * TableStep), Sigma, Radius,
                       FG0[static_cast<size_t>(I)], FG1[static_cast<size_t>(I)]);
    }
    double Sigma() const { return FSigma; }

    void At(double T, double& G0, double& G1) const {
        double U = (T - FT0) / TableStep;
        const double Last = static_cast<double>(FG0.size() - 1);
        U = std::clamp(U, 0.0, Last - 1e-9);
        const size_t I = static_cast<size_t>(U);
        const double F = U - static_cast<double>(I);
        G0 = FG0[I] + (FG0[I + 1] - FG0[I]) * F;
        G1 = FG1[I] + (FG1[I + 1] - FG1[I]) * F;
    }

private:
    // The disc (G0) and mu over it (G1) blurred, at distance R0 from the
    // centre: the radial form of the Gaussian convolution, integrated over
    // rho = Radius - v^2 so that the square-root edge of mu is smooth in v.
    static void RadialBlur(double R0, double Sigma, double Radius, double& G0, double& G1) {
        const double Reach = 6 * Sigma;
        const double Lo = std::max(0.0, R0 - Reach);
        const double Hi = std::min(Radius, R0 + Reach);
        G0 = G1 = 0;
        if (Hi <= Lo) return;
        const double V0 = std::sqrt(Radius - Hi);
        const double V1 = std::sqrt(Radius - Lo);
        constexpr int Intervals = 32;
        const double H = (V1 - V0) / Intervals;
        const double S2 = Sigma * Sigma;
        for (int I = 0; I <= Intervals; ++I) {
            const double V = V0 + I * H;
            const double Rho = Radius - V * V;
            const double Mu = V * std::sqrt(std::max(0.0, 2 * Radius - V * V)) / Radius;
            const double Kernel =
                Rho / S2 * std::exp(-Square(R0 - Rho) / (2 * S2)) * BesselI0Scaled(R0 * Rho / S2);
            const double W = (I == 0 || I == Intervals) ? 1.0 : (I % 2 ? 4.0 : 2.0);
            G0 += W * Kernel * 2 * V;
            G1 += W * Kernel * Mu * 2 * V;
        }
        G0 *= H / 3;
        G1 *= H / 3;
    }

    double FSigma;
    double FT0 = 0;
    std::vector<double> FG0;
    std::vector<double> FG1;
};

// A few recently built profiles, so that the numeric derivative by the width
// does not rebuild the table of the width it came from.
class TProfileCache {
public:
    TProfileCache(double Radius, double Range) : FRadius(Radius), FRange(Range) {}
    const TEdgeProfile& Get(double Sigma) {
        for (const TEdgeProfile& P : FProfiles)
            if (P.Sigma() == Sigma) return P;
        if (FProfiles.size() >= 3) FProfiles.erase(FProfiles.begin());
        FProfiles.emplace_back(Sigma, FRadius, FRange);
        return FProfiles.back();
    }

private:
    double FRadius;
    double FRange;
    std::vector<TEdgeProfile> FProfiles;
};

}  // namespace trosk::limb
