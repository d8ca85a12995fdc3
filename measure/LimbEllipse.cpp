#include "measure/LimbEllipse.h"

#include "measure/LimbCommon.h"
#include "measure/LimbSolver.h"

namespace trosk::limb {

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

}  // namespace trosk::limb
