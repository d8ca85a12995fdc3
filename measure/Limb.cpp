#include "measure/Limb.h"

// Standard
#include <algorithm>
#include <cmath>
#include <vector>

// How the limb is found (each step in its own file: LimbRays, LimbEllipse,
// LimbPixelFit, LimbProfile, LimbSolver; the snapping in LimbSnap).
//
// 1. Along the stroke: which side is the disc, how much brighter than the sky
//    (a dark disc on a bright sky is turned over), and a first circle. The
//    stroke only says where to look and how big.
// 2. Rays from there: every fall of brightness that ends near the sky's
//    level is a candidate. The disc is the circle most rays agree with
//    (RANSAC), so a terminator, the rings, moons and features inside the
//    disc, none of them a circle, lose to the limb.
// 3. From the disc's centre: an ellipse through the candidates. Edges that
//    look like a terminator (faint and wide, or rough) and lie inside the
//    limb the others trace make a phase: those rays are left out and the
//    disc is fitted round (unless the ephemeris says it is flattened).
// 4. The pixels of a narrow ring round the limb, on the rays kept, are fitted
//    with a model of the edge: a limb-darkened disc blurred by a Gaussian of
//    fitted width, its brightness and the sky's free in each of a few
//    sectors. Rays whose pixels the model does not explain are dropped and
//    the fit repeated.
// 5. How sure: the formal uncertainty, scaled where the arcs disagree, plus
//    the other edge model's difference, the gap between the rays' steepest
//    fall and the model's, and an unknown transfer curve's share.
// 6. Saturn: the rings' outline as a second ellipse round the globe.

#include <cstdio>
#include <cstdlib>

#include "measure/LimbCommon.h"
#include "measure/LimbEllipse.h"
#include "measure/LimbPixelFit.h"
#include "measure/LimbRays.h"

