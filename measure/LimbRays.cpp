#include "measure/LimbRays.h"

namespace trosk::limb {

TProbe SteepestFall(const TLuma& Luma, TPointD Origin, TPointD Dir, double S0, double S1) {
    TProbe Probe;
    // Only the part of the line on the picture: a disc near the picture's
    // edge still has its limb found. The covered part of a line is one piece.
    const auto Covered = [&](double S) {
        return Luma.Covers(Origin.X + S * Dir.X, Origin.Y + S * Dir.Y);
    };
    while (S0 < S1 && !Covered(S0)) S0 += ProfileStep;
    while (S1 > S0 && !Covered(S1)) S1 -= ProfileStep;
    const int N = static_cast<int>(std::floor((S1 - S0) / ProfileStep)) + 1;
    if (N < 5) return Probe;
    std::vector<double> V(static_cast<size_t>(N));
    for (int I = 0; I < N; ++I) {
        const double S = S0 + I * ProfileStep;
        const double X = Origin.X + S * Dir.X;
        const double Y = Origin.Y + S * Dir.Y;
        if (!Luma.Covers(X, Y)) return Probe;
        V[static_cast<size_t>(I)] = Luma.Sample(X, Y);
    }
    // Slope of the [1 2 1]-smoothed profile.
    std::vector<double> D(static_cast<size_t>(N), 0.0);
    for (int I = 2; I < N - 2; ++I) {
        const size_t U = static_cast<size_t>(I);
        D[U] = (V[U + 2] + 2 * V[U + 1] - 2 * V[U - 1] - V[U - 2]) / (8 * ProfileStep);
    }
    int Best = -1;
    for (int I = 2; I < N - 2; ++I)
        if (Best < 0 || D[static_cast<size_t>(I)] < D[static_cast<size_t>(Best)]) Best = I;
    if (Best < 0 || !(D[static_cast<size_t>(Best)] < 0)) return Probe;
    double Offset = 0;
    if (Best > 2 && Best < N - 3) {
        const double Dm = D[static_cast<size_t>(Best - 1)];
        const double D0 = D[static_cast<size_t>(Best)];
        const double Dp = D[static_cast<size_t>(Best + 1)];
        const double Curv = Dm - 2 * D0 + Dp;
        if (Curv > 0) Offset = std::clamp(0.5 * (Dm - Dp) / Curv, -0.5, 0.5);
    }
    Probe.Found = true;
    Probe.S = S0 + (Best + Offset) * ProfileStep;
    Probe.Slope = -D[static_cast<size_t>(Best)];
    return Probe;
}

// Where along Origin + s Dir, s in (0, Limit], the brightness first drops
// below Threshold; -1 when it does not (or the line leaves the picture).
double FirstBelow(const TLuma& Luma, TPointD Origin, TPointD Dir, double Limit, double Threshold) {
    for (double S = ProfileStep; S <= Limit; S += ProfileStep) {
        const double X = Origin.X + S * Dir.X;
        const double Y = Origin.Y + S * Dir.Y;
        if (!Luma.Covers(X, Y)) return -1;
        if (Luma.Sample(X, Y) < Threshold) return S;
    }
    return -1;
}

// Median brightness at points Origin + s Dir for s in [S0, S1] that lie on the picture.
double MedianAlong(const TLuma& Luma, TPointD Origin, TPointD Dir, double S0, double S1,
                   bool& Any) {
    std::vector<double> V;
    for (double S = S0; S <= S1; S += ProfileStep) {
        const double X = Origin.X + S * Dir.X;
        const double Y = Origin.Y + S * Dir.Y;
        if (Luma.Covers(X, Y)) V.push_back(Luma.Sample(X, Y));
    }
    Any = !V.empty();
    return Median(V);
}

bool ClipToPicture(const TLuma& Luma, TPointD Origin, TPointD Dir, double& S0, double& S1) {
    const double P[2] = {Origin.X, Origin.Y}, D[2] = {Dir.X, Dir.Y};
    const double Hi[2] = {Luma.Width() - 1.0, Luma.Height() - 1.0};
    for (int K = 0; K < 2; ++K) {
        if (D[K] == 0) {
            if (!(P[K] >= 0 && P[K] <= Hi[K])) return false;
            continue;
        }
        double T0 = (0 - P[K]) / D[K], T1 = (Hi[K] - P[K]) / D[K];
        if (T0 > T1) std::swap(T0, T1);
        S0 = std::max(S0, T0);
        S1 = std::min(S1, T1);
    }
    if (!(S0 <= S1)) return false;
    // Rounding may leave the first point a hair outside the picture.
    const auto On = [&](double S) {
        return Luma.Covers(Origin.X + S * Dir.X, Origin.Y + S * Dir.Y);
    };
    if (!On(S0)) S0 = std::min(S1, S0 + 1e-9 * std::max(1.0, std::fabs(S0)));
    return On(S0);
}

std::array<TPointD, 2> EndsNearLimb(const TLuma& Luma, TPointD A, TPointD B) {
    std::array<TPointD, 2> Ends = {A, B};
    const double Len = std::hypot(B.X - A.X, B.Y - A.Y);
    if (!(Len >= MinStrokePx) || !std::isfinite(Len)) return Ends;
    const TPointD U{(B.X - A.X) / Len, (B.Y - A.Y) / Len};
    const double Reach = EndReachPx + EndReachPerPx * Len;
    bool AnyIn = false;
    const double In = MedianAlong(Luma, A, U, 0.25 * Len, 0.75 * Len, AnyIn);
    if (!AnyIn) return Ends;
    for (int I = 0; I < 2; ++I) {
        const TPointD End = I == 0 ? A : B;
        const TPointD Inward = I == 0 ? U : TPointD{-U.X, -U.Y};
        // An end dragged out past the picture's edge: the stroke from where
        // it comes onto the picture.
        double Onto = 0, Last = 0.5 * Len;
        if (!ClipToPicture(Luma, End, Inward, Onto, Last)) continue;
        const TPointD From{End.X + Onto * Inward.X, End.Y + Onto * Inward.Y};
        // The sky at the end and just beyond it (or, past the edge, just within it).
        bool AnySky = false;
        const double Sky = Onto > 0 ? MedianAlong(Luma, From, Inward, 0, 6, AnySky)
                                    : MedianAlong(Luma, End, {-Inward.X, -Inward.Y}, 0, 6, AnySky);
        if (!AnySky || std::fabs(In - Sky) < MinContrast) continue;
        const double Sign = In > Sky ? 1.0 : -1.0;
        const double Threshold = 0.5 * (In + Sky);
        double Entry = -1;
        for (double S = Onto; S <= 0.5 * Len; S += ProfileStep) {
            const double X = End.X + S * Inward.X, Y = End.Y + S * Inward.Y;
            if (!Luma.Covers(X, Y)) break;
            if (Sign * (Luma.Sample(X, Y) - Threshold) >= 0) {
                Entry = S;
                break;
            }
        }
        if (Entry <= Reach) continue;
        const double Move = Entry - 2;
        Ends[static_cast<size_t>(I)] = {End.X + Move * Inward.X, End.Y + Move * Inward.Y};
    }
    return Ends;
}

TStart StartFromStroke(TLuma& Luma, TPointD A, TPointD B) {
    TStart Start;
    {
        const std::array<TPointD, 2> Ends = EndsNearLimb(Luma, A, B);
        A = Ends[0];
        B = Ends[1];
    }
    const double Len = std::hypot(B.X - A.X, B.Y - A.Y);
    if (!(Len >= MinStrokePx) || !std::isfinite(Len)) return Start;
    const TPointD U{(B.X - A.X) / Len, (B.Y - A.Y) / Len};
    const TPointD MinusU{-U.X, -U.Y};
    const double Reach = EndReachPx + EndReachPerPx * Len;

    bool AnyIn = false, AnyA = false, AnyB = false;
    double In = MedianAlong(Luma, A, U, 0.25 * Len, 0.75 * Len, AnyIn);
    const double OutA = MedianAlong(Luma, A, MinusU, Reach + 2, 2 * Reach + 6, AnyA);
    const double OutB = MedianAlong(Luma, B, U, Reach + 2, 2 * Reach + 6, AnyB);
    if (!AnyIn) return Start;
    double Out = AnyA && AnyB ? 0.5 * (OutA + OutB) : (AnyA ? OutA : OutB);
    // Beyond one end lies sky, beyond the other something else (a ring,
    // a moon): the sky is the one that differs more from the disc.
    if (AnyA && AnyB && std::fabs(OutA - OutB) > MinContrast)
        Out = std::fabs(OutA - In) > std::fabs(OutB - In) ? OutA : OutB;
    // The surroundings, sampled on a coarse grid round the stroke.
    std::vector<double> Around;
    {
        const double Mx = 0.5 * (A.X + B.X), My = 0.5 * (A.Y + B.Y);
        const double Step = std::max(1.0, Len / 20);
        for (double Y = My - 1.5 * Len; Y <= My + 1.5 * Len; Y += Step)
            for (double X = Mx - 1.5 * Len; X <= Mx + 1.5 * Len; X += Step)
                if (Luma.Covers(X, Y)) Around.push_back(Luma.Sample(X, Y));
    }
    // Beyond both ends may lie something other than sky: Saturn's rings
    // past the gaps at the globe's equator, brighter or a little darker
    // than the globe. A sky much darker round about is the sky. (Brighter
    // beyond the ends with no dark sky round about is a dark disc on a
    // bright sky.)
    if (AnyA || AnyB) {
        const double Dark = Around.size() >= 16 ? Quantile(Around, 0.05) : Out;
        if (In > Out ? Dark < Out - std::max(MinContrast, 0.5 * (In - Out))
                     : Dark < In - std::max(MinContrast, Out - In))
            Out = Dark;
    }
    if ((!AnyA && !AnyB) || std::fabs(In - Out) < MinContrast) {
        // Beyond the ends is not sky (a stroke along Saturn's rings ends
        // on them): the sky is the darkest (or brightest) of the
        // surroundings.
        if (Around.size() < 16) return Start;
        const double Dark = Quantile(Around, 0.05), Bright = Quantile(Around, 0.95);
        // A stroke from cusp to cusp of a crescent runs through the shadow:
        // the disc is the bright part beside it, not a dark disc.
        Out = Dark;
        if (std::fabs(In - Dark) < std::fabs(In - Bright)) In = Bright;
        if (std::fabs(In - Out) < MinContrast) return Start;
    }
    Start.DarkDisc = In < Out;
    Luma.SetDarkDisc(Start.DarkDisc);
    Start.Inside = Start.DarkDisc ? 255 - In : In;
    Start.Outside = Start.DarkDisc ? 255 - Out : Out;

    // The limb at each end: the steepest fall outwards.
    const TProbe EndA = SteepestFall(Luma, A, MinusU, -Reach, Reach);
    const TProbe EndB = SteepestFall(Luma, B, U, -Reach, Reach);
    if (!EndA.Found || !EndB.Found) return Start;
    const TPointD Pa{A.X - EndA.S * U.X, A.Y - EndA.S * U.Y};
    const TPointD Pb{B.X + EndB.S * U.X, B.Y + EndB.S * U.Y};
    const TPointD Mid{(Pa.X + Pb.X) / 2, (Pa.Y + Pb.Y) / 2};
    const double Half = std::hypot(Pb.X - Pa.X, Pb.Y - Pa.Y) / 2;
    if (Half < MinRadiusPx) return Start;
    Start.Circle = TEllipse{Mid.X, Mid.Y, Half, 0, 0};

    // The perpendicular through the chord's middle passes the centre of a
    // circle; its two crossings of the limb place a stroke that missed the
    // centre. When they are not found (rings, picture edge), the chord is
    // taken as a diameter.
    const TPointD N{-U.Y, U.X};
    const double Threshold = 0.5 * (Start.Inside + Start.Outside);
    std::vector<TPointD> Points = {Pa, Pb};
    for (int Side = -1; Side <= 1; Side += 2) {
        const TPointD Dir{Side * N.X, Side * N.Y};
        const double Cross = FirstBelow(Luma, Mid, Dir, 1.6 * Half + Reach, Threshold);
        if (Cross < 0) continue;
        const TProbe Edge =
            SteepestFall(Luma, Mid, Dir, std::max(0.0, Cross - Reach), Cross + Reach);
        if (Edge.Found) Points.push_back({Mid.X + Edge.S * Dir.X, Mid.Y + Edge.S * Dir.Y});
    }
    TEllipse Circle;
    if (Points.size() == 4 && CircleThrough(Points, Circle) && Circle.R >= 0.9 * Half &&
        Circle.R <= 1.6 * Half)
        Start.Circle = Circle;
    Start.Ok = true;
    return Start;
}

int RayCount(double Radius) {
    const int N = static_cast<int>(std::lround(2 * Pi * Radius / RaySpacingPx));
    return std::clamp(N, MinRays, MaxRays);
}

std::vector<TRayEdge> FindRayEdges(const TLuma& Luma, const TEllipse& E, int Rays,
                                   double HalfWindow) {
    std::vector<TRayEdge> Edges(static_cast<size_t>(Rays));
    const TPointD C{E.Cx, E.Cy};
    for (int I = 0; I < Rays; ++I) {
        const double Theta = 2 * Pi * I / Rays;
        const TPointD U{std::cos(Theta), std::sin(Theta)};
        const double Rho = E.RadiusAlong(U.X, U.Y);
        const TProbe P =
            SteepestFall(Luma, C, U, std::max(1.0, Rho - HalfWindow), Rho + HalfWindow);
        TRayEdge& Edge = Edges[static_cast<size_t>(I)];
        if (!P.Found) continue;
        Edge.Valid = true;
        Edge.X = C.X + P.S * U.X;
        Edge.Y = C.Y + P.S * U.Y;
        Edge.Slope = P.Slope;
        // The step's height beside the edge over its steepest slope: a
        // measure of the edge's width.
        bool AnyIn = false, AnyOut = false;
        const double In = MedianAlong(Luma, C, U, P.S - WidthProbeFar, P.S - WidthProbeNear, AnyIn);
        const double Out =
            MedianAlong(Luma, C, U, P.S + WidthProbeNear, P.S + WidthProbeFar, AnyOut);
        Edge.Width = AnyIn && AnyOut ? (In - Out) / P.Slope : 0;
    }
    // Faint edges are not the limb (a shadow, the dim side of a phase);
    // the terminator itself has been left out by the caller.
    std::vector<double> Slopes;
    for (const TRayEdge& Edge : Edges)
        if (Edge.Valid) Slopes.push_back(Edge.Slope);
    const double Typical = Median(Slopes);
    for (TRayEdge& Edge : Edges) {
        if (!Edge.Valid) continue;
        if (Edge.Slope < FaintEdgeRatio * Typical) Edge.Valid = false;
    }
    return Edges;
}

std::vector<std::vector<TEdgeCandidate>> FindEdgeCandidates(const TLuma& Luma, TPointD Centre,
                                                            int Rays, double S0, double S1,
                                                            double Inside, double Outside,
                                                            int Samples) {
    std::vector<std::vector<TEdgeCandidate>> Out(static_cast<size_t>(Rays));
    const double Contrast = Inside - Outside;
    // Coarse on a big disc: the candidates only choose the arc, the limb is
    // placed later on a fine profile.
    const double H = std::max(ProfileStep, (S1 - S0) / Samples);
    const double W = std::max(2 * H, 3.0);
    const int Half = std::max(1, static_cast<int>(std::lround(W / H)));
    std::vector<double> V, D;
    for (int I = 0; I < Rays; ++I) {
        const double Theta = 2 * Pi * I / Rays;
        const TPointD U{std::cos(Theta), std::sin(Theta)};
        V.clear();
        for (double S = S0; S <= S1; S += H) {
            const double X = Centre.X + S * U.X, Y = Centre.Y + S * U.Y;
            if (!Luma.Covers(X, Y)) break;
            V.push_back(Luma.Sample(X, Y));
        }
        const int N = static_cast<int>(V.size());
        if (N < 8) continue;
        D.assign(static_cast<size_t>(N), 0.0);
        for (int K = 2; K < N - 2; ++K) {
            const size_t Uk = static_cast<size_t>(K);
            D[Uk] = (V[Uk + 2] + 2 * V[Uk + 1] - 2 * V[Uk - 1] - V[Uk - 2]) / (8 * H);
        }
        std::vector<TEdgeCandidate>& Ray = Out[static_cast<size_t>(I)];
        for (int K = 3; K < N - 3; ++K) {
            const size_t Uk = static_cast<size_t>(K);
            if (!(D[Uk] < 0 && D[Uk] <= D[Uk - 1] && D[Uk] < D[Uk + 1])) continue;
            double In = -1e9, OutV = 1e9;
            for (int J = std::max(0, K - Half); J <= K; ++J) In = std::max(In, V[static_cast<size_t>(J)]);
            for (int J = K; J <= std::min(N - 1, K + Half); ++J)
                OutV = std::min(OutV, V[static_cast<size_t>(J)]);
            if (In - OutV < 0.12 * Contrast || OutV > Outside + 0.3 * Contrast) continue;
            const double Dm = D[Uk - 1], D0 = D[Uk], Dp = D[Uk + 1];
            const double Curv = Dm - 2 * D0 + Dp;
            const double Offset = Curv > 0 ? std::clamp(0.5 * (Dm - Dp) / Curv, -0.5, 0.5) : 0.0;
            const double S = S0 + (K + Offset) * H;
            Ray.push_back({Centre.X + S * U.X, Centre.Y + S * U.Y, S, In - OutV, (In - OutV) / -D0});
        }
        if (Ray.size() > 4) {
            std::partial_sort(Ray.begin(), Ray.begin() + 4, Ray.end(),
                              [](const TEdgeCandidate& L, const TEdgeCandidate& R) {
                                  return L.Step > R.Step;
                              });
            Ray.resize(4);
        }
    }
    return Out;
}

}  // namespace trosk::limb
