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

namespace trosk {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Luminance weights of a colour pixel (ITU-R BT.601).
constexpr double LumR = 0.299;
constexpr double LumG = 0.587;
constexpr double LumB = 0.114;

// Less difference than this (grey levels) between disc and sky is no limb.
constexpr double MinContrast = 12.0;
// The shortest stroke, and the smallest disc radius, that are worth a fit.
constexpr double MinStrokePx = 12.0;
constexpr double MinRadiusPx = 8.0;
// How far from a stroke's end its limb is looked for: a few pixels, a little
// more on a long stroke, which is drawn less carefully.
constexpr double EndReachPx = 6.0;
constexpr double EndReachPerPx = 0.03;
// Step of the profiles sampled along lines.
constexpr double ProfileStep = 0.5;
// Edge rays: about one per this many pixels of circumference, within limits.
constexpr double RaySpacingPx = 3.0;
constexpr int MinRays = 48;
constexpr int MaxRays = 720;
// A ray's edge fainter than this part of the typical edge is not the limb
// (it is the dim side of a gibbous disc, or a shadow).
constexpr double FaintEdgeRatio = 0.4;
// An edge wider than this times the narrow edges is not the limb (the
// terminator); the width is measured from the brightness this far beside it.
constexpr double WideEdgeRatio = 1.25;
constexpr double WidthProbeNear = 3.0;
constexpr double WidthProbeFar = 6.0;
// A terminator: at least this share of the rays wide, their directions
// gathered (mean resultant length); then only the limb within this angle of
// the sun's side is used, and the disc is taken as round.
constexpr double TerminatorMinShare = 0.08;
constexpr double TerminatorClustering = 0.6;
constexpr double BrightLimbHalfArc = 80 * Pi / 180;
// Sectors with their own disc and sky brightness in the pixel fit.
constexpr int Sectors = 8;
// The pixel fit uses at most about this many pixels; bigger discs are thinned.
constexpr int64_t MaxFitPixels = 8000;
// At least this part of the rays must agree with one ellipse.
constexpr double MinInlierShare = 0.25;
// Step of the tabulated edge profile in pixels.
constexpr double TableStep = 0.05;
// The formal uncertainty assumes independent pixel noise; JPEG blocks and
// demosaicing make neighbours alike, and the model is not exact: the stated
// sigma is the formal one times this factor, with a floor in pixels.
constexpr double SigmaInflation = 2.0;
constexpr double SigmaFloorPx = 0.02;

double Square(double V) { return V * V; }

double Quantile(std::vector<double> Values, double Fraction) {
    if (Values.empty()) return 0;
    const size_t At = std::min(Values.size() - 1,
                               static_cast<size_t>(Fraction * static_cast<double>(Values.size())));
    std::nth_element(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(At),
                     Values.end());
    return Values[At];
}

double Median(std::vector<double> Values) { return Quantile(std::move(Values), 0.5); }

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