namespace trosk {

using namespace limb;

namespace {

// Rays whose edge lies on the ellipse: a candidate within Tol of it.
std::vector<bool> LimbMask(const std::vector<std::vector<TEdgeCandidate>>& Candidates,
                           const TEllipse& E, double Tol) {
    std::vector<bool> Mask(Candidates.size(), false);
    for (size_t I = 0; I < Candidates.size(); ++I)
        for (const TEdgeCandidate& C : Candidates[I])
            if (std::fabs(RayMisfit(E, C.X, C.Y)) < Tol) Mask[I] = true;
    return Mask;
}

// The widest run of rays without limb, as an angle: a phase or rings hide
// part of the limb, and a disc seen over little more than half its
// circumference does not show its flattening reliably.
double LargestGap(const std::vector<bool>& Mask) {
    const size_t N = Mask.size();
    size_t First = N;
    for (size_t I = 0; I < N; ++I)
        if (Mask[I]) {
            First = I;
            break;
        }
    if (First == N) return 2 * Pi;
    size_t Gap = 0, Run = 0;
    for (size_t K = 1; K <= N; ++K) {
        if (Mask[(First + K) % N]) {
            Gap = std::max(Gap, Run);
            Run = 0;
        } else {
            ++Run;
        }
    }
    return 2 * Pi * static_cast<double>(Gap + 1) / static_cast<double>(N);
}

// Edges from the candidates: on each ray the one nearest the ellipse.
std::vector<TRayEdge> EdgesFromCandidates(const std::vector<std::vector<TEdgeCandidate>>& Candidates,
                                          const TEllipse& E, const std::vector<bool>& Mask) {
    std::vector<TRayEdge> Edges(Candidates.size());
    for (size_t I = 0; I < Candidates.size(); ++I) {
        if (!Mask[I]) continue;
        double Best = 1e300;
        for (const TEdgeCandidate& C : Candidates[I]) {
            const double D = std::fabs(RayMisfit(E, C.X, C.Y));
            if (D < Best) {
                Best = D;
                Edges[I].Valid = true;
                Edges[I].X = C.X;
                Edges[I].Y = C.Y;
                Edges[I].Slope = C.Step;
            }
        }
    }
    return Edges;
}

// Rays on the ellipse whose edge looks like a terminator rather than a
// limb: much fainter than the bright limb (the sun low over the surface
// there) or rough from ray to ray (shadows of craters and mountains), over
// a stretch of neighbouring rays. The limb is smooth and, limb-darkened or
// not, about equally bright all round.
std::vector<bool> TerminatorLike(const std::vector<std::vector<TEdgeCandidate>>& Candidates,
                                 const TEllipse& E, const std::vector<bool>& Mask) {
    const size_t N = Candidates.size();
    std::vector<double> Step(N, -1), Res(N, 0), Width(N, 0);
    for (size_t I = 0; I < N; ++I) {
        if (!Mask[I]) continue;
        double Best = 1e300;
        for (const TEdgeCandidate& C : Candidates[I]) {
            const double D = RayMisfit(E, C.X, C.Y);
            if (std::fabs(D) < Best) {
                Best = std::fabs(D);
                Step[I] = C.Step;
                Width[I] = C.Width;
                Res[I] = D;
            }
        }
    }
    std::vector<double> Steps, Widths, Rough(N, -1), Roughs;
    for (size_t I = 0; I < N; ++I) {
        if (Step[I] < 0) continue;
        Steps.push_back(Step[I]);
        Widths.push_back(Width[I]);
        const size_t L = (I + N - 1) % N, R = (I + 1) % N;
        if (Step[L] < 0 || Step[R] < 0) continue;
        Rough[I] = std::fabs(Res[I] - 0.5 * (Res[L] + Res[R]));
        Roughs.push_back(Rough[I]);
    }
    std::vector<bool> Out(N, false);
    if (Steps.size() < 8) return Out;
    const double Bright = Quantile(Steps, 0.75);
    const double Narrow = Quantile(Widths, 0.25);
    const double Smooth = std::max(0.7, 3 * Median(Roughs));
    const int W = std::max(2, static_cast<int>(N / 24));
    for (size_t I = 0; I < N; ++I) {
        std::vector<double> S, Q, Wd;
        for (int K = -W; K <= W; ++K) {
            const size_t J = (I + N + static_cast<size_t>(K + static_cast<int>(N))) % N;
            if (Step[J] >= 0) S.push_back(Step[J]);
            if (Step[J] >= 0) Wd.push_back(Width[J]);
            if (Rough[J] >= 0) Q.push_back(Rough[J]);
        }
        // A stretch without limb at all counts as suspect too.
        if (S.size() < static_cast<size_t>(W)) {
            Out[I] = true;
            continue;
        }
        // Dim alone is no terminator: a planet's poles can be dim too.
        const bool Dim = Median(S) < 0.5 * Bright && Median(Wd) > 1.5 * Narrow;
        const bool Rgh = !Q.empty() && Median(Q) > Smooth;
        Out[I] = Dim || Rgh;
    }
    return Out;
}

// Saturn's rings round the circle found first: an ellipse through the
// outermost edges on rays out to well beyond the globe. The ephemeris may
// say there are none (a body without rings) or how big they are.
bool FindRings(const TLuma& Luma, const TEllipse& Globe, const TStart& Start,
               const TDiscPrior& Prior, TRingOutline& Rings) {
    if (Prior.PolarToEquatorial > 0 && Prior.RingToEquatorial <= 0) return false;
    const std::vector<std::vector<TEdgeCandidate>> Outer =
        FindEdgeCandidates(Luma, {Globe.Cx, Globe.Cy}, 360, 0.5 * Globe.R, 3.2 * Globe.R,
                           Start.Inside, Start.Outside);
    if (!FitRingOutline(Outer, Globe, Rings)) return false;
    const double Ratio = Rings.MajorPx / (2 * Globe.R);
    if (Prior.RingToEquatorial > 0) return std::fabs(Ratio / Prior.RingToEquatorial - 1) < 0.25;
    // The globe is the rough circle found first: room for a fifth either way.
    return Ratio > 1.7 && Ratio < 3.0 && Rings.MinorPx > 0.05 * Rings.MajorPx;
}


}  // namespace

TDiscFit FitDisc(const TBitmap24& Picture, TPointD A, TPointD B) {
    return FitDisc(Picture, A, B, TDiscPrior{});
}

namespace {

// With EndReach above 0 the fit is wanted only with both ends of the stroke
// within EndReach of the globe's limb, and gives up once it is clear that
// they are not.
TDiscFit FitDiscOn(TLuma& Luma, TPointD A, TPointD B, const TDiscPrior& Prior,
                   double EndReach = 0);

// How far each end of the stroke lies outside the fitted outline (the
// globe's, or with Rings the rings' where nearer), in pixels along its ray.
std::array<double, 2> EndsOutside(const TDiscFit& Fit, TPointD A, TPointD B, bool Rings) {
    const auto Outline = [&](double Major, double Minor) {
        const double Sa = Major / 2, Sb = Minor / 2, Phi = Fit.AngleDeg * Pi / 180;
        const double Ecc = (Sa * Sa - Sb * Sb) / (Sa * Sa + Sb * Sb);
        return TEllipse{Fit.CentreX, Fit.CentreY, Sa * std::sqrt(1 - Ecc),
                        -Ecc * std::cos(2 * Phi), -Ecc * std::sin(2 * Phi)};
    };
    const TEllipse Globe = Outline(Fit.MajorPx, Fit.MinorPx);
    std::array<double, 2> Out{};
    const TPointD Ends[2] = {A, B};
    for (int I = 0; I < 2; ++I) {
        double D = RayMisfit(Globe, Ends[I].X, Ends[I].Y);
        if (Rings && Fit.RingFound) {
            const double Dr =
                RayMisfit(Outline(Fit.RingMajorPx, Fit.RingMinorPx), Ends[I].X, Ends[I].Y);
            if (std::fabs(Dr) < std::fabs(D)) D = Dr;
        }
        Out[static_cast<size_t>(I)] = D;
    }
    return Out;
}

}  // namespace

TDiscFit FitDisc(const TBitmap24& Picture, TPointD A, TPointD B, const TDiscPrior& Prior) {
    if (Picture.Empty() || Picture.Width() < 4 || Picture.Height() < 4) return TDiscFit{};
    TLuma Luma(Picture);
    const double Reach = EndReachPx + EndReachPerPx * std::hypot(B.X - A.X, B.Y - A.Y);
    const TDiscFit Fit = FitDiscOn(Luma, A, B, Prior);
    // An end well beyond the disc found (and not on its rings) says that
    // the disc the user meant may not be that one; so does finding none.
    const std::array<double, 2> Beyond =
        Fit.Found ? EndsOutside(Fit, A, B, true) : std::array<double, 2>{};
    if (Fit.Found && Beyond[0] <= Reach && Beyond[1] <= Reach) return Fit;
    // Perhaps a strong transfer curve (gamma 2, a stretch) has left the dim
    // limb a step of a few grey levels below a disc that brightens far
    // inside. Through a square-root curve the limb is a limb again. The
    // weaker evidence asks more of the stroke: both its ends must lie at
    // the limb found, and the result says how it was had. Not at the rings:
    // the curve lifts their faint outer parts too and widens their outline,
    // until the ends of a stroke dragged out into the sky seem to lie on it.
    Luma.SetRootCurve(true);
    const TDiscFit Root = FitDiscOn(Luma, A, B, Prior, Reach);
    if (Root.Found) {
        const std::array<double, 2> Off = EndsOutside(Root, A, B, false);
        if (std::fabs(Off[0]) <= Reach && std::fabs(Off[1]) <= Reach) return Root;
    }
    return Fit;
}

namespace {

TDiscFit FitDiscOn(TLuma& Luma, TPointD A, TPointD B, const TDiscPrior& Prior,
                   double EndReach) {
    TDiscFit Fit;
    const TStart Start = StartFromStroke(Luma, A, B);
    if (!Start.Ok) return Fit;

    // The disc is the circle that most rays' edges agree with; the stroke
    // only says where to look and how big. A stroke across Saturn's rings
    // is more than twice the globe; one across the globe is less than half
    // the rings.
    const double R0 = Start.Circle.R;
    const TPointD C0{Start.Circle.Cx, Start.Circle.Cy};
    const std::vector<std::vector<TEdgeCandidate>> Wide = FindEdgeCandidates(
        Luma, C0, std::min(RayCount(R0), 360), 0.3 * R0, 2.6 * R0, Start.Inside, Start.Outside, 200);
    TEllipse E;
    std::vector<bool> Support;
    // Room for a flattening: the one the ephemeris gives, or up to Saturn's.
    const double Allowance =
        Prior.PolarToEquatorial > 0 ? std::max(0.0, 1 - Prior.PolarToEquatorial) / 2 : 0.05;
    if (!RansacCircle(Wide, std::max(MinRadiusPx, 0.35 * R0), 1.6 * R0, C0, 0.6 * R0, Allowance, E,
                      Support))
        return Fit;

    // Saturn: the rings, when seen, fix the globe's shape and show where
    // its limb meets the sky.
    // A circle that nearly every ray agrees with is a whole disc: no rings
    // hide its limb, and the wide search for them is saved.
    TRingOutline Rings;
    const double Agreeing =
        static_cast<double>(std::count(Support.begin(), Support.end(), true)) /
        static_cast<double>(std::max<size_t>(1, Support.size()));
    const bool Ringed = Agreeing < 0.9 && FindRings(Luma, E, Start, Prior, Rings);

    // Rays from the disc's own centre: which of them meet the limb. Few
    // arcs of a ringed globe are clear: more rays there.
    const int Rays = Ringed ? std::max(RayCount(E.R), 180) : RayCount(E.R);
    const auto Near = [&](const TEllipse& Round) {
        return FindEdgeCandidates(Luma, {Round.Cx, Round.Cy}, Rays, 0.82 * Round.R, 1.18 * Round.R,
                                  Start.Inside, Start.Outside);
    };
    std::vector<std::vector<TEdgeCandidate>> Local = Near(E);
    // Whole or not: an ellipse through the edges near the circle that meets
    // the limb all round is a whole disc, flattened or not; one that leaves
    // a wide arc unexplained has a terminator or rings there, and only rays
    // close to the circle are limb.
    const double Tight = std::max(1.2, 1 + 0.004 * E.R) + Allowance * E.R;
    std::vector<bool> Mask = LimbMask(Local, E, std::max(Tight, 0.05 * E.R));
    bool AllowShape = false;
    bool Phased = false;
    double MinShare = MinInlierShare;
    // Uncertainty of an axis ratio taken from the rings or the ephemeris.
    double RatioSigma = 0;
    std::vector<double> ReachIn, ReachOut;
    if (Ringed) {
        // The globe's equator lies in the ring plane: its axes point along
        // the ring's, and its flattening as seen follows from the ring's
        // opening (unless the ephemeris gives it). Centre and size are left
        // to fit, on the rays where the globe meets the sky.
        RatioSigma = Prior.PolarToEquatorial > 0 ? 0.002 : 0.005;
        // The ring's centre, from its whole outline, is the globe's: the
        // clear arcs of the globe, near the ring's ends, hardly fix it
        // across them.
        E = GlobeInRings(Rings.Shape, E.R, Prior.PolarToEquatorial);
        Local = Near(E);
        std::vector<bool> Clear = RingClear(E, Rings.Shape, Rays, ReachIn, ReachOut);
        const double ClearShare =
            static_cast<double>(std::count(Clear.begin(), Clear.end(), true)) / Rays;
        MinShare = 0.5 * ClearShare;
        const auto ClearMask = [&](double Tol) {
            std::vector<bool> M = LimbMask(Local, E, Tol);
            for (size_t I = 0; I < M.size(); ++I) M[I] = M[I] && Clear[I];
            return M;
        };
        Mask = ClearMask(std::max(Tight, 0.12 * E.R));
        std::vector<TRayEdge> Arc = EdgesFromCandidates(Local, E, Mask);
        if (ClearShare < 0.05 || !FitEllipseToEdges(Arc, E, false, MinShare, true)) return Fit;
        Clear = RingClear(E, Rings.Shape, Rays, ReachIn, ReachOut);
        Mask = ClearMask(Tight);
    } else {
        TEllipse Shaped = E;
        std::vector<TRayEdge> First = EdgesFromCandidates(Local, E, Mask);
        std::vector<bool> OnShaped;
        if (FitEllipseToEdges(First, Shaped, true)) OnShaped = LimbMask(Local, Shaped, Tight);
        std::vector<bool> Suspect;
        if (!OnShaped.empty()) Suspect = TerminatorLike(Local, Shaped, OnShaped);
        const double SuspectShare =
            Suspect.empty() ? 0.0
                            : static_cast<double>(std::count(Suspect.begin(), Suspect.end(), true)) /
                                  static_cast<double>(Suspect.size());
        // Edges that look like a terminator make a phase only where they
        // lie inside the limb that the others trace: a planet's dim or
        // processed limb stays on it.
        bool Phase = OnShaped.empty() || LargestGap(OnShaped) >= Pi / 2;
        if (!Phase && SuspectShare >= 0.12) {
            std::vector<bool> CleanMask = OnShaped;
            for (size_t I = 0; I < CleanMask.size(); ++I)
                if (Suspect[I]) CleanMask[I] = false;
            TEllipse Clean = Shaped;
            std::vector<TRayEdge> CleanEdges = EdgesFromCandidates(Local, Shaped, CleanMask);
            Phase = true;
            if (FitEllipseToEdges(CleanEdges, Clean, true)) {
                std::vector<double> Inside;
                for (size_t I = 0; I < Suspect.size(); ++I) {
                    if (!Suspect[I]) continue;
                    double Best = 0, BestAbs = 0.15 * Clean.R;
                    for (const TEdgeCandidate& C : Local[I]) {
                        const double D = RayMisfit(Clean, C.X, C.Y);
                        if (std::fabs(D) < BestAbs) {
                            BestAbs = std::fabs(D);
                            Best = D;
                        }
                    }
                    if (BestAbs < 0.15 * Clean.R) Inside.push_back(Best);
                }
                Phase = Inside.size() >= 4 && Median(Inside) < -std::max(1.0, 0.003 * Clean.R);
            }
        }
        Phased = Phase;
        if (!Phase) {
            E = Shaped;
            Mask = OnShaped;
            // The ephemeris may know the disc is round (the Moon, Mars):
            // then a picture's distortion is not fitted as flattening.
            AllowShape = !(Prior.PolarToEquatorial >= 0.995);
            if (!AllowShape) E.E1 = E.E2 = 0;
        } else {
            Mask = LimbMask(Local, E, Tight);
            for (size_t I = 0; I < Mask.size() && I < Suspect.size(); ++I)
                if (Suspect[I]) Mask[I] = false;
            // A phase (the Moon, Mars, Venus): the disc is round unless the
            // ephemeris says otherwise.
            AllowShape = Prior.PolarToEquatorial > 0 && Prior.PolarToEquatorial < 0.995;
            std::vector<TRayEdge> Arc = EdgesFromCandidates(Local, E, Mask);
            if (!FitEllipseToEdges(Arc, E, AllowShape)) return Fit;
            Mask = LimbMask(Local, E, Tight);
            for (size_t I = 0; I < Mask.size() && I < Suspect.size(); ++I)
                if (Suspect[I]) Mask[I] = false;
        }
    }
    std::vector<TRayEdge> Edges;
    auto Search = [&](double HalfWindow) {
        Edges = FindRayEdges(Luma, E, Rays, HalfWindow);
        for (size_t I = 0; I < Edges.size(); ++I)
            if (!Mask[I]) Edges[I].Valid = false;
    };
    Search(std::max(4.0, 0.03 * E.R));
    if (!FitEllipseToEdges(Edges, E, AllowShape, MinShare, Ringed)) return Fit;
    std::vector<double> Slopes;
    for (const TRayEdge& Edge : Edges)
        if (Edge.Inlier) Slopes.push_back(Edge.Slope);
    // A blurred step of height C has its steepest slope C / (Sigma sqrt(2 pi)).
    const double Contrast = Start.Inside - Start.Outside;
    const double Slope = Median(Slopes);
    const double SigmaGuess =
        std::clamp(Contrast / (Slope * std::sqrt(2 * Pi)), 0.5, 0.2 * E.R + 0.5);
    Search(3 * SigmaGuess + 6);
    if (!FitEllipseToEdges(Edges, E, AllowShape, MinShare, Ringed)) return Fit;
    // The edge model below moves the limb from the rays' steepest falls by
    // about the blur's width: ends well away from it already will not meet
    // it (a stroke dragged out into the sky), and the costly part is saved.
    if (EndReach > 0) {
        const double Slack = EndReach + 4 * SigmaGuess + 4;
        if (std::fabs(RayMisfit(E, A.X, A.Y)) > Slack || std::fabs(RayMisfit(E, B.X, B.Y)) > Slack)
            return Fit;
    }

    // The limb from the rays' steepest falls, for a check of the edge model below.
    const TEllipse Steepest = E;
    TPixelFit Pixels(Luma, E, Rays, SigmaGuess);
    if (Ringed) {
        Pixels.SetRayReach(ReachIn, ReachOut);
        Pixels.HoldCentre(true);
    }
    if (Phased) {
        // A phase: where the lit band between limb and terminator is
        // narrower than the pixels the model takes in (towards the cusps
        // of a crescent), the shadow would be taken for the disc's edge
        // profile. Such rays are left out.
        const double NearIn = std::min(3 * SigmaGuess + 1, 0.5 * Pixels.HalfWidth());
        const double DeepIn = Pixels.HalfWidth() + 2;
        for (int I = 0; I < Rays; ++I) {
            TRayEdge& Edge = Edges[static_cast<size_t>(I)];
            if (!Edge.Inlier) continue;
            const double Theta = 2 * Pi * I / Rays;
            const double Ux = std::cos(Theta), Uy = std::sin(Theta);
            const double Rho = E.RadiusAlong(Ux, Uy);
            const double Xn = E.Cx + (Rho - NearIn) * Ux, Yn = E.Cy + (Rho - NearIn) * Uy;
            const double Xd = E.Cx + (Rho - DeepIn) * Ux, Yd = E.Cy + (Rho - DeepIn) * Uy;
            if (!Luma.Covers(Xn, Yn) || !Luma.Covers(Xd, Yd)) continue;
            const double Lit = Luma.Sample(Xn, Yn) - Start.Outside;
            if (Luma.Sample(Xd, Yd) - Start.Outside < 0.5 * Lit) Edge.Inlier = false;
        }
    }
    Pixels.Collect(Edges);
    std::vector<double> P = !AllowShape ? std::vector<double>{0, 0, E.R, SigmaGuess}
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
    if (static_cast<double>(Kept) < MinShare * Rays) return Fit;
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
                Map[3] < 0 ? Pixels.Start().E1 : P[3],
                Map[4] < 0 ? Pixels.Start().E2 : P[4],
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

    const double Shape = Pixels.ProfileAgreement(P);
    Fit.Found = true;
    Fit.CentreX = Final.Cx;
    Fit.CentreY = Final.Cy;
    Fit.MajorPx = 2 * A1;
    Fit.MinorPx = 2 * B1;
    double Angle = 0.5 * std::atan2(-Final.E2, -Final.E1) * 180 / Pi;
    if (Angle < 0) Angle += 180;
    if (Angle >= 180) Angle -= 180;
    Fit.AngleDeg = Ecc > 0 ? Angle : 0;
    // How sure: the formal uncertainty (pixel noise), scaled up where the
    // arcs disagree more than the noise allows, plus the difference to the
    // other edge model where the picture cannot tell the two apart.
    const double Agreement = Pixels.ArcAgreement(P);
    double ModelA = 0, ModelB = 0, ModelRss = 0;
    {
        Pixels.SetUniform(true);
        const TLmResult Alt = Pixels.Run(P, 8);
        Pixels.SetUniform(false);
        if (Alt.Ok) {
            const TEllipse EAlt = Pixels.EllipseOf(Alt.Params);
            const double Dof = std::max(1.0, static_cast<double>(Lm.Count) - P.size() - 3 * Sectors);
            const double Variance = Lm.Rss / Dof;
            // The pixels are not independent (blur, JPEG blocks, demosaicing),
            // and the model is not exact: a difference in the residuals
            // counts for less than its formal weight.
            ModelRss = (Alt.Rss - Lm.Rss) / (Variance * std::max(4.0, Square(Agreement)));
            const double Weight = std::exp(-0.5 * std::max(0.0, ModelRss) / 25);
            ModelA = Weight * 2 * std::fabs(EAlt.SemiMajor() - A1);
            ModelB = Weight * 2 * std::fabs(EAlt.SemiMinor() - B1);
        }
    }
    // The steepest fall of the rays lies where the model's edge falls most
    // steeply when the model describes the edge. A transfer curve (gamma),
    // sharpening or a colour fringe move the two apart, and by about as much
    // as they bias the fit.
    const double Offset = Pixels.SteepestOffset(P);
    const double CheckA = 2 * std::fabs(Steepest.SemiMajor() - (A1 + Offset));
    const double CheckB = 2 * std::fabs(Steepest.SemiMinor() - (B1 + Offset));
    ModelA = std::hypot(ModelA, CheckA);
    ModelB = std::hypot(ModelB, CheckB);
    // A transfer curve (gamma 0.5 to 2, a stretch) bends a blurred edge's
    // profile in a way the blurred disc with its limb darkening mimics
    // closely, and moves the fitted limb by up to about the blur's width
    // (measured on generated discs). The picture rarely says whether it
    // was stretched: the blur's width is part of the uncertainty.
    const double Transfer = TransferShare * Sigma;
    const double Scale = std::max(SigmaInflation, Agreement);
    Fit.MajorSigmaPx = std::sqrt(Square(Scale * 2 * std::sqrt(std::max(0.0, VarA))) +
                                 Square(SigmaFloorPx) + Square(ModelA) + Square(Transfer));
    Fit.MinorSigmaPx = std::sqrt(Square(Scale * 2 * std::sqrt(std::max(0.0, VarB))) +
                                 Square(SigmaFloorPx) + Square(ModelB) + Square(Transfer) +
                                 Square(RatioSigma * 2 * A1));
    // Said in words where the uncertainty matters for a focal length (more
    // than half a per cent), with the likeliest reason.
    char Text[200] = "";
    const double Worst = std::max(Fit.MajorSigmaPx / (2 * A1), Fit.MinorSigmaPx / (2 * B1));
    if (Worst > 0.005 || Luma.RootCurve()) {
        const char* Why = Luma.RootCurve() ? "Helligkeitskurve verbogen (Gamma, Streckung?)"
                          : Shape > 3       ? "Randprofil passt nicht zum Modell (geschärft?)"
                          : Agreement > 3 ? "Rand liegt nicht überall gleich (Farbsaum, Ring, Mond?)"
                          : ModelA + ModelB > Transfer
                              ? "Ergebnis hängt vom Randmodell ab"
                              : "Rand unscharf";
        std::snprintf(Text, sizeof Text, "Rand unsicher: %s, Achsen auf ±%.1f px", Why,
                      std::max(Fit.MajorSigmaPx, Fit.MinorSigmaPx));
    }
    Fit.Caution = Text;
    Fit.EdgePoints = Kept;

    // The stroke must have meant this disc (or its rings): a stroke inside
    // the disc, or from somewhere else, does not measure it.
    const double Len = std::hypot(B.X - A.X, B.Y - A.Y);
    const double Reach = std::max(EndReachPx + EndReachPerPx * Len, 0.1 * Final.R);
    const auto OnLimb = [&](TPointD End) {
        return std::fabs(RayMisfit(Final, End.X, End.Y)) <= Reach;
    };

    // The ring's outline again, round the globe's fitted centre.
    TRingOutline Ring;
    if (Ringed &&
        FitRingOutline(FindEdgeCandidates(Luma, {Final.Cx, Final.Cy}, 360, 0.5 * Final.R,
                                          3.2 * Final.R, Start.Inside, Start.Outside),
                       Final, Ring)) {
        const double Ratio = Ring.MajorPx / Fit.MajorPx;
        if (Prior.RingToEquatorial <= 0 || std::fabs(Ratio / Prior.RingToEquatorial - 1) < 0.15) {
            Fit.RingFound = true;
            Fit.RingMajorPx = Ring.MajorPx;
            Fit.RingMinorPx = Ring.MinorPx;
            // The ring's edge is placed by its steepest fall, which a
            // transfer curve moves as it moves the globe's.
            Fit.RingMajorSigmaPx = std::hypot(Ring.MajorSigmaPx, Transfer);
            Fit.RingMinorSigmaPx = std::hypot(Ring.MinorSigmaPx, Transfer);
        }
    }
    const auto OnRing = [&](TPointD End) {
        const double D = std::hypot(End.X - Final.Cx, End.Y - Final.Cy);
        return Fit.RingFound && D >= Fit.RingMinorPx / 2 - Reach && D <= Fit.RingMajorPx / 2 + Reach;
    };
    // A stroke dragged generously across the disc, both ends out in the
    // sky, means it too: it passes through the disc.
    const auto Across = [&] {
        const double Dx = B.X - A.X, Dy = B.Y - A.Y;
        const double T = Len > 0 ? std::clamp(((Final.Cx - A.X) * Dx + (Final.Cy - A.Y) * Dy) /
                                                  (Len * Len),
                                              0.0, 1.0)
                                 : 0.0;
        return RayMisfit(Final, A.X, A.Y) > 0 && RayMisfit(Final, B.X, B.Y) > 0 &&
               RayMisfit(Final, A.X + T * Dx, A.Y + T * Dy) < 0;
    };
    if (!OnLimb(A) && !OnLimb(B) && !OnRing(A) && !OnRing(B) && !Across()) return TDiscFit{};
    return Fit;
}

}  // namespace

}  // namespace trosk
