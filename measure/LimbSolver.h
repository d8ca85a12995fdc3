// Small dense least squares for the limb fit: a Cholesky solve, the linear
// fit of the edge model's brightness terms, and Levenberg-Marquardt over a
// few nonlinear parameters with a summary of why it stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trosk::limb {

// Solves M x = B for a symmetric positive matrix (N x N, row-major) by
// Cholesky; false when it is not positive definite. X holds B on entry.
bool SolveSymmetric(std::vector<double> M, std::vector<double>& X, int N);

// Inverse of a symmetric positive matrix, column by column.
bool InvertSymmetric(const std::vector<double>& M, std::vector<double>& Inverse, int N);

// Least squares of B + A0 G0 + A1 G1 from accumulated sums. A term the data
// cannot tell apart from the others is held at zero by a tiny ridge.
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
    void Solve(double Out[3]) const;
};

// Least squares of a sum of N given basis terms from accumulated sums, with
// the same tiny ridge.
template <int N>
struct TLinearN {
    double S[N][N] = {};
    double R[N] = {};
    int64_t Count = 0;
    void Add(const double* Basis, double V) {
        for (int I = 0; I < N; ++I) {
            for (int J = 0; J <= I; ++J) S[I][J] += Basis[I] * Basis[J];
            R[I] += Basis[I] * V;
        }
        ++Count;
    }
    void Solve(double* Out) const {
        std::vector<double> M(N * N);
        double Trace = 0;
        for (int I = 0; I < N; ++I) Trace += S[I][I];
        for (int I = 0; I < N; ++I)
            for (int J = 0; J <= I; ++J)
                M[static_cast<size_t>(I * N + J)] = M[static_cast<size_t>(J * N + I)] = S[I][J];
        for (int I = 0; I < N; ++I) M[static_cast<size_t>(I * N + I)] += 1e-9 * Trace + 1e-12;
        std::vector<double> X(R, R + N);
        if (!SolveSymmetric(M, X, N)) {
            X.assign(N, 0.0);
            X[0] = Count ? R[0] / static_cast<double>(Count) : 0.0;
        }
        for (int I = 0; I < N; ++I) Out[I] = X[static_cast<size_t>(I)];
    }
};

// Why Levenberg-Marquardt stopped.
enum class TLmStop {
    NotStarted,       // the start was not allowed or gave no residuals
    SmallStep,        // every parameter moved less than its step: converged
    FlatCost,         // the cost no longer fell: converged
    MaxIterations,    // ran out of iterations: the result may not be the minimum
    NoDescent,        // no step lowered the cost even with a large damping
    JacobianFailed,   // a parameter could not be varied (the residuals refused)
    TooFewResiduals,  // not more residuals than parameters: no covariance
    Singular,         // the normal matrix is singular: no covariance
};

struct TLmSummary {
    TLmStop Stop = TLmStop::NotStarted;
    int Iterations = 0;
    double InitialCost = 0, FinalCost = 0;
    bool Converged() const { return Stop == TLmStop::SmallStep || Stop == TLmStop::FlatCost; }
    std::string Brief() const;  // one line, for logs and test output
};

struct TLmResult {
    bool Ok = false;  // parameters and covariance are usable
    std::vector<double> Params;
    std::vector<double> Covariance;  // of the parameters, scaled by the residual variance
    double Rss = 0;
    size_t Count = 0;
    TLmSummary Summary;
};

// Residuals(P, R) fills R and returns false where P is not allowed. Steps
// are the numeric derivative's steps and the convergence threshold per
// parameter; Linear counts parameters solved inside Residuals (for the
// degrees of freedom).
using TResiduals = std::function<bool(const std::vector<double>&, std::vector<double>&)>;
TLmResult LevenbergMarquardt(std::vector<double> P, const std::vector<double>& Steps, int Linear,
                             const TResiduals& Residuals, int MaxIterations);

}  // namespace trosk::limb
