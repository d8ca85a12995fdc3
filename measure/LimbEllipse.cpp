#include "measure/LimbEllipse.h"

#include "measure/LimbCommon.h"
#include "measure/LimbSolver.h"

namespace trosk::limb {

namespace {

// Saturn's flattening (1 - polar / equatorial radius).
constexpr double SaturnFlattening = 0.09796;
// The rings' inner edge (the bright ring's) over their outer edge: inside it
// the sky shows between ring and globe.
constexpr double RingInnerShare = 0.62;

}  // namespace

TEllipse GlobeInRings(const TEllipse& Ring, double R, double PolarToEquatorial) {
    const double Er = Ring.Eccentricity();
    // The ring's axis ratio is the sine of its opening.
    const double SinB = std::sqrt((1 - Er) / (1 + Er));
    const double Ratio = PolarToEquatorial > 0
                             ? PolarToEquatorial
                             : std::sqrt(Square(1 - SaturnFlattening) * (1 - SinB * SinB) +
                                         SinB * SinB);
    const double Eg = (1 - Ratio * Ratio) / (1 + Ratio * Ratio);
    const double Ux = Er > 1e-9 ? Ring.E1 / Er : 1, Uy = Er > 1e-9 ? Ring.E2 / Er : 0;
    return TEllipse{Ring.Cx, Ring.Cy, R, Eg * Ux, Eg * Uy};
}

std::vector<bool> RingClear(const TEllipse& Globe, const TEllipse& Ring, int Rays,
                            std::vector<double>& In, std::vector<double>& Out) {
    std::vector<bool> Clear(static_cast<size_t>(Rays), false);
    In.assign(static_cast<size_t>(Rays), -1e9);
    Out.assign(static_cast<size_t>(Rays), 1e9);
    for (int I = 0; I < Rays; ++I) {
        const double Theta = 2 * Pi * I / Rays;
        const double Ux = std::cos(Theta), Uy = std::sin(Theta);
        const double Rg = Globe.RadiusAlong(Ux, Uy), Rr = Ring.RadiusAlong(Ux, Uy);
        const double Margin = 2 + 0.1 * Rg;
        const size_t U = static_cast<size_t>(I);
        if (RingInnerShare * Rr >= Rg + Margin) {
            Clear[U] = true;
            Out[U] = RingInnerShare * Rr - Rg - 1;
        } else if (Rr <= Rg - Margin) {
            Clear[U] = true;
            In[U] = Rr - Rg + 1;
        }
    }
    return Clear;
}

// Least-squares circle through points (algebraic, Kasa).
bool CircleThrough(const std::vector<TPointD>& Points, TEllipse& Circle) {
    if (Points.size() < 3) return false;
    double Mx = 0, My = 0;
    for (const TPointD& P : Points) {
        Mx += P.X;
        My += P.Y;
    }
    Mx /= static_cast<double>(Points.size());
    My /= static_cast<double>(Points.size());
    std::vector<double> M(9, 0.0);
    std::vector<double> B(3, 0.0);
    for (const TPointD& P : Points) {
        const double X = P.X - Mx, Y = P.Y - My, Z = X * X + Y * Y;
        const double Row[3] = {X, Y, 1};
        for (int I = 0; I < 3; ++I) {
            for (int J = 0; J < 3; ++J) M[static_cast<size_t>(I * 3 + J)] += Row[I] * Row[J];
            B[static_cast<size_t>(I)] += Row[I] * Z;
        }
    }
    if (!SolveSymmetric(M, B, 3)) return false;
    const double Cx = B[0] / 2, Cy = B[1] / 2;
    const double R2 = B[2] + Cx * Cx + Cy * Cy;
    if (!(R2 > 0)) return false;
    Circle = TEllipse{Cx + Mx, Cy + My, std::sqrt(R2), 0, 0};
    return true;
}

// Distance-like misfit of a point: how far outside (positive) the ellipse it
// lies along its ray from the centre.
double RayMisfit(const TEllipse& E, double X, double Y) {
    const double Dx = X - E.Cx, Dy = Y - E.Cy;
    const double R = std::hypot(Dx, Dy);
    if (R <= 0) return -E.R;
    return R - R / std::sqrt(E.Q2(Dx, Dy));
}

// Fits the ellipse to the valid points with Tukey weights and marks the
// points that agree with it. False when too few agree.
bool FitEllipseToEdges(std::vector<TRayEdge>& Edges, TEllipse& E, bool AllowShape,
                       double MinShare, bool FixCentre) {
    std::vector<const TRayEdge*> Points;
    for (const TRayEdge& Edge : Edges)
        if (Edge.Valid) Points.push_back(&Edge);
    if (Points.size() < 8) return false;
    // The parameters fitted, as indices into (Cx, Cy, R, E1, E2).
    int Which[5], N = 0;
    if (!FixCentre) Which[N++] = 0, Which[N++] = 1;
    Which[N++] = 2;
    if (AllowShape) Which[N++] = 3, Which[N++] = 4;
    double Scale = 0;
    for (int Round = 0; Round < 12; ++Round) {
        std::vector<double> Res(Points.size());
        for (size_t I = 0; I < Points.size(); ++I)
            Res[I] = RayMisfit(E, Points[I]->X, Points[I]->Y);
        std::vector<double> Abs(Res.size());
        for (size_t I = 0; I < Res.size(); ++I) Abs[I] = std::fabs(Res[I]);
        // The first rounds keep a wide scale so that a poor start still sees the limb.
        Scale = std::max(1.4826 * Median(Abs), Round < 3 ? 2.0 : 0.15);
        const double Cut = 4.685 * Scale;
        // One Gauss-Newton step on the weighted misfits, numeric derivatives.
        std::vector<double> JtJ(static_cast<size_t>(N * N), 0.0), Jtr(static_cast<size_t>(N), 0.0);
        for (size_t I = 0; I < Points.size(); ++I) {
            const double U = Res[I] / Cut;
            if (std::fabs(U) >= 1) continue;
            const double W = Square(1 - U * U);
            double Grad[5];
            for (int K = 0; K < N; ++K) {
                TEllipse F = E;
                const double H = Which[K] < 3 ? 1e-4 : 1e-6;
                double* Field[5] = {&F.Cx, &F.Cy, &F.R, &F.E1, &F.E2};
                *Field[Which[K]] += H;
                Grad[K] = (RayMisfit(F, Points[I]->X, Points[I]->Y) - Res[I]) / H;
            }
            for (int A = 0; A < N; ++A) {
                Jtr[static_cast<size_t>(A)] += W * Grad[A] * Res[I];
                for (int B = 0; B < N; ++B)
                    JtJ[static_cast<size_t>(A * N + B)] += W * Grad[A] * Grad[B];
            }
        }
        for (int K = 0; K < N; ++K) JtJ[static_cast<size_t>(K * N + K)] *= 1 + 1e-9;
        std::vector<double> Delta = Jtr;
        if (!SolveSymmetric(JtJ, Delta, N)) return false;
        double* Field[5] = {&E.Cx, &E.Cy, &E.R, &E.E1, &E.E2};
        for (int K = 0; K < N; ++K) *Field[Which[K]] -= Delta[static_cast<size_t>(K)];
        // No planet is flatter than Saturn: a fit that wants more is
        // pulled by something that is not the limb.
        const double Ecc = E.Eccentricity();
        if (Ecc > MaxDiscEccentricity) {
            E.E1 *= MaxDiscEccentricity / Ecc;
            E.E2 *= MaxDiscEccentricity / Ecc;
        }
        if (!E.Sane()) return false;
    }
    size_t Kept = 0;
    const double Limit = std::max(3.5 * Scale, 0.5);
    for (TRayEdge& Edge : Edges) {
        Edge.Inlier = Edge.Valid && std::fabs(RayMisfit(E, Edge.X, Edge.Y)) <= Limit;
        if (Edge.Inlier) ++Kept;
    }
    return static_cast<double>(Kept) >= MinShare * static_cast<double>(Edges.size());
}

}  // namespace trosk::limb

