// Snapping a stroke's ends onto the limb.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <vector>

#include "measure/Limb.h"
#include "measure/LimbCommon.h"
#include "measure/LimbEllipse.h"
#include "measure/LimbProfile.h"
#include "measure/LimbRays.h"
#include "measure/LimbSolver.h"

namespace trosk {

using namespace limb;

namespace {

// The limb near End, looked for along Out (the direction away from the
// stroke's other end; the disc lies on the other side). Radius is the disc's
// assumed radius, for the shape of the limb darkening.
TSnappedEnd SnapEnd(const TLuma& Luma, TPointD End, TPointD Out, double Reach, double Radius) {
    TSnappedEnd Result;
    Result.Point = End;
    // The steepest change of either sign: a bright disc on a dark sky falls
    // outwards, a dark one rises.
    const TProbe Fall = SteepestFall(Luma, End, Out, -Reach, Reach);
    const TProbe Rise = SteepestFall(Luma, End, TPointD{-Out.X, -Out.Y}, -Reach, Reach);
    TProbe Best;
    if (Fall.Found && (!Rise.Found || Fall.Slope >= Rise.Slope)) {
        Best = Fall;
    } else if (Rise.Found) {
        Best = Rise;
        Best.S = -Rise.S;
    } else {
        return Result;
    }
    // A first width from the slope and the step height beside it.
    bool AnyIn = false, AnyOut = false;
    const double In = MedianAlong(Luma, End, Out, Best.S - 10, Best.S - 4, AnyIn);
    const double OutV = MedianAlong(Luma, End, Out, Best.S + 4, Best.S + 10, AnyOut);
    if (!AnyIn || !AnyOut || std::fabs(In - OutV) < MinContrast) return Result;
    const double Sigma0 =
        std::clamp(std::fabs(In - OutV) / (Best.Slope * std::sqrt(2 * Pi)), 0.4, 8.0);
    const double Half = std::clamp(3.5 * Sigma0 + 4, 6.0, 30.0);

    std::vector<double> S, V;
    for (double D = Best.S - Half; D <= Best.S + Half; D += ProfileStep) {
        const double X = End.X + D * Out.X, Y = End.Y + D * Out.Y;
        if (!Luma.Covers(X, Y)) continue;
        S.push_back(D);
        V.push_back(Luma.Sample(X, Y));
    }
    if (S.size() < 12) return Result;
    TProfileCache Profiles(std::max(Radius, MinRadiusPx), Half + Reach + 8);
    double Coef[3] = {};
    auto Residuals = [&](const std::vector<double>& P, std::vector<double>& R) {
        const double Edge = P[0], Sigma = P[1];
        if (!(Sigma > 0.15) || Sigma > 12 || std::fabs(Edge - Best.S) > Half) return false;
        const TEdgeProfile& Profile = Profiles.Get(Sigma);
        TLinear3 Fit;
        std::vector<double> G0(S.size()), G1(S.size());
        for (size_t I = 0; I < S.size(); ++I) {
            Profile.At(S[I] - Edge, G0[I], G1[I]);
            Fit.Add(G0[I], G1[I], V[I]);
        }
        Fit.Solve(Coef);
        R.resize(S.size());
        for (size_t I = 0; I < S.size(); ++I)
            R[I] = V[I] - (Coef[0] + Coef[1] * G0[I] + Coef[2] * G1[I]);
        return true;
    };
    const TLmResult Lm = LevenbergMarquardt({Best.S, Sigma0}, {1e-3, 1e-3}, 3, Residuals, 40);
    if (!Lm.Ok) return Result;
    const double Edge = Lm.Params[0];
    std::vector<double> Check;
    Residuals(Lm.Params, Check);  // leaves the coefficients of the solution
    if (std::fabs(Coef[1] + 0.3 * Coef[2]) < MinContrast || std::fabs(Edge) > Reach) return Result;
    Result.Point = TPointD{End.X + Edge * Out.X, End.Y + Edge * Out.Y};
    Result.OnLimb = true;
    Result.Kind = TEdgeKind::Limb;
    // Neighbouring samples half a pixel apart share their pixels.
    Result.SigmaPx = InflatedSigma(std::sqrt(2 * std::max(0.0, Lm.Covariance[0])));
    return Result;
}

}  // namespace

std::array<TSnappedEnd, 2> SnapEndsToLimb(const TBitmap24& Picture, TPointD A, TPointD B) {
    std::array<TSnappedEnd, 2> Ends;
    Ends[0].Point = A;
    Ends[1].Point = B;
    const double Len = std::hypot(B.X - A.X, B.Y - A.Y);
    if (Picture.Empty() || Picture.Width() < 2 || Picture.Height() < 2 || !(Len >= MinStrokePx) ||
        !std::isfinite(Len))
        return Ends;
    const TLuma Luma(Picture);
    const TPointD U{(B.X - A.X) / Len, (B.Y - A.Y) / Len};
    {
        // Ends far out in the sky are searched from where the stroke meets the disc.
        const std::array<TPointD, 2> Near = EndsNearLimb(Luma, A, B);
        const double NearLen = std::hypot(Near[1].X - Near[0].X, Near[1].Y - Near[0].Y);
        // The ends may not come closer than this to each other.
        const double Reach = std::min(EndReachPx + EndReachPerPx * NearLen, NearLen / 3);
        Ends[0] = SnapEnd(Luma, Near[0], TPointD{-U.X, -U.Y}, Reach, NearLen / 2);
        Ends[1] = SnapEnd(Luma, Near[1], U, Reach, NearLen / 2);
        // An end that found no limb stays where the user put it.
        if (!Ends[0].OnLimb) Ends[0].Point = A;
        if (!Ends[1].OnLimb) Ends[1].Point = B;
    }
    if (!Ends[0].OnLimb && !Ends[1].OnLimb) return Ends;

    // Which edge each end reached: the disc's limb where it lies on the
    // fitted disc; a terminator where it lies inside the disc with the dark
    // of the shadow beyond; anything else (a moon, the rings, a crater's
    // rim) is not the limb either.
    const TDiscFit Disc = FitDisc(Picture, A, B);
    const TPointD Dirs[2] = {{-U.X, -U.Y}, U};
    for (int I = 0; I < 2; ++I) {
        TSnappedEnd& End = Ends[static_cast<size_t>(I)];
        if (!End.OnLimb) continue;
        if (!Disc.Found) {
            End.Caution = "Rand unsicher: keine Scheibe über den Strich erkannt";
            continue;
        }
        const double Angle = Disc.AngleDeg * Pi / 180;
        const TEllipse E{Disc.CentreX, Disc.CentreY, std::sqrt(Disc.MajorPx * Disc.MinorPx) / 2,
                         0, 0};
        // Distance from the fitted ellipse along the line from its centre.
        const double Dx = End.Point.X - Disc.CentreX, Dy = End.Point.Y - Disc.CentreY;
        const double Xd = Dx * std::cos(Angle) + Dy * std::sin(Angle);
        const double Yd = -Dx * std::sin(Angle) + Dy * std::cos(Angle);
        const double Q = std::hypot(Xd / (Disc.MajorPx / 2), Yd / (Disc.MinorPx / 2));
        const double R = std::hypot(Dx, Dy);
        const double Off = Q > 0 ? R - R / Q : -E.R;
        const double Tol =
            std::max({1.5, 3 * End.SigmaPx, 1.5 * std::max(Disc.MajorSigmaPx, Disc.MinorSigmaPx)}) +
            0.005 * E.R;
        if (std::fabs(Off) <= Tol) {
            if (!Disc.Caution.empty()) End.Caution = Disc.Caution;
            continue;
        }
        End.OnLimb = false;
        char Text[160];
        if (Off > 0) {
            End.Kind = TEdgeKind::Other;
            std::snprintf(Text, sizeof Text,
                          "Ende nicht am Rand der Scheibe: %.1f px außerhalb (Mond, Ring?)", Off);
        } else {
            // Beyond a terminator lies the shadow, as dark as the sky.
            bool AnyIn = false, AnyOut = false;
            const TPointD Dir = Dirs[I];
            const double Inside = MedianAlong(Luma, End.Point, Dir, -8, -3, AnyIn);
            const double Beyond = MedianAlong(Luma, End.Point, Dir, 3, 8, AnyOut);
            bool AnySky = false;
            const double Sky = MedianAlong(
                Luma, {Disc.CentreX, Disc.CentreY}, {std::cos(Angle + Pi / 2), std::sin(Angle + Pi / 2)},
                Disc.MinorPx / 2 + 6, Disc.MinorPx / 2 + 14, AnySky);
            const bool Shadow = AnyIn && AnyOut &&
                                std::fabs(Beyond - (AnySky ? Sky : 0.0)) <
                                    0.25 * std::fabs(Inside - (AnySky ? Sky : 0.0));
            End.Kind = Shadow ? TEdgeKind::Terminator : TEdgeKind::Other;
            std::snprintf(Text, sizeof Text,
                          Shadow ? "Ende an der Lichtgrenze, nicht am Rand: %.1f px innerhalb"
                                 : "Ende an einer Kante in der Scheibe, nicht am Rand: %.1f px "
                                   "innerhalb",
                          -Off);
        }
        End.Caution = Text;
    }
    return Ends;
}

std::array<TPointD, 2> SnapToLimb(const TBitmap24& Picture, TPointD A, TPointD B) {
    const std::array<TSnappedEnd, 2> Ends = SnapEndsToLimb(Picture, A, B);
    return {Ends[0].Point, Ends[1].Point};
}

}  // namespace trosk
