#include "measure/Limb.h"

// Standard
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// How the limb is found.
//
// 1. Along the stroke: which side is the disc, how much brighter than the sky
//    (a dark disc on a bright sky is turned over), where the stroke meets
//    the limb at each end, and, from the perpendicular through the middle of
//    that chord, a first circle.
// 2. Rays from the centre: on each, the steepest fall of brightness near the
//    expected limb. An ellipse is fitted to these points with robust weights;
//    rays that disagree with it (a moon, the rings, the terminator) or whose
//    edge is faint (the dim side of a gibbous disc) are left out.
// 3. The pixels of a narrow ring round the limb, on the rays kept, are fitted
//    with a model of the edge: a limb-darkened disc blurred by a Gaussian of
//    fitted width, its brightness and the sky's free in each of a few
//    sectors. The axes of this fit carry no edge bias, and its covariance
//    gives their uncertainty. Rays whose pixels the model does not explain
//    are dropped and the fit repeated.

#include "measure/LimbCommon.h"
#include "measure/LimbEllipse.h"
#include "measure/LimbPixelFit.h"
#include "measure/LimbRays.h"

namespace trosk {

using namespace limb;

TDiscFit FitDisc(const TBitmap24& Picture, TPointD A, TPointD B) {
    TDiscFit Fit;
    if (Picture.Empty() || Picture.Width() < 4 || Picture.Height() < 4) return Fit;
    TLuma Luma(Picture);
    const TStart Start = StartFromStroke(Luma, A, B);
    if (!Start.Ok) return Fit;

    // Rays: a wide search round the first circle, then a narrow one round the ellipse.
    TEllipse E = Start.Circle;
    const int Rays = RayCount(E.R);
    std::vector<TRayEdge> Edges = FindRayEdges(Luma, E, Rays, std::max(8.0, 0.15 * E.R));
    const double Terminator = TerminatorDirection(Edges);
    const bool Gibbous = !std::isnan(Terminator);
    auto Search = [&](double HalfWindow) {
        Edges = FindRayEdges(Luma, E, Rays, HalfWindow);
        if (Gibbous) KeepBrightLimb(Edges, Terminator);
    };
    if (Gibbous) KeepBrightLimb(Edges, Terminator);
    if (!FitEllipseToEdges(Edges, E, false)) return Fit;
    Search(std::max(8.0, 0.1 * E.R));
    if (!FitEllipseToEdges(Edges, E, !Gibbous)) return Fit;
    std::vector<double> Slopes;
    for (const TRayEdge& Edge : Edges)
        if (Edge.Inlier) Slopes.push_back(Edge.Slope);
    // A blurred step of height C has its steepest slope C / (Sigma sqrt(2 pi)).
    const double Contrast = Start.Inside - Start.Outside;
    const double Slope = Median(Slopes);
    const double SigmaGuess =
        std::clamp(Contrast / (Slope * std::sqrt(2 * Pi)), 0.5, 0.2 * E.R + 0.5);
    Search(3 * SigmaGuess + 6);
    if (!FitEllipseToEdges(Edges, E, !Gibbous)) return Fit;

    TPixelFit Pixels(Luma, E, Rays, SigmaGuess);
    Pixels.Collect(Edges);
    std::vector<double> P = Gibbous ? std::vector<double>{0, 0, E.R, SigmaGuess}
                                    : std::vector<double>{0, 0, E.R, E.E1, E.E2, SigmaGuess};
    TLmResult Lm;
    for (int Round = 0; Round < 3; ++Round) {
        if (Pixels.PixelsUsed() < 200) return Fit;
        Lm = Pixels.Run(P);
        if (!Lm.Ok) return Fit;
        P = Lm.Params;
        const double Noise = std::sqrt(Lm.Rss / static_cast<double>(Lm.Count));
        if (Round == 2 || !Pixels.RejectMisfits(P, Edges, Noise)) break;
    }
    int32_t Kept = 0;
    for (const TRayEdge& Edge : Edges)
        if (Edge.Inlier) ++Kept;
    if (static_cast<double>(Kept) < MinInlierShare * Rays) return Fit;
    if (std::fabs(Pixels.Contrast()) < MinContrast) return Fit;

    // Back to the full parameter set; a round fit has no shape terms and
    // no variance in them.
    const size_t Np = P.size();
    std::vector<double> Full = P;
    std::vector<double> Cov6(36, 0.0);
    {
        const int Map[6] = {0, 1, 2, Np == 4 ? -1 : 3, Np == 4 ? -1 : 4, Np == 4 ? 3 : 5};
        Full = {P[0],
                P[1],
                P[2],
                Map[3] < 0 ? 0.0 : P[3],
                Map[4] < 0 ? 0.0 : P[4],
                P[static_cast<size_t>(Map[5])]};
        for (int I = 0; I < 6; ++I)
            for (int J = 0; J < 6; ++J)
                if (Map[I] >= 0 && Map[J] >= 0)
                    Cov6[static_cast<size_t>(I * 6 + J)] =
                        Lm.Covariance[static_cast<size_t>(Map[I]) * Np +
                                      static_cast<size_t>(Map[J])];
    }
    const TEllipse Final{Pixels.Start().Cx + Full[0], Pixels.Start().Cy + Full[1], Full[2], Full[3],
                         Full[4]};
    if (!Final.Sane() || Final.R < MinRadiusPx) return Fit;
    const double Sigma = Full[5];
    if (Sigma > 0.25 * Final.R) return Fit;

    // Axes and their variances from R, E1, E2 (indices 2, 3, 4).
    const double Ecc = Final.Eccentricity();
    const double A1 = Final.SemiMajor(), B1 = Final.SemiMinor();
    const auto Cov = [&](int I, int J) { return Cov6[static_cast<size_t>(I * 6 + J)]; };
    // d(semi-axis) = dR * axis / R +/- axis * de / (2 (1 -/+ e)), with de
    // along the fitted shape, or the mean shape variance for a circle.
    double VarE;
    double CovRE;
    if (Ecc > 1e-9) {
        const double C1 = Final.E1 / Ecc, C2 = Final.E2 / Ecc;
        VarE = C1 * C1 * Cov(3, 3) + 2 * C1 * C2 * Cov(3, 4) + C2 * C2 * Cov(4, 4);
        CovRE = C1 * Cov(2, 3) + C2 * Cov(2, 4);
    } else {
        VarE = 0.5 * (Cov(3, 3) + Cov(4, 4));
        CovRE = 0;
    }
    const double Ga = A1 / Final.R, He = A1 / (2 * (1 - Ecc));
    const double Gb = B1 / Final.R, Hb = -B1 / (2 * (1 + Ecc));
    const double VarA = Ga * Ga * Cov(2, 2) + 2 * Ga * He * CovRE + He * He * VarE;
    const double VarB = Gb * Gb * Cov(2, 2) + 2 * Gb * Hb * CovRE + Hb * Hb * VarE;

    Fit.Found = true;
    Fit.CentreX = Final.Cx;
    Fit.CentreY = Final.Cy;
    Fit.MajorPx = 2 * A1;
    Fit.MinorPx = 2 * B1;
    double Angle = 0.5 * std::atan2(-Final.E2, -Final.E1) * 180 / Pi;
    if (Angle < 0) Angle += 180;
    if (Angle >= 180) Angle -= 180;
    Fit.AngleDeg = Ecc > 0 ? Angle : 0;
    Fit.MajorSigmaPx = InflatedSigma(2 * std::sqrt(std::max(0.0, VarA)));
    Fit.MinorSigmaPx = InflatedSigma(2 * std::sqrt(std::max(0.0, VarB)));
    Fit.EdgePoints = Kept;
    return Fit;
}

TDiscFit FitDisc(const TBitmap24& Picture, TPointD A, TPointD B, const TDiscPrior& Prior) {
    (void)Prior;  // the shape prior is not used yet
    return FitDisc(Picture, A, B);
}

}  // namespace trosk