    double Pixel(int32_t X, int32_t Y) const {
        const uint8_t* P = FPicture.ScanLine(Y) + static_cast<size_t>(X) * 3;
        return FOffset + FSign * (LumB * P[0] + LumG * P[1] + LumR * P[2]);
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
};

// ---------------------------------------------------------------------------
// exp(-x) I0(x) for x >= 0 (Abramowitz and Stegun 9.8.1, 9.8.2; relative
// error below 2e-7).
double BesselI0Scaled(double X) {
    if (X < 3.75) {
        const double T = Square(X / 3.75);
        return std::exp(-X) *
               (1 +
                T * (3.5156229 +
                     T * (3.0899424 +
                          T * (1.2067492 + T * (0.2659732 + T * (0.0360768 + T * 0.0045813))))));
    }
    const double T = 3.75 / X;
    return (0.39894228 +
            T * (0.01328592 +
                 T * (0.00225319 +
                      T * (-0.00157565 +
                           T * (0.00916281 +
                                T * (-0.02057706 +
                                     T * (0.02635537 + T * (-0.01647633 + T * 0.00392377)))))))) /
           std::sqrt(X);
}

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

// ---------------------------------------------------------------------------
// Small dense linear algebra.

// Solves M x = B for a symmetric positive matrix (N x N, row-major) by
// Cholesky; false when it is not positive definite.
bool SolveSymmetric(std::vector<double> M, std::vector<double>& X, int N) {
    for (int J = 0; J < N; ++J) {
        double D = M[static_cast<size_t>(J * N + J)];
        for (int K = 0; K < J; ++K) D -= Square(M[static_cast<size_t>(J * N + K)]);
        if (!(D > 0)) return false;
        D = std::sqrt(D);
        M[static_cast<size_t>(J * N + J)] = D;
        for (int I = J + 1; I < N; ++I) {
            double S = M[static_cast<size_t>(I * N + J)];
            for (int K = 0; K < J; ++K)
                S -= M[static_cast<size_t>(I * N + K)] * M[static_cast<size_t>(J * N + K)];
            M[static_cast<size_t>(I * N + J)] = S / D;
        }
    }
    for (int I = 0; I < N; ++I) {
        double S = X[static_cast<size_t>(I)];
        for (int K = 0; K < I; ++K)
            S -= M[static_cast<size_t>(I * N + K)] * X[static_cast<size_t>(K)];
        X[static_cast<size_t>(I)] = S / M[static_cast<size_t>(I * N + I)];
    }
    for (int I = N - 1; I >= 0; --I) {
        double S = X[static_cast<size_t>(I)];
        for (int K = I + 1; K < N; ++K)
            S -= M[static_cast<size_t>(K * N + I)] * X[static_cast<size_t>(K)];
        X[static_cast<size_t>(I)] = S / M[static_cast<size_t>(I * N + I)];
    }
    return true;
}

// Inverse of a symmetric positive matrix, column by column.
bool InvertSymmetric(const std::vector<double>& M, std::vector<double>& Inverse, int N) {
    Inverse.assign(static_cast<size_t>(N * N), 0.0);
    for (int C = 0; C < N; ++C) {
        std::vector<double> Col(static_cast<size_t>(N), 0.0);
        Col[static_cast<size_t>(C)] = 1;
        if (!SolveSymmetric(M, Col, N)) return false;
        for (int R = 0; R < N; ++R)
            Inverse[static_cast<size_t>(R * N + C)] = Col[static_cast<size_t>(R)];
    }
    return true;
}

// Least squares of B + A0 G0 + A1 G1 (or fewer terms) from accumulated sums.
struct TLinear3 {
    double S[3][3] = {};
    double R[3] = {};
    int64_t Count = 0;
    void Add(double G0, double G1, double V) {
        const double Basis[3] = {1.0, G0, G1};
        for (int I = 0; I < 3; ++I) {
            for (int J = 0; J < 3; ++J) S[I][J] += Basis[I] * Basis[J];
            R[I] += Basis[I] * V;
        }
        ++Count;
    }
    // Coefficients; a term the data cannot tell apart from the others is
    // held at zero by a tiny ridge.
    void Solve(double Out[3]) const {
        std::vector<double> M(9);
        for (int I = 0; I < 3; ++I)
            for (int J = 0; J < 3; ++J) M[static_cast<size_t>(I * 3 + J)] = S[I][J];
        const double Ridge = 1e-9 * (S[0][0] + S[1][1] + S[2][2]) + 1e-12;
        for (int I = 0; I < 3; ++I) M[static_cast<size_t>(I * 4)] += Ridge;
        std::vector<double> X = {R[0], R[1], R[2]};
        if (!SolveSymmetric(M, X, 3))
            X = {Count ? R[0] / static_cast<double>(Count) : 0.0, 0.0, 0.0};
        Out[0] = X[0];
        Out[1] = X[1];
        Out[2] = X[2];
    }
};

// Levenberg-Marquardt over a few nonlinear parameters with a numeric
// Jacobian. Residuals(P, R) fills R and returns false where P is not allowed.
struct TLmResult {
    bool Ok = false;
    std::vector<double> Params;
    std::vector<double> Covariance;  // of the parameters, scaled by the residual variance
    double Rss = 0;
    size_t Count = 0;
};

TLmResult LevenbergMarquardt(
    std::vector<double> P, const std::vector<double>& Steps, int Linear,
    const std::function<bool(const std::vector<double>&, std::vector<double>&)>& Residuals,
    int MaxIterations) {
    const int N = static_cast<int>(P.size());
    TLmResult Result;
    std::vector<double> R0;
    if (!Residuals(P, R0) || R0.empty()) return Result;
    auto Rss = [](const std::vector<double>& R) {
        double S = 0;
        for (double V : R) S += V * V;
        return S;
    };
    double Cost = Rss(R0);
    double Lambda = 1e-3;
    std::vector<std::vector<double>> J(static_cast<size_t>(N));
    std::vector<double> JtJ(static_cast<size_t>(N * N));
    std::vector<double> Jtr(static_cast<size_t>(N));
    auto BuildJacobian = [&](const std::vector<double>& Base, const std::vector<double>& RBase) {
        for (int K = 0; K < N; ++K) {
            std::vector<double> Q = Base;
            Q[static_cast<size_t>(K)] += Steps[static_cast<size_t>(K)];
            std::vector<double> R1;
            if (!Residuals(Q, R1) || R1.size() != RBase.size()) {
                Q[static_cast<size_t>(K)] =
                    Base[static_cast<size_t>(K)] - Steps[static_cast<size_t>(K)];
                if (!Residuals(Q, R1) || R1.size() != RBase.size()) return false;
                for (size_t I = 0; I < R1.size(); ++I) R1[I] = 2 * RBase[I] - R1[I];
            }
            std::vector<double>& Col = J[static_cast<size_t>(K)];
            Col.resize(RBase.size());
            for (size_t I = 0; I < R1.size(); ++I)
                Col[I] = (R1[I] - RBase[I]) / Steps[static_cast<size_t>(K)];
        }
        for (int A = 0; A < N; ++A) {
            double S = 0;
            for (size_t I = 0; I < RBase.size(); ++I) S += J[static_cast<size_t>(A)][I] * RBase[I];
            Jtr[static_cast<size_t>(A)] = S;
            for (int B = 0; B <= A; ++B) {
                double T = 0;
                const std::vector<double>& CA = J[static_cast<size_t>(A)];
                const std::vector<double>& CB = J[static_cast<size_t>(B)];
                for (size_t I = 0; I < RBase.size(); ++I) T += CA[I] * CB[I];
                JtJ[static_cast<size_t>(A * N + B)] = T;
                JtJ[static_cast<size_t>(B * N + A)] = T;
            }
        }
        return true;
    };
    if (!BuildJacobian(P, R0)) return Result;
    for (int Iter = 0; Iter < MaxIterations; ++Iter) {
        std::vector<double> M = JtJ;
        for (int K = 0; K < N; ++K) M[static_cast<size_t>(K * N + K)] *= 1 + Lambda;
        std::vector<double> Delta(static_cast<size_t>(N));
        for (int K = 0; K < N; ++K) Delta[static_cast<size_t>(K)] = -Jtr[static_cast<size_t>(K)];
        if (!SolveSymmetric(M, Delta, N)) {
            Lambda *= 10;
            if (Lambda > 1e8) break;
            continue;
        }
        std::vector<double> Trial = P;
        for (int K = 0; K < N; ++K) Trial[static_cast<size_t>(K)] += Delta[static_cast<size_t>(K)];
        std::vector<double> R1;
        if (Residuals(Trial, R1) && R1.size() == R0.size() && Rss(R1) <= Cost) {
            const double NewCost = Rss(R1);
            bool Small = true;
            for (int K = 0; K < N; ++K)
                if (std::fabs(Delta[static_cast<size_t>(K)]) > Steps[static_cast<size_t>(K)])
                    Small = false;
            const bool Flat = Cost - NewCost < 1e-10 * Cost;
            P = Trial;
            R0 = R1;
            Cost = NewCost;
            Lambda = std::max(Lambda / 3, 1e-7);
            if (!BuildJacobian(P, R0)) return Result;
            if (Small || Flat) break;
        } else {
            Lambda *= 4;
            if (Lambda > 1e8) break;
        }
    }
    Result.Params = P;
    Result.Rss = Cost;
    Result.Count = R0.size();
    const double Dof = static_cast<double>(R0.size()) - N - Linear;
    if (Dof <= 0) return Result;
    if (!InvertSymmetric(JtJ, Result.Covariance, N)) return Result;
    const double Variance = Cost / Dof;
    for (double& C : Result.Covariance) C *= Variance;
    Result.Ok = true;
    return Result;
}

// ---------------------------------------------------------------------------
// Geometry.

// An ellipse as centre, mean radius and two shape terms: a point D from the
// centre lies on it where D' Q D = 1 with
// Q = [[1 + E1, E2], [E2, 1 - E1]] / R^2. A circle has E1 = E2 = 0 and no
// direction, which this form handles without a singular parameter.
struct TEllipse {
    double Cx = 0, Cy = 0, R = 0, E1 = 0, E2 = 0;