namespace trosk::limb {

namespace {

// A small deterministic generator: the fit must give the same answer for
// the same picture and stroke on every machine.
class TRandom {
public:
    uint32_t Next() {
        FState ^= FState << 13;
        FState ^= FState >> 17;
        FState ^= FState << 5;
        return FState;
    }
    size_t Below(size_t N) { return static_cast<size_t>(Next() % static_cast<uint32_t>(N)); }

private:
    uint32_t FState = 2463534242u;
};

bool CircleThrough3(const TEdgeCandidate& A, const TEdgeCandidate& B, const TEdgeCandidate& C,
                    TEllipse& Circle) {
    const double Bx = B.X - A.X, By = B.Y - A.Y, Cx = C.X - A.X, Cy = C.Y - A.Y;
    const double D = 2 * (Bx * Cy - By * Cx);
    if (std::fabs(D) < 1e-9) return false;
    const double B2 = Bx * Bx + By * By, C2 = Cx * Cx + Cy * Cy;
    const double Ux = (Cy * B2 - By * C2) / D, Uy = (Bx * C2 - Cx * B2) / D;
    Circle = TEllipse{A.X + Ux, A.Y + Uy, std::hypot(Ux, Uy), 0, 0};
    return true;
}

// Tight, so that the terminator of a nearly full disc, a few pixels inside
// the limb, is not taken for it; Allowance (a fraction of the radius) makes
// room for a known flattening.
double CircleTolerance(double R, double Allowance) {
    return std::max(1.2, 1 + 0.004 * R) + Allowance * R;
}

// Support of a circle: each ray counts once, by its candidate nearest the
// circle, weighted down towards the tolerance.
double Support(const std::vector<std::vector<TEdgeCandidate>>& Candidates, const TEllipse& C,
               double Allowance, std::vector<bool>* Inlier, std::vector<TPointD>* Points) {
    const double Tol = CircleTolerance(C.R, Allowance);
    double Score = 0;
    if (Inlier) Inlier->assign(Candidates.size(), false);
    for (size_t I = 0; I < Candidates.size(); ++I) {
        double Best = Tol;
        const TEdgeCandidate* BestC = nullptr;
        for (const TEdgeCandidate& E : Candidates[I]) {
            const double D = std::fabs(std::hypot(E.X - C.Cx, E.Y - C.Cy) - C.R);
            if (D < Best) {
                Best = D;
                BestC = &E;
            }
        }
        if (!BestC) continue;
        Score += 1 - Square(Best / Tol);
        if (Inlier) (*Inlier)[I] = true;
        if (Points) Points->push_back({BestC->X, BestC->Y});
    }
    return Score;
}

}  // namespace

bool RansacCircle(const std::vector<std::vector<TEdgeCandidate>>& Candidates, double RMin,
                  double RMax, TPointD Near, double MaxShift, double Allowance,
                  TEllipse& Circle, std::vector<bool>& Inlier) {
    std::vector<size_t> Rays;
    for (size_t I = 0; I < Candidates.size(); ++I)
        if (!Candidates[I].empty()) Rays.push_back(I);
    if (Rays.size() < 8) return false;
    TRandom Random;
    double BestScore = 0;
    TEllipse Best;
    constexpr int Trials = 400;
    for (int T = 0; T < Trials; ++T) {
        const size_t Ia = Rays[Random.Below(Rays.size())];
        const size_t Ib = Rays[Random.Below(Rays.size())];
        const size_t Ic = Rays[Random.Below(Rays.size())];
        if (Ia == Ib || Ib == Ic || Ia == Ic) continue;
        const auto Pick = [&](size_t I) -> const TEdgeCandidate& {
            return Candidates[I][Random.Below(Candidates[I].size())];
        };
        TEllipse C;
        if (!CircleThrough3(Pick(Ia), Pick(Ib), Pick(Ic), C)) continue;
        if (C.R < RMin || C.R > RMax || std::hypot(C.Cx - Near.X, C.Cy - Near.Y) > MaxShift)
            continue;
        const double Score = Support(Candidates, C, Allowance, nullptr, nullptr);
        if (Score > BestScore) {
            BestScore = Score;
            Best = C;
            // Nearly every ray agrees: a whole clean disc, nothing better to find.
            if (Score > 0.8 * static_cast<double>(Candidates.size())) break;
        }
    }
    if (BestScore <= 0) return false;
    // Least squares through the supporting points, twice.
    for (int Round = 0; Round < 2; ++Round) {
        std::vector<TPointD> Points;
        Support(Candidates, Best, Allowance, nullptr, &Points);
        TEllipse Refined;
        if (!CircleThrough(Points, Refined)) break;
        Best = Refined;
    }
    Support(Candidates, Best, Allowance, &Inlier, nullptr);
    Circle = Best;
    return true;
}

bool FitRingOutline(const std::vector<std::vector<TEdgeCandidate>>& Candidates,
                    const TEllipse& Globe, TRingOutline& Ring) {
    // The outermost candidate of each ray well beyond the globe, relative to its centre.
    std::vector<TPointD> Points;
    for (const std::vector<TEdgeCandidate>& Ray : Candidates) {
        const TEdgeCandidate* Out = nullptr;
        double Far = 0;
        for (const TEdgeCandidate& E : Ray) {
            const double Dx = E.X - Globe.Cx, Dy = E.Y - Globe.Cy;
            const double R = std::hypot(Dx, Dy);
            if (R <= Far || Globe.Q2(Dx, Dy) < Square(1.2)) continue;
            Far = R;
            Out = &E;
        }
        if (Out) Points.push_back({Out->X - Globe.Cx, Out->Y - Globe.Cy});
    }
    const size_t MinPoints = std::max<size_t>(12, Candidates.size() / 4);
    if (Points.size() < MinPoints) return false;
    // A x^2 + B xy + C y^2 = 1 through three points, then least squares on
    // those near it.
    const auto Solve = [](const std::vector<TPointD>& P, std::vector<double>& Abc) {
        std::vector<double> M(9, 0.0);
        Abc.assign(3, 0.0);
        for (const TPointD& Q : P) {
            const double Row[3] = {Q.X * Q.X, Q.X * Q.Y, Q.Y * Q.Y};
            for (int I = 0; I < 3; ++I) {
                for (int J = 0; J < 3; ++J) M[static_cast<size_t>(I * 3 + J)] += Row[I] * Row[J];
                Abc[static_cast<size_t>(I)] += Row[I];
            }
        }
        return SolveSymmetric(M, Abc, 3) && Abc[0] > 0 && Abc[2] > 0 &&
               4 * Abc[0] * Abc[2] > Abc[1] * Abc[1];
    };
    const auto Misfit = [](const std::vector<double>& Abc, const TPointD& Q) {
        const double Q2 = Abc[0] * Q.X * Q.X + Abc[1] * Q.X * Q.Y + Abc[2] * Q.Y * Q.Y;
        const double R = std::hypot(Q.X, Q.Y);
        return R - R / std::sqrt(Q2);
    };
    const double Tol = std::max(1.5, 0.03 * Globe.SemiMajor() * 2.2);
    TRandom Random;
    size_t BestCount = 0;
    std::vector<double> Best;
    for (int T = 0; T < 200; ++T) {
        std::vector<TPointD> Three = {Points[Random.Below(Points.size())],
                                      Points[Random.Below(Points.size())],
                                      Points[Random.Below(Points.size())]};
        std::vector<double> Abc;
        if (!Solve(Three, Abc)) continue;
        size_t Count = 0;
        for (const TPointD& Q : Points)
            if (std::fabs(Misfit(Abc, Q)) < Tol) ++Count;
        if (Count > BestCount) {
            BestCount = Count;
            Best = Abc;
        }
    }
    if (BestCount < MinPoints) return false;
    std::vector<TPointD> Near;
    const auto Refine = [&]() {
        for (int Round = 0; Round < 2; ++Round) {
            Near.clear();
            for (const TPointD& Q : Points)
                if (std::fabs(Misfit(Best, Q)) < Tol) Near.push_back(Q);
            std::vector<double> Abc;
            if (Near.size() < MinPoints || !Solve(Near, Abc)) return false;
            Best = Abc;
        }
        return true;
    };
    if (!Refine()) return false;
    // The ring's own centre: a conic with linear terms through the points
    // near it, then the centred fit again round that centre. The globe's
    // centre found first may be off by a pixel or two, which a centred
    // ellipse cannot follow.
    double OffX = 0, OffY = 0;
    {
        std::vector<double> M(25, 0.0), V(5, 0.0);
        for (const TPointD& Q : Near) {
            const double Row[5] = {Q.X * Q.X, Q.X * Q.Y, Q.Y * Q.Y, Q.X, Q.Y};
            for (int I = 0; I < 5; ++I) {
                for (int J = 0; J < 5; ++J) M[static_cast<size_t>(I * 5 + J)] += Row[I] * Row[J];
                V[static_cast<size_t>(I)] += Row[I];
            }
        }
        if (SolveSymmetric(M, V, 5)) {
            // Where the gradient of A x^2 + B xy + C y^2 + D x + E y vanishes.
            const double A2 = 2 * V[0], Bb = V[1], C2 = 2 * V[2];
            const double Det = A2 * C2 - Bb * Bb;
            if (Det > 0) {
                const double X0 = (-V[3] * C2 + V[4] * Bb) / Det;
                const double Y0 = (-V[4] * A2 + V[3] * Bb) / Det;
                if (std::hypot(X0, Y0) < 0.1 * Globe.R + 2) {
                    std::vector<TPointD> Shifted = Points;
                    for (TPointD& Q : Shifted) Q = {Q.X - X0, Q.Y - Y0};
                    const std::vector<double> Before = Best;
                    std::swap(Points, Shifted);
                    if (Refine()) {
                        OffX = X0;
                        OffY = Y0;
                    } else {
                        std::swap(Points, Shifted);
                        Best = Before;
                        if (!Refine()) return false;
                    }
                }
            }
        }
    }
    // Axes from the conic's eigenvalues; their scatter from the points'.
    const double A = Best[0], B = Best[1] / 2, C = Best[2];
    const double Mean = (A + C) / 2, Diff = std::hypot((A - C) / 2, B);
    const double Small = Mean - Diff, Large = Mean + Diff;
    if (!(Small > 0)) return false;
    const double R2 = 2 / (A + C);
    Ring.Shape = TEllipse{Globe.Cx + OffX, Globe.Cy + OffY, std::sqrt(R2), R2 * (A - C) / 2, R2 * B};
    Ring.MajorPx = 2 / std::sqrt(Small);
    Ring.MinorPx = 2 / std::sqrt(Large);
    double Ss = 0;
    for (const TPointD& Q : Near) Ss += Square(Misfit(Best, Q));
    const double Rms = std::sqrt(Ss / static_cast<double>(Near.size()));
    // Each axis rests on about a quarter of the points at each of its ends.
    const double Sigma = 2 * Rms / std::sqrt(std::max(1.0, Near.size() / 4.0));
    Ring.MajorSigmaPx = InflatedSigma(Sigma);
    Ring.MinorSigmaPx = InflatedSigma(Sigma);
    return Ring.MinorPx < 0.9 * Ring.MajorPx && Ring.MajorPx > 1.4 * 2 * Globe.SemiMajor();
}

}  // namespace trosk::limb
