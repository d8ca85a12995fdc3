// The parts of the limb fit on their own: the least-squares solver and why
// it stopped, the edge profile, the circle that most rays agree with,
// Saturn's globe inside its rings.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "measure/LimbEllipse.h"
#include "measure/LimbProfile.h"
#include "measure/LimbSolver.h"

namespace trosk::limb {
namespace {

// A circle through noisy points, as distances to it (the classic example of
// a nonlinear least-squares fit): converges to the circle, says so, and
// gives an uncertainty that covers the error.
TEST(LimbSolver, FitsACircleAndSaysWhyItStopped) {
    std::mt19937 R(5);
    std::normal_distribution<double> Noise(0.0, 0.05);
    std::vector<TPointD> Points;
    for (int I = 0; I < 60; ++I) {
        const double T = 2 * Pi * I / 60;
        Points.push_back({3 + 10 * std::cos(T) + Noise(R), -2 + 10 * std::sin(T) + Noise(R)});
    }
    const TResiduals Distances = [&](const std::vector<double>& P, std::vector<double>& Out) {
        if (!(P[2] > 0)) return false;
        Out.clear();
        for (const TPointD& Q : Points) Out.push_back(std::hypot(Q.X - P[0], Q.Y - P[1]) - P[2]);
        return true;
    };
    const TLmResult Fit = LevenbergMarquardt({0, 0, 5}, {1e-6, 1e-6, 1e-6}, 0, Distances, 50);
    ASSERT_TRUE(Fit.Ok) << Fit.Summary.Brief();
    EXPECT_TRUE(Fit.Summary.Converged()) << Fit.Summary.Brief();
    EXPECT_LT(Fit.Summary.FinalCost, Fit.Summary.InitialCost);
    const double Truth[3] = {3, -2, 10};
    for (size_t K = 0; K < 3; ++K) {
        const double Sigma = std::sqrt(Fit.Covariance[K * 3 + K]);
        EXPECT_GT(Sigma, 0);
        EXPECT_LE(std::fabs(Fit.Params[K] - Truth[K]), 4 * Sigma) << K;
    }

    // Out of iterations: reported, not called converged.
    const TLmResult Short = LevenbergMarquardt({0, 0, 5}, {1e-6, 1e-6, 1e-6}, 0, Distances, 1);
    EXPECT_EQ(Short.Summary.Stop, TLmStop::MaxIterations);
    EXPECT_FALSE(Short.Summary.Converged());
    // A start the residuals refuse.
    const TLmResult Refused = LevenbergMarquardt({0, 0, -1}, {1e-6, 1e-6, 1e-6}, 0, Distances, 50);
    EXPECT_FALSE(Refused.Ok);
    EXPECT_EQ(Refused.Summary.Stop, TLmStop::NotStarted);
    // Fewer residuals than parameters: no covariance.
    Points.resize(2);
    const TLmResult Few = LevenbergMarquardt({0, 0, 5}, {1e-6, 1e-6, 1e-6}, 0, Distances, 50);
    EXPECT_FALSE(Few.Ok);
}

// A blurred disc's edge: full inside, the sky outside, half-way at the limb
// of a large disc, and the limb-darkening term zero at the limb's outside.
TEST(LimbProfile, BlurredEdgeHasItsLevelsAndMiddle) {
    const TEdgeProfile Profile(1.5, 500, 20);
    double G0, G1;
    Profile.At(-10, G0, G1);
    EXPECT_NEAR(G0, 1, 1e-3);
    EXPECT_GT(G1, 0);
    Profile.At(10, G0, G1);
    EXPECT_NEAR(G0, 0, 1e-3);
    EXPECT_NEAR(G1, 0, 1e-3);
    Profile.At(0, G0, G1);
    EXPECT_NEAR(G0, 0.5, 0.01);
}

// Half a circle of limb, a terminator's arc inside it, and scattered edges
// (a moon, craters): the circle found is the limb's.
TEST(LimbEllipse, RansacFindsTheLimbAmongOtherEdges) {
    const int Rays = 180;
    std::vector<std::vector<TEdgeCandidate>> Candidates(Rays);
    std::mt19937 R(9);
    std::uniform_real_distribution<double> Uni(0.0, 1.0);
    const double Cx = 200, Cy = 150, Radius = 100;
    for (int I = 0; I < Rays; ++I) {
        const double T = 2 * Pi * I / Rays;
        const double C = std::cos(T), S = std::sin(T);
        // The lit half: the limb; the other: a terminator at 0.6 of the radius.
        const double Rho = C < 0 ? Radius : Radius * std::sqrt(Square(0.6 * C) + S * S);
        Candidates[static_cast<size_t>(I)].push_back({Cx + Rho * C, Cy + Rho * S, Rho, 100, 2});
        if (I % 3 == 0) {
            const double Inner = Radius * (0.3 + 0.6 * Uni(R));
            Candidates[static_cast<size_t>(I)].push_back(
                {Cx + Inner * C, Cy + Inner * S, Inner, 60, 2});
        }
    }
    TEllipse Circle;
    std::vector<bool> Inlier;
    ASSERT_TRUE(RansacCircle(Candidates, 50, 150, {Cx + 20, Cy}, 60, 0, Circle, Inlier));
    EXPECT_NEAR(Circle.Cx, Cx, 0.5);
    EXPECT_NEAR(Circle.Cy, Cy, 0.5);
    EXPECT_NEAR(Circle.R, Radius, 0.5);
}

// Saturn's globe inside a ring opened to sin B = 0.3, its major axis at 30°:
// the globe lies along the ring, flattened as Saturn is seen at that
// opening (or as the ephemeris says), and its limb meets the sky towards
// the ring's ends but not where the ring crosses the limb.
TEST(LimbEllipse, GlobeInRingsAndTheRaysClearOfThem) {
    const double Phi = 30 * Pi / 180, A = 45, B = 0.3 * A;
    const double Ecc = (A * A - B * B) / (A * A + B * B);
    const TEllipse Ring{50, 40, A * std::sqrt(1 - Ecc), -Ecc * std::cos(2 * Phi),
                        -Ecc * std::sin(2 * Phi)};
    ASSERT_NEAR(Ring.SemiMajor(), A, 1e-9);
    ASSERT_NEAR(Ring.SemiMinor(), B, 1e-9);

    const TEllipse Globe = GlobeInRings(Ring, 20, 0);
    const double Seen = std::sqrt(Square(1 - 0.09796) * (1 - 0.09) + 0.09);
    EXPECT_NEAR(Globe.SemiMinor() / Globe.SemiMajor(), Seen, 1e-9);
    EXPECT_NEAR(Globe.RadiusAlong(std::cos(Phi), std::sin(Phi)), Globe.SemiMajor(), 1e-9);
    EXPECT_EQ(Globe.Cx, Ring.Cx);
    EXPECT_EQ(Globe.Cy, Ring.Cy);
    const TEllipse Told = GlobeInRings(Ring, 20, 0.95);
    EXPECT_NEAR(Told.SemiMinor() / Told.SemiMajor(), 0.95, 1e-9);

    const int Rays = 360;
    std::vector<double> In, Out;
    const std::vector<bool> Clear = RingClear(Globe, Ring, Rays, In, Out);
    for (int End : {30, 210}) {
        SCOPED_TRACE(End);
        EXPECT_TRUE(Clear[static_cast<size_t>(End)]);
        // Out to just short of the ring's inner edge.
        EXPECT_NEAR(Out[static_cast<size_t>(End)], 0.62 * A - Globe.SemiMajor() - 1, 1e-6);
    }
    // Towards the poles the ring crosses the globe well inside its limb:
    // clear, with the pixels kept outside the ring.
    for (int Pole : {120, 300}) {
        SCOPED_TRACE(Pole);
        EXPECT_TRUE(Clear[static_cast<size_t>(Pole)]);
        EXPECT_NEAR(In[static_cast<size_t>(Pole)], B - Globe.SemiMinor() + 1, 1e-6);
    }
    // Half-way, the ring's band lies across the limb.
    for (int Between : {75, 255}) {
        SCOPED_TRACE(Between);
        EXPECT_FALSE(Clear[static_cast<size_t>(Between)]);
    }
}

}  // namespace
}  // namespace trosk::limb