    double Q2(double Dx, double Dy) const {
        return ((1 + E1) * Dx * Dx + 2 * E2 * Dx * Dy + (1 - E1) * Dy * Dy) / (R * R);
    }
    // Distance from the centre to the ellipse along the unit direction (Ux, Uy).
    double RadiusAlong(double Ux, double Uy) const { return 1 / std::sqrt(Q2(Ux, Uy)); }
    double Eccentricity() const { return std::hypot(E1, E2); }
    double SemiMajor() const { return R / std::sqrt(1 - Eccentricity()); }
    double SemiMinor() const { return R / std::sqrt(1 + Eccentricity()); }
    bool Sane() const {
        return R > 0 && std::isfinite(Cx) && std::isfinite(Cy) && Eccentricity() < 0.8;
    }
};

struct TProbe {
    bool Found = false;
    double S = 0;      // place along the line
    double Slope = 0;  // fall of brightness per pixel there
};

// The steepest fall of brightness along Origin + s Dir for s in [S0, S1],
// to a fraction of the sampling step. Every sample must lie on the picture.
TProbe SteepestFall(const TLuma& Luma, TPointD Origin, TPointD Dir, double S0, double S1) {
    TProbe Probe;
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

// ---------------------------------------------------------------------------
// The stroke: the disc's side, its contrast, and a first circle.

struct TStart {
    bool Ok = false;
    bool DarkDisc = false;
    double Inside = 0, Outside = 0;  // brightness after turning a dark disc over
    TEllipse Circle;
};

TStart StartFromStroke(TLuma& Luma, TPointD A, TPointD B) {
    TStart Start;
    const double Len = std::hypot(B.X - A.X, B.Y - A.Y);
    if (!(Len >= MinStrokePx) || !std::isfinite(Len)) return Start;
    const TPointD U{(B.X - A.X) / Len, (B.Y - A.Y) / Len};
    const TPointD MinusU{-U.X, -U.Y};
    const double Reach = EndReachPx + EndReachPerPx * Len;

    bool AnyIn = false, AnyA = false, AnyB = false;
    const double In = MedianAlong(Luma, A, U, 0.25 * Len, 0.75 * Len, AnyIn);
    const double OutA = MedianAlong(Luma, A, MinusU, Reach + 2, 2 * Reach + 6, AnyA);
    const double OutB = MedianAlong(Luma, B, U, Reach + 2, 2 * Reach + 6, AnyB);
    if (!AnyIn || (!AnyA && !AnyB)) return Start;
    double Out = AnyA && AnyB ? 0.5 * (OutA + OutB) : (AnyA ? OutA : OutB);
    if (std::fabs(In - Out) < MinContrast) return Start;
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

// ---------------------------------------------------------------------------
// Edge rays and the robust ellipse through their points.

struct TRayEdge {
    bool Valid = false;
    bool Inlier = false;
    double X = 0, Y = 0;
    double Slope = 0;
    double Width = 0;
    bool Wide = false;
};

// The direction (radians) towards the terminator when the wide edges gather
// on one side of the disc, as on a gibbous planet; NaN when they do not.
double TerminatorDirection(const std::vector<TRayEdge>& Edges) {
    const size_t Rays = Edges.size();
    double Sx = 0, Sy = 0;
    size_t Wide = 0;
    for (size_t I = 0; I < Rays; ++I) {
        if (!Edges[I].Wide) continue;
        const double Theta = 2 * Pi * static_cast<double>(I) / static_cast<double>(Rays);
        Sx += std::cos(Theta);
        Sy += std::sin(Theta);
        ++Wide;
    }
    if (static_cast<double>(Wide) < TerminatorMinShare * static_cast<double>(Rays))
        return std::nan("");
    if (std::hypot(Sx, Sy) < TerminatorClustering * static_cast<double>(Wide)) return std::nan("");
    return std::atan2(Sy, Sx);
}

// Keeps only the bright limb of a gibbous disc: the half towards the sun,
// short of the cusps, where the terminator meets the limb.
void KeepBrightLimb(std::vector<TRayEdge>& Edges, double Terminator) {
    const size_t Rays = Edges.size();
    for (size_t I = 0; I < Rays; ++I) {
        const double Theta = 2 * Pi * static_cast<double>(I) / static_cast<double>(Rays);
        const double FromSun = std::fabs(std::remainder(Theta - Terminator - Pi, 2 * Pi));
        if (FromSun > BrightLimbHalfArc) Edges[I].Valid = false;
    }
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
    // Faint edges are not the limb, nor are wide ones: the terminator of a
    // gibbous disc fades over more pixels than the seeing blurs the limb.
    // The narrower edges set the measure, as the terminator may take up to
    // half of the rays.
    std::vector<double> Slopes, Widths;
    for (const TRayEdge& Edge : Edges)
        if (Edge.Valid) {
            Slopes.push_back(Edge.Slope);
            Widths.push_back(Edge.Width);
        }
    const double Typical = Median(Slopes);
    const double Narrow = Quantile(Widths, 0.25);
    for (TRayEdge& Edge : Edges) {
        if (!Edge.Valid) continue;
        Edge.Wide = Edge.Width > WideEdgeRatio * Narrow;
        if (Edge.Wide || Edge.Slope < FaintEdgeRatio * Typical) Edge.Valid = false;
    }
    return Edges;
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
bool FitEllipseToEdges(std::vector<TRayEdge>& Edges, TEllipse& E, bool AllowShape) {
    std::vector<const TRayEdge*> Points;
    for (const TRayEdge& Edge : Edges)
        if (Edge.Valid) Points.push_back(&Edge);
    if (Points.size() < 8) return false;
    const int N = AllowShape ? 5 : 3;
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
                const double H = K < 3 ? 1e-4 : 1e-6;
                double* Field[5] = {&F.Cx, &F.Cy, &F.R, &F.E1, &F.E2};
                *Field[K] += H;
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
        for (int K = 0; K < N; ++K) *Field[K] -= Delta[static_cast<size_t>(K)];
        if (!E.Sane()) return false;
    }
    size_t Kept = 0;
    const double Limit = std::max(3.5 * Scale, 0.5);
    for (TRayEdge& Edge : Edges) {
        Edge.Inlier = Edge.Valid && std::fabs(RayMisfit(E, Edge.X, Edge.Y)) <= Limit;
        if (Edge.Inlier) ++Kept;
    }
    return static_cast<double>(Kept) >= MinInlierShare * static_cast<double>(Edges.size());
}

// ---------------------------------------------------------------------------
// The pixel fit.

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
        if (!E.Sane() || E.R < MinRadiusPx / 2 || !(Sigma > 0.15) || Sigma > 0.3 * E.R + 5)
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

double InflatedSigma(double Formal) {
    return std::sqrt(Square(SigmaInflation * Formal) + Square(SigmaFloorPx));
}

}  // namespace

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

// ---------------------------------------------------------------------------
// Snapping one end.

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

TDiscFit FitDisc(const TBitmap24& Picture, TPointD A, TPointD B, const TDiscPrior& Prior) {
    (void)Prior;  // the shape prior is not used yet
    return FitDisc(Picture, A, B);
}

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
    // The ends may not come closer than this to each other.
    const double Reach = std::min(EndReachPx + EndReachPerPx * Len, Len / 3);
    Ends[0] = SnapEnd(Luma, A, TPointD{-U.X, -U.Y}, Reach, Len / 2);
    Ends[1] = SnapEnd(Luma, B, U, Reach, Len / 2);
    return Ends;
}

std::array<TPointD, 2> SnapToLimb(const TBitmap24& Picture, TPointD A, TPointD B) {
    const std::array<TSnappedEnd, 2> Ends = SnapEndsToLimb(Picture, A, B);
    return {Ends[0].Point, Ends[1].Point};
}

}  // namespace trosk
