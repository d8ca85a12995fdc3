// The pixels of a narrow ring round the limb fitted with the edge model:
// centre, axes and blur width, the disc's and the sky's brightness free in
// each sector.
#pragma once

#include <vector>

#include "measure/LimbCommon.h"
#include "measure/LimbEllipse.h"
#include "measure/LimbProfile.h"
#include "measure/LimbSolver.h"

namespace trosk::limb {

struct TFitPixel {
    double Dx, Dy;  // from the reference centre
    double Value;
    int32_t Ray;
    int32_t Sector;
    bool Used;
};

class TPixelFit {
public:
    TPixelFit(const TLuma& Luma, const TEllipse& Start, int Rays, double Sigma)
        : FLuma(Luma),
          FStart(Start),
          FRays(Rays),
          FHalfWidth(std::clamp(3.5 * Sigma + 3, 5.0, 30.0)),
          FProfiles(std::max(Start.R, MinRadiusPx), FHalfWidth + 6) {}

    // Gathers the pixels near the limb on the rays to use.
    void Collect(const std::vector<TRayEdge>& Edges) {
        FPixels.clear();
        const double Outer = FStart.SemiMajor() + FHalfWidth + 2;
        const int32_t X0 =
            std::max<int32_t>(0, static_cast<int32_t>(std::floor(FStart.Cx - Outer)));
        const int32_t X1 = std::min<int32_t>(FLuma.Width() - 1,
                                             static_cast<int32_t>(std::ceil(FStart.Cx + Outer)));
        const int32_t Y0 =
            std::max<int32_t>(0, static_cast<int32_t>(std::floor(FStart.Cy - Outer)));
        const int32_t Y1 = std::min<int32_t>(FLuma.Height() - 1,
                                             static_cast<int32_t>(std::ceil(FStart.Cy + Outer)));
        if (X0 > X1 || Y0 > Y1) return;
        const double Inner = std::max(0.0, FStart.SemiMinor() - FHalfWidth - 2);
        const double QIn = Square(Inner / FStart.SemiMajor());
        const double QOut = Square(Outer / FStart.SemiMinor());
        // Thin a big disc evenly: every Stride-th pixel of each row, shifted row by row.
        const double Ring = 2 * Pi * FStart.R * 2 * FHalfWidth;
        const int Stride =
            std::max<int>(1, static_cast<int>(std::ceil(Ring / static_cast<double>(MaxFitPixels))));
        for (int32_t Y = Y0; Y <= Y1; ++Y) {
            const double Dy = Y - FStart.Cy;
            for (int32_t X = X0 + (Y % Stride); X <= X1; X += Stride) {
                const double Dx = X - FStart.Cx;
                const double Q2 = FStart.Q2(Dx, Dy);
                if (Q2 < QIn || Q2 > QOut) continue;
                const double R = std::hypot(Dx, Dy);
                if (R <= 0) continue;
                const double T = R - R / std::sqrt(Q2);
                if (std::fabs(T) > FHalfWidth) continue;
                double Theta = std::atan2(Dy, Dx);
                if (Theta < 0) Theta += 2 * Pi;
                const int32_t Ray =
                    static_cast<int32_t>(std::lround(Theta / (2 * Pi) * FRays)) % FRays;
                if (!Edges[static_cast<size_t>(Ray)].Inlier) continue;
                const int32_t Sector = std::min<int32_t>(
                    Sectors - 1, static_cast<int32_t>(Theta / (2 * Pi) * Sectors));
                FPixels.push_back({Dx, Dy, FLuma.Pixel(X, Y), Ray, Sector, true});
            }
        }
    }

    size_t PixelsUsed() const {
        return static_cast<size_t>(std::count_if(FPixels.begin(), FPixels.end(),
                                                 [](const TFitPixel& P) { return P.Used; }));
    }

