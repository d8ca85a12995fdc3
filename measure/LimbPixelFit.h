// The pixels of a narrow ring round the limb fitted with the edge model:
// centre, axes and blur width, the disc's and the sky's brightness free in
// each sector.
#pragma once

#include <array>
#include <cstdlib>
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
            // Only the row's pieces between the circles round the ring: a
            // big disc's inside is never visited.
            const double OuterHalf = std::sqrt(std::max(0.0, Outer * Outer - Dy * Dy));
            const double InnerHalf = std::sqrt(std::max(0.0, Inner * Inner - Dy * Dy));
            const int32_t Xa = std::max(X0, static_cast<int32_t>(std::floor(FStart.Cx - OuterHalf)));
            const int32_t Xb = std::min(X1, static_cast<int32_t>(std::ceil(FStart.Cx + OuterHalf)));
            const int32_t Ia = static_cast<int32_t>(std::ceil(FStart.Cx - InnerHalf)) + 1;
            const int32_t Ib = static_cast<int32_t>(std::floor(FStart.Cx + InnerHalf)) - 1;
            const int32_t Phase = X0 + (Y % Stride);
            int32_t X = Xa <= Phase ? Phase : Phase + (Xa - Phase + Stride - 1) / Stride * Stride;
            for (; X <= Xb; X += Stride) {
                if (X >= Ia && X <= Ib) {
                    // Jump over the inside, keeping the row's phase.
                    X += (Ib - X) / Stride * Stride;
                    continue;
                }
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
                if (!FReachIn.empty() && (T < FReachIn[static_cast<size_t>(Ray)] ||
                                          T > FReachOut[static_cast<size_t>(Ray)]))
                    continue;
                const int32_t Sector = std::min<int32_t>(
                    Sectors - 1, static_cast<int32_t>(Theta / (2 * Pi) * Sectors));
                FPixels.push_back({Dx, Dy, FLuma.Pixel(X, Y), Ray, Sector, true});
            }
        }
    }

    // Holds the centre at the start's (Saturn's globe at the ring's centre).
    void HoldCentre(bool Hold) { FHoldCentre = Hold; }

    // On each ray, how far inside (negative) and outside the limb its pixels
    // may lie: Saturn's rings come close to the globe's limb on some rays.
    void SetRayReach(std::vector<double> In, std::vector<double> Out) {
        FReachIn = std::move(In);
        FReachOut = std::move(Out);
    }

    size_t PixelsUsed() const {
        return static_cast<size_t>(std::count_if(FPixels.begin(), FPixels.end(),
                                                 [](const TFitPixel& P) { return P.Used; }));
    }

    // Parameters: offset of the centre from the start, R, E1, E2, Sigma.
    bool Residuals(const std::vector<double>& P, std::vector<double>& Out, bool All = false) {
        // A disc of known shape has no shape terms: centre, R, Sigma.
        const bool Round = P.size() == 4;
        const TEllipse E = EllipseOf(P);
        const double Sigma = Round ? P[3] : P[5];
        if (!E.Sane() || E.Eccentricity() > MaxDiscEccentricity || E.R < MinRadiusPx / 2 || !(Sigma > 0.15) || Sigma > 0.3 * E.R + 5)
            return false;
        const TEdgeProfile& Profile = FProfiles.Get(Sigma);
        FBasis.resize(FPixels.size());
        TLinearN<Terms> Fits[Sectors];
        for (size_t I = 0; I < FPixels.size(); ++I) {
            const TFitPixel& Px = FPixels[I];
            if (!Px.Used && !All) continue;
            const double Dx = Px.Dx - P[0], Dy = Px.Dy - P[1];
            const double R = std::sqrt(Dx * Dx + Dy * Dy);
            const double Q2 = E.Q2(Dx, Dy);
            const double T = R > 0 ? R - R / std::sqrt(Q2) : -E.R;
            double G0, G1;
            Profile.At(T, G0, G1);
            std::array<double, Terms>& B = FBasis[I];
            B[0] = 1;
            B[1] = G0;
            B[2] = FUniform ? 0.0 : G1;
            if (Px.Used) Fits[Px.Sector].Add(B.data(), Px.Value);
        }
        for (int S = 0; S < Sectors; ++S) Fits[S].Solve(FCoef[S]);
        Out.clear();
        Out.reserve(FPixels.size() + 2);
        for (size_t I = 0; I < FPixels.size(); ++I) {
            const TFitPixel& Px = FPixels[I];
            if (!Px.Used && !All) continue;
            const double* C = FCoef[Px.Sector];
            const std::array<double, Terms>& B = FBasis[I];
            double Model = 0;
            for (int K = 0; K < Terms; ++K) Model += C[K] * B[static_cast<size_t>(K)];
            Out.push_back(Px.Value - Model);
        }
        // A centre known from elsewhere holds the centre there (after the
        // pixels, so that their residuals keep their places).
        if (FHoldCentre) {
            Out.push_back(HoldWeight * P[0]);
            Out.push_back(HoldWeight * P[1]);
        }
        return true;
    }

    TLmResult Run(const std::vector<double>& P0, int MaxIterations = 40) {
        const std::vector<double> Steps =
            P0.size() == 4
                ? std::vector<double>{1e-3, 1e-3, 1e-3, 1e-3}
                : std::vector<double>{1e-3, 1e-3, 1e-3, 1e-3 / FStart.R, 1e-3 / FStart.R, 1e-3};
        return LevenbergMarquardt(
            P0, Steps, Terms * Sectors,
            [this](const std::vector<double>& P, std::vector<double>& R) {
                return Residuals(P, R);
            },
            MaxIterations);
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

    // The other edge model: a uniform disc, blurred, without limb darkening.
    // Where the picture cannot tell the two apart, their difference is an
    // uncertainty of the result.
    void SetUniform(bool Uniform) { FUniform = Uniform; }

    // How well the radius agrees between arcs: the limb's radial offset in
    // each of a number of arcs, from the pixels there, against its formal
    // uncertainty. The square root of the reduced chi-square (1 where the
    // arcs agree as the noise allows; more where the edge is not what the
    // model says, differently round the disc).
    double ArcAgreement(const std::vector<double>& P) {
        constexpr int Bins = 16;
        std::vector<double> R0, R1;
        if (!Residuals(P, R0)) return 1;
        std::vector<double> Q = P;
        const double H = 1e-3;
        Q[2] += H;
        if (!Residuals(Q, R1) || R1.size() != R0.size()) return 1;
        Residuals(P, R0);  // leaves the coefficients of P
        double Rss = 0;
        for (double V : R0) Rss += V * V;
        const double Variance = Rss / std::max<double>(1, static_cast<double>(R0.size()) - P.size());
        double Jr[Bins] = {}, Jj[Bins] = {};
        int Count[Bins] = {};
        size_t K = 0;
        for (const TFitPixel& Px : FPixels) {
            if (!Px.Used) continue;
            const double J = (R1[K] - R0[K]) / H;
            double Theta = std::atan2(Px.Dy - P[1], Px.Dx - P[0]);
            if (Theta < 0) Theta += 2 * Pi;
            const int B = std::min(Bins - 1, static_cast<int>(Theta / (2 * Pi) * Bins));
            Jr[B] += J * R0[K];
            Jj[B] += J * J;
            ++Count[B];
            ++K;
        }
        double Chi2 = 0;
        int Used = 0;
        for (int B = 0; B < Bins; ++B) {
            if (Count[B] < 20 || !(Jj[B] > 0)) continue;
            const double Offset = Jr[B] / Jj[B];
            Chi2 += Offset * Offset * Jj[B] / Variance;
            ++Used;
        }
        // Centre and radius (and the shape terms) take up part of the spread.
        const int Dof = Used - (P.size() == 4 ? 3 : 5);
        if (Dof < 2) return 1;
        return std::sqrt(std::max(1.0, Chi2 / Dof));
    }

    // How well the model follows the edge's profile: the residuals averaged
    // in thin shells at equal distance from the limb, against what the
    // noise allows (1: as the noise allows; more: the edge has a shape the
    // model does not have, as after a gamma curve or sharpening).
    double ProfileAgreement(const std::vector<double>& P) {
        std::vector<double> R;
        if (!Residuals(P, R)) return 1;
        const TEllipse E = EllipseOf(P);
        constexpr double Shell = 0.25;
        const int Bins = static_cast<int>(2 * FHalfWidth / Shell) + 1;
        std::vector<double> Sum(static_cast<size_t>(Bins), 0.0);
        std::vector<int> Count(static_cast<size_t>(Bins), 0);
        double Rss = 0;
        size_t K = 0;
        for (const TFitPixel& Px : FPixels) {
            if (!Px.Used) continue;
            const double Dx = Px.Dx - P[0], Dy = Px.Dy - P[1];
            const double Rr = std::sqrt(Dx * Dx + Dy * Dy);
            const double T = Rr > 0 ? Rr - Rr / std::sqrt(E.Q2(Dx, Dy)) : -E.R;
            const int B = std::clamp(static_cast<int>((T + FHalfWidth) / Shell), 0, Bins - 1);
            Sum[static_cast<size_t>(B)] += R[K];
            ++Count[static_cast<size_t>(B)];
            Rss += R[K] * R[K];
            ++K;
        }
        if (K < 50) return 1;
        const double Variance = Rss / static_cast<double>(K);
        double Chi2 = 0;
        int Used = 0;
        for (int B = 0; B < Bins; ++B) {
            const int N = Count[static_cast<size_t>(B)];
            if (N < 10) continue;
            const double Mean = Sum[static_cast<size_t>(B)] / N;
            Chi2 += Mean * Mean * N / Variance;
            ++Used;
        }
        const int Dof = Used - 4;
        if (Dof < 3) return 1;
        return std::sqrt(std::max(1.0, Chi2 / Dof));
    }

    // Where the model's edge falls most steeply, relative to the limb
    // (positive outside): the steepest-fall limb of the rays should lie
    // there if the model describes the edge. Over the sectors' mean profile.
    double SteepestOffset(const std::vector<double>& P) {
        std::vector<double> R;
        if (!Residuals(P, R)) return 0;
        const double Sigma = P.size() == 4 ? P[3] : P[5];
        const TEdgeProfile& Profile = FProfiles.Get(Sigma);
        double C1 = 0, C2 = 0;
        for (int S = 0; S < Sectors; ++S) {
            C1 += FCoef[S][1] / Sectors;
            C2 += FCoef[S][2] / Sectors;
        }
        const double Reach = std::min(4 * Sigma + 2, FHalfWidth);
        double Best = 0, BestT = 0;
        double G0, G1, Prev;
        Profile.At(-Reach, G0, G1);
        Prev = C1 * G0 + C2 * G1;
        for (double T = -Reach + TableStep; T <= Reach; T += TableStep) {
            Profile.At(T, G0, G1);
            const double V = C1 * G0 + C2 * G1;
            const double Fall = Prev - V;
            if (Fall > Best) {
                Best = Fall;
                BestT = T - TableStep / 2;
            }
            Prev = V;
        }
        return BestT;
    }

    // The ellipse of a parameter set; one without shape terms keeps the
    // start's shape (round, or the one the rings tell for Saturn's globe).
    TEllipse EllipseOf(const std::vector<double>& P) const {
        const bool Fixed = P.size() == 4;
        return TEllipse{FStart.Cx + P[0], FStart.Cy + P[1], P[2], Fixed ? FStart.E1 : P[3],
                        Fixed ? FStart.E2 : P[4]};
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
    // Sky, blurred disc, blurred limb darkening.
    static constexpr int Terms = 3;
    std::vector<std::array<double, Terms>> FBasis;
    double FCoef[Sectors][Terms] = {};
    bool FUniform = false;
    std::vector<double> FReachIn, FReachOut;
    bool FHoldCentre = false;
    static constexpr double HoldWeight = 1e4;
};

}  // namespace trosk::limb
