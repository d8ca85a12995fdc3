/*
 * Everything here rests on one in-place Cholesky solve: the three-term linear fit, the matrix
 * inverse and each damped step of the minimiser call it and handle its false return. The minimiser
 * holds a current point with its residuals and normal equations, and replaces them together when a
 * trial step does not raise the cost. The undamped normal matrix of the last accepted point,
 * inverted and scaled by the residual variance, becomes the covariance.
 */
#include "measure/LimbSolver.h"

#include <algorithm>
#include <cmath>

#include "measure/LimbCommon.h"

namespace trosk::limb {


// Solves M x = B for a symmetric positive matrix (N x N, row-major) by
// Cholesky; false when it is not positive definite.
bool SolveSymmetric(std::vector<double> M, std::vector<double>& X, int N) {
    // Factorises the working copy in place into a lower triangle L with L L' = M; entries above
    // the diagonal are not read. Rows (4, 2) and (2, 3) give 2, then 1, then the root of 3 - 1 =
    // 2.
    for (int J = 0; J < N; ++J) {
        double D = M[static_cast<size_t>(J * N + J)];
        for (int K = 0; K < J; ++K) D -= Square(M[static_cast<size_t>(J * N + K)]);
        // Negated so that a NaN pivot fails too. X is still untouched here.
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
    // Back substitution with the transposed factor, hence the swapped indices. With B = (8, 7) in
    // the example above, X ends as (1.25, 1.5).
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
    // Each column solves for one unit vector and factorises M afresh. The matrix is the same each
    // time, so a singular one fails at the first column and leaves Inverse all zero.
    for (int C = 0; C < N; ++C) {
        std::vector<double> Col(static_cast<size_t>(N), 0.0);
        Col[static_cast<size_t>(C)] = 1;
        if (!SolveSymmetric(M, Col, N)) return false;
        for (int R = 0; R < N; ++R)
            Inverse[static_cast<size_t>(R * N + C)] = Col[static_cast<size_t>(R)];
    }
    return true;
}

void TLinear3::Solve(double Out[3]) const {
    std::vector<double> M(9);
    for (int I = 0; I < 3; ++I)
        for (int J = 0; J < 3; ++J) M[static_cast<size_t>(I * 3 + J)] = S[I][J];
    // Scaled by the trace, so the ridge has the same relative weight at any brightness scale. The
    // constant keeps the diagonal positive when nothing was added; the solution is then zero.
    const double Ridge = 1e-9 * (S[0][0] + S[1][1] + S[2][2]) + 1e-12;
    for (int I = 0; I < 3; ++I) M[static_cast<size_t>(I * 4)] += Ridge;
    std::vector<double> X = {R[0], R[1], R[2]};
    // The first basis term is 1, so R[0] is the sum of the values and the fallback is their plain
    // mean.
    if (!SolveSymmetric(M, X, 3)) X = {Count ? R[0] / static_cast<double>(Count) : 0.0, 0.0, 0.0};
    Out[0] = X[0];
    Out[1] = X[1];
    Out[2] = X[2];
}

std::string TLmSummary::Brief() const {
    // Indexed by the value of TLmStop: the order here must follow the enum's declaration.
    static const char* const Names[] = {"not started",  "small step",  "flat cost",
                                        "max iterations", "no descent", "jacobian failed",
                                        "too few residuals", "singular"};
    return std::string(Names[static_cast<int>(Stop)]) + ", " + std::to_string(Iterations) +
           " iterations, cost " + std::to_string(InitialCost) + " -> " + std::to_string(FinalCost);
}

namespace {

double SumOfSquares(const std::vector<double>& R) {
    double S = 0;
    for (double V : R) S += V * V;
    return S;
}

// Numeric Jacobian (forward differences, backward where forward is not
// allowed) and the normal equations J'J, J'r.
bool NormalEquations(const std::vector<double>& Base, const std::vector<double>& RBase,
                     const std::vector<double>& Steps, const TResiduals& Residuals,
                     std::vector<std::vector<double>>& J, std::vector<double>& JtJ,
                     std::vector<double>& Jtr) {
    const int N = static_cast<int>(Base.size());
    for (int K = 0; K < N; ++K) {
        const size_t Uk = static_cast<size_t>(K);
        std::vector<double> Q = Base;
        Q[Uk] += Steps[Uk];
        std::vector<double> R1;
        // A changed residual count is treated as a refusal, because the differences pair entries
        // by index.
        if (!Residuals(Q, R1) || R1.size() != RBase.size()) {
            Q[Uk] = Base[Uk] - Steps[Uk];
            if (!Residuals(Q, R1) || R1.size() != RBase.size()) return false;
            // Mirrors the backward value about the base so that the forward formula below serves
            // both. Base 5, backward 4, step 0.5: the mirrored 6 gives (6 - 5) / 0.5 = 2.
            for (size_t I = 0; I < R1.size(); ++I) R1[I] = 2 * RBase[I] - R1[I];
        }
        std::vector<double>& Col = J[Uk];
        Col.resize(RBase.size());
        for (size_t I = 0; I < R1.size(); ++I) Col[I] = (R1[I] - RBase[I]) / Steps[Uk];
    }
    for (int A = 0; A < N; ++A) {
        const std::vector<double>& CA = J[static_cast<size_t>(A)];
        double S = 0;
        for (size_t I = 0; I < RBase.size(); ++I) S += CA[I] * RBase[I];
        Jtr[static_cast<size_t>(A)] = S;
        for (int B = 0; B <= A; ++B) {
            const std::vector<double>& CB = J[static_cast<size_t>(B)];
            double T = 0;
            for (size_t I = 0; I < RBase.size(); ++I) T += CA[I] * CB[I];
            JtJ[static_cast<size_t>(A * N + B)] = T;
            JtJ[static_cast<size_t>(B * N + A)] = T;
        }
    }
    return true;
}

}  // namespace

// Params stays empty when the start is refused or a Jacobian fails; Summary.Stop tells the cases
// apart.
TLmResult LevenbergMarquardt(std::vector<double> P, const std::vector<double>& Steps, int Linear,
                             const TResiduals& Residuals, int MaxIterations) {
    const int N = static_cast<int>(P.size());
    TLmResult Result;
    TLmSummary& Sum = Result.Summary;
    std::vector<double> R0;
    if (!Residuals(P, R0) || R0.empty()) return Result;
    double Cost = SumOfSquares(R0);
    Sum.InitialCost = Sum.FinalCost = Cost;
    double Lambda = 1e-3;
    std::vector<std::vector<double>> J(static_cast<size_t>(N));
    std::vector<double> JtJ(static_cast<size_t>(N * N));
    std::vector<double> Jtr(static_cast<size_t>(N));
    if (!NormalEquations(P, R0, Steps, Residuals, J, JtJ, Jtr)) {
        Sum.Stop = TLmStop::JacobianFailed;
        return Result;
    }
    Sum.Stop = TLmStop::MaxIterations;
    for (int Iter = 0; Iter < MaxIterations; ++Iter) {
        Sum.Iterations = Iter + 1;
        std::vector<double> M = JtJ;
        // Damps the copy alone: JtJ must stay undamped for the next try and for the covariance.
        for (int K = 0; K < N; ++K) M[static_cast<size_t>(K * N + K)] *= 1 + Lambda;
        std::vector<double> Delta(static_cast<size_t>(N));
        for (int K = 0; K < N; ++K) Delta[static_cast<size_t>(K)] = -Jtr[static_cast<size_t>(K)];
        if (!SolveSymmetric(M, Delta, N)) {
            Lambda *= 10;
            if (Lambda > 1e8) {
                Sum.Stop = TLmStop::NoDescent;
                break;
            }
            continue;
        }
        std::vector<double> Trial = P;
        for (int K = 0; K < N; ++K) Trial[static_cast<size_t>(K)] += Delta[static_cast<size_t>(K)];
        std::vector<double> R1;
        // An equal cost is accepted and can end the search as flat; a NaN cost fails the
        // comparison and is rejected.
        if (Residuals(Trial, R1) && R1.size() == R0.size() && SumOfSquares(R1) <= Cost) {
            const double NewCost = SumOfSquares(R1);
            bool Small = true;
            for (int K = 0; K < N; ++K)
                if (std::fabs(Delta[static_cast<size_t>(K)]) > Steps[static_cast<size_t>(K)])
                    Small = false;
            const bool Flat = Cost - NewCost < 1e-10 * Cost;
            P = Trial;
            R0 = R1;
            Cost = NewCost;
            Lambda = std::max(Lambda / 3, 1e-7);
            // Refreshed before the convergence test, so that JtJ belongs to the final P when the
            // covariance is made from it.
            if (!NormalEquations(P, R0, Steps, Residuals, J, JtJ, Jtr)) {
                Sum.Stop = TLmStop::JacobianFailed;
                Sum.FinalCost = Cost;
                return Result;
            }
            if (Small || Flat) {
                Sum.Stop = Small ? TLmStop::SmallStep : TLmStop::FlatCost;
                break;
            }
        } else {
            // From the starting 1e-3, the 19th rejected step in a row passes 1e8 and ends the
            // search.
            Lambda *= 4;
            if (Lambda > 1e8) {
                Sum.Stop = TLmStop::NoDescent;
                break;
            }
        }
    }
    Sum.FinalCost = Cost;
    Result.Params = P;
    Result.Rss = Cost;
    Result.Count = R0.size();
    // For example 200 residuals, 5 parameters and 3 linear terms leave 192.
    const double Dof = static_cast<double>(R0.size()) - N - Linear;
    if (Dof <= 0) {
        Sum.Stop = TLmStop::TooFewResiduals;
        return Result;
    }
    if (!InvertSymmetric(JtJ, Result.Covariance, N)) {
        Sum.Stop = TLmStop::Singular;
        return Result;
    }
    const double Variance = Cost / Dof;
    for (double& C : Result.Covariance) C *= Variance;
    // Tells that a covariance exists, not that the search converged: it is also set after
    // MaxIterations and NoDescent.
    Result.Ok = true;
    return Result;
}

}  // namespace trosk::limb