    // Parameters: offset of the centre from the start, R, E1, E2, Sigma.
    bool Residuals(const std::vector<double>& P, std::vector<double>& Out, bool All = false) {
        // A round disc has no shape terms: centre, R, Sigma.
        const bool Round = P.size() == 4;
        const TEllipse E{FStart.Cx + P[0], FStart.Cy + P[1], P[2], Round ? 0.0 : P[3],
                         Round ? 0.0 : P[4]};
        const double Sigma = Round ? P[3] : P[5];
        if (!E.Sane() || E.Eccentricity() > MaxDiscEccentricity || E.R < MinRadiusPx / 2 || !(Sigma > 0.15) || Sigma > 0.3 * E.R + 5)
            return false;
        const TEdgeProfile& Profile = FProfiles.Get(Sigma);
        FG0.resize(FPixels.size());
        FG1.resize(FPixels.size());
        TLinear3 Fits[Sectors];
        for (size_t I = 0; I < FPixels.size(); ++I) {
            const TFitPixel& Px = FPixels[I];
            if (!Px.Used && !All) continue;
            const double Dx = Px.Dx - P[0], Dy = Px.Dy - P[1];
            const double R = std::sqrt(Dx * Dx + Dy * Dy);
            const double Q2 = E.Q2(Dx, Dy);
            const double T = R > 0 ? R - R / std::sqrt(Q2) : -E.R;
            Profile.At(T, FG0[I], FG1[I]);
            if (Px.Used) Fits[Px.Sector].Add(FG0[I], FG1[I], Px.Value);
        }
        for (int S = 0; S < Sectors; ++S) Fits[S].Solve(FCoef[S]);
        Out.clear();
        Out.reserve(FPixels.size());
        for (size_t I = 0; I < FPixels.size(); ++I) {
            const TFitPixel& Px = FPixels[I];
            if (!Px.Used && !All) continue;
            const double* C = FCoef[Px.Sector];
            Out.push_back(Px.Value - (C[0] + C[1] * FG0[I] + C[2] * FG1[I]));
        }
        return true;
    }

    TLmResult Run(const std::vector<double>& P0) {
        const std::vector<double> Steps =
            P0.size() == 4
                ? std::vector<double>{1e-3, 1e-3, 1e-3, 1e-3}
                : std::vector<double>{1e-3, 1e-3, 1e-3, 1e-3 / FStart.R, 1e-3 / FStart.R, 1e-3};
        return LevenbergMarquardt(
            P0, Steps, 3 * Sectors,
            [this](const std::vector<double>& P, std::vector<double>& R) {
                return Residuals(P, R);
            },
            40);
    }

    // Drops the rays whose pixels the model does not explain (a moon, a
    // star's glow, the rings) and single pixels far off; true when any went.
    bool RejectMisfits(const std::vector<double>& P, std::vector<TRayEdge>& Edges, double Noise) {
        std::vector<double> R;
        if (!Residuals(P, R, true)) return false;
        std::vector<double> Sum(static_cast<size_t>(FRays), 0.0);
        std::vector<int> Count(static_cast<size_t>(FRays), 0);
        for (size_t I = 0; I < FPixels.size(); ++I) {
            if (!FPixels[I].Used) continue;
            Sum[static_cast<size_t>(FPixels[I].Ray)] += R[I] * R[I];
            ++Count[static_cast<size_t>(FPixels[I].Ray)];
        }
        std::vector<double> Rms;
        for (int K = 0; K < FRays; ++K)
            if (Count[static_cast<size_t>(K)] >= 3)
                Rms.push_back(
                    std::sqrt(Sum[static_cast<size_t>(K)] / Count[static_cast<size_t>(K)]));
        const double Typical = Median(Rms);
        const double RayLimit = std::max(2.5 * Typical, Typical + 1.5);
        bool Changed = false;
        for (int K = 0; K < FRays; ++K) {
            const size_t U = static_cast<size_t>(K);
            if (Count[U] >= 3 && std::sqrt(Sum[U] / Count[U]) > RayLimit && Edges[U].Inlier) {
                Edges[U].Inlier = false;
                Changed = true;
            }
        }
        const double PixelLimit = std::max(5 * Noise, 3.0);
        for (size_t I = 0; I < FPixels.size(); ++I) {
            TFitPixel& Px = FPixels[I];
            const bool Keep =
                Edges[static_cast<size_t>(Px.Ray)].Inlier && std::fabs(R[I]) <= PixelLimit;
            if (Px.Used != Keep) {
                Px.Used = Keep;
                Changed = true;
            }
        }
        return Changed;
    }

    const TEllipse& Start() const { return FStart; }
    double HalfWidth() const { return FHalfWidth; }
    // Mean disc contrast at the limb's inner side over the sectors that have pixels.
    double Contrast() const {
        double Sum = 0;
        int N = 0;
        for (int S = 0; S < Sectors; ++S) {
            if (FCoef[S][1] == 0 && FCoef[S][2] == 0) continue;
            Sum += FCoef[S][1] + 0.3 * FCoef[S][2];
            ++N;
        }
        return N ? Sum / N : 0;
    }

private:
    const TLuma& FLuma;
    TEllipse FStart;
    int FRays;
    double FHalfWidth;
    TProfileCache FProfiles;
    std::vector<TFitPixel> FPixels;
    std::vector<double> FG0, FG1;
    double FCoef[Sectors][3] = {};
};

}  // namespace trosk::limb
