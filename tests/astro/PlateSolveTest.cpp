// Plate solving of synthetic star fields drawn from the solver's own
// catalogue stars at known scales, rotations and centres, with blur, noise
// and hot pixels; unsolvable fields refused with a reason; cancelling.
#include "astro/PlateSolve.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <unistd.h>
#include <string>
#include <thread>

#include "StarField.h"
#include "astro/PlateFit.h"
#include "picture/PictureFile.h"

namespace trosk {
namespace {

namespace fs = std::filesystem;

// Every solve runs with TMPDIR pointing here, so that the tests can see that
// the solver's private folder is gone afterwards.
class TPlateSolveTest : public ::testing::Test {
protected:
    void SetUp() override {
        FTmp = fs::temp_directory_path() / ("trosk-platesolve-test-" + std::to_string(getpid()));
        fs::create_directories(FTmp);
        FOldTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
        setenv("TMPDIR", FTmp.c_str(), 1);
    }
    void TearDown() override {
        EXPECT_TRUE(fs::is_empty(FTmp)) << "the solver's temporary folder was left behind";
        if (FOldTmp.empty())
            unsetenv("TMPDIR");
        else
            setenv("TMPDIR", FOldTmp.c_str(), 1);
        fs::remove_all(FTmp);
    }
    fs::path FTmp;
    std::string FOldTmp;
};

struct TSolvable {
    const char* Name;
    const char* Stars;
    TFieldLayout Layout;
    TFieldLook Look;
    double Hint;  // 0 = none
};

void PrintTo(const TSolvable& Case, std::ostream* Out) { *Out << Case.Name; }

class TSolvableTest : public TPlateSolveTest, public ::testing::WithParamInterface<TSolvable> {};

// Each field is drawn from the stars of the index file that covers it; the
// solver tries all installed ones.
const TSolvable SolvableCases[] = {
    {"Cygnus_0_5asPx_north_up", "cygnus_07", {300.0, 40.0, 0.5, 0, false, 4000, 3000},
     {1.6, 3, 20, 300, -1, 11}, 0.5},
    {"Orion_2asPx_rotated_30", "orion_08", {83.8, -5.4, 2.0, 30, false, 1800, 1200},
     {1.3, 4, 30, 100, -1, 12}, 2.1},
    {"Sagittarius_8asPx_mirrored_200", "sagittarius_10", {270.0, -25.0, 8.0, 200, true, 1500, 1000},
     {1.2, 3, 25, 100, -1, 13}, 7.0},
    {"Andromeda_20asPx_rotated_300", "andromeda_12", {10.0, 41.0, 20.0, 300, false, 1200, 900},
     {1.0, 2, 20, 50, -1, 14}, 20.0},
};

TEST_P(TSolvableTest, ScaleCentreAndRotation) {
    const TSolvable& Case = GetParam();
    TBitmap24 Picture;
    RenderStarField(Picture, ReadStarField(Case.Stars), Case.Layout, Case.Look);
    const TPlateSolution S = SolveField(Picture, Case.Hint);
    ASSERT_TRUE(S.Solved) << S.Message;
    EXPECT_TRUE(S.Message.empty());

    const double True = Case.Layout.ArcsecPerPixel;
    EXPECT_NEAR(S.ArcsecPerPixel, True, 5e-4 * True);
    EXPECT_GT(S.ArcsecPerPixelSigma, 0);
    // The sigma is an honest one: the error lies within a few of it.
    EXPECT_LT(std::fabs(S.ArcsecPerPixel - True), 4 * S.ArcsecPerPixelSigma + 1e-6 * True);

    // The centre: where the solved centre falls in the picture.
    double X = 0, Y = 0;
    ASSERT_TRUE(SkyToPicture(Case.Layout, S.CentreRaDeg, S.CentreDecDeg, X, Y));
    EXPECT_NEAR(X, (Case.Layout.Width - 1) / 2.0, 2.0);
    EXPECT_NEAR(Y, (Case.Layout.Height - 1) / 2.0, 2.0);

    const double Turn = std::remainder(S.RotationDeg - Case.Layout.RotationDeg, 360.0);
    EXPECT_NEAR(Turn, 0, 0.05);
    EXPECT_GE(S.MatchedStars, 8);
}

INSTANTIATE_TEST_SUITE_P(Fields, TSolvableTest, ::testing::ValuesIn(SolvableCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct TUnsolvable {
    const char* Name;
    const char* Stars;
    TFieldLayout Layout;
    TFieldLook Look;
    double Hint;
    const char* Says;  // a part of the German message
};

void PrintTo(const TUnsolvable& Case, std::ostream* Out) { *Out << Case.Name; }

class TUnsolvableTest : public TPlateSolveTest, public ::testing::WithParamInterface<TUnsolvable> {};

const TUnsolvable UnsolvableCases[] = {
    // 6.7′ × 5′ at 0.5″/px: no index quad fits in it; refused before solving.
    {"Field_smaller_than_the_index", "cygnus_07", {300.0, 40.0, 0.5, 0, false, 800, 600},
     {1.5, 3, 20, 0, -1, 21}, 0.5, "zu klein"},
    {"Too_few_stars", "orion_08", {83.8, -5.4, 2.0, 0, false, 1800, 1200}, {1.3, 3, 30, 0, 4, 22},
     2.0, "nur 4 Sterne"},
    {"Pure_noise", "orion_08", {83.8, -5.4, 2.0, 0, false, 1800, 1200}, {1.3, 6, 40, 0, 0, 23},
     2.0, "keine Sterne"},
};

TEST_P(TUnsolvableTest, RefusedWithItsReason) {
    const TUnsolvable& Case = GetParam();
    TBitmap24 Picture;
    RenderStarField(Picture, ReadStarField(Case.Stars), Case.Layout, Case.Look);
    const TPlateSolution S = SolveField(Picture, Case.Hint);
    EXPECT_FALSE(S.Solved);
    EXPECT_NE(S.Message.find(Case.Says), std::string::npos) << S.Message;
    EXPECT_NE(S.Message.find("Abhilfe"), std::string::npos) << S.Message;
}

INSTANTIATE_TEST_SUITE_P(Fields, TUnsolvableTest, ::testing::ValuesIn(UnsolvableCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TPlateSolveTest, CancelStopsTheSolverSoon) {
    // Without a hint a field with a hundred hot pixels and a few faint stars
    // keeps the solver busy for long: cancel it after a moment.
    TBitmap24 Picture;
    TFieldLook Look{1.3, 3, 30, 400, 12, 31};
    RenderStarField(Picture, ReadStarField("orion_08"), {83.8, -5.4, 2.0, 0, false, 1800, 1200}, Look);
    std::atomic<bool> Cancel{false};
    std::thread Canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        Cancel.store(true);
    });
    const auto Start = std::chrono::steady_clock::now();
    const TPlateSolution S = SolveField(Picture, 0, &Cancel);
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Canceller.join();
    EXPECT_FALSE(S.Solved);
    EXPECT_EQ(S.Message, "Abgebrochen");
    EXPECT_LT(Seconds, 10.0);
}

TEST_F(TPlateSolveTest, EmptyPictureRefused) {
    const TPlateSolution S = SolveField(TBitmap24(), 1.0);
    EXPECT_FALSE(S.Solved);
    EXPECT_FALSE(S.Message.empty());
}

// Real plates against the solutions their survey pipelines put into their
// headers (tests/data/starfield/README.md).
struct TRealField {
    const char* Stem;
    double Hint;
};

void PrintTo(const TRealField& Case, std::ostream* Out) { *Out << Case.Stem; }

class TRealFieldTest : public TPlateSolveTest, public ::testing::WithParamInterface<TRealField> {};

TEST_P(TRealFieldTest, MatchesItsPipelineSolution) {
    const std::string Stem = std::string(TROSK_TEST_DATA) + "/starfield/" + GetParam().Stem;
    std::ifstream In(Stem + "_solution.csv");
    std::string Header, Values;
    ASSERT_TRUE(std::getline(In, Header) && std::getline(In, Values));
    std::replace(Values.begin(), Values.end(), ',', ' ');
    std::istringstream Fields(Values);
    double Scale = 0, Ra = 0, Dec = 0;
    ASSERT_TRUE(Fields >> Scale >> Ra >> Dec);

    TBitmap24 Picture;
    LoadLayer(Picture, Stem + ".png");
    const TPlateSolution S = SolveField(Picture, GetParam().Hint);
    ASSERT_TRUE(S.Solved) << S.Message;
    EXPECT_NEAR(S.ArcsecPerPixel, Scale, 1e-3 * Scale);
    EXPECT_LT(S.ArcsecPerPixelSigma, 1e-3 * Scale);
    double Xi = 0, Eta = 0;
    ASSERT_TRUE(ProjectTan(S.CentreRaDeg, S.CentreDecDeg, Ra, Dec, Xi, Eta));
    EXPECT_LT(std::hypot(Xi, Eta) / Scale, 2.0) << "centre off by " << std::hypot(Xi, Eta) << "″";
    // Shown north up, east left.
    EXPECT_NEAR(std::remainder(S.RotationDeg, 360.0), 0, 1.0);
    EXPECT_GE(S.MatchedStars, 10);
    std::printf("%s: %.5f ± %.5f″/px (pipeline %.5f), %d stars\n", GetParam().Stem,
                S.ArcsecPerPixel, S.ArcsecPerPixelSigma, Scale, S.MatchedStars);
}

const TRealField RealFields[] = {{"gc_2mass_j", 5.2}};

INSTANTIATE_TEST_SUITE_P(Plates, TRealFieldTest, ::testing::ValuesIn(RealFields),
                         [](const auto& Info) { return std::string(Info.param.Stem); });

// The fit alone: stars placed exactly by a known affine plate with a small
// barrel distortion and jitter.
TEST(PlateFitTest, CentreScaleWithDistortionAndSigma) {
    TFieldLayout Layout{120.0, 60.0, 3.0, 75, false, 3000, 2000};
    std::mt19937 Random(5);
    std::normal_distribution<double> Jitter(0, 0.05);
    std::vector<TMatchedStar> Stars;
    for (int32_t I = 0; I < 200; ++I) {
        const double Ra = 120.0 + (static_cast<int32_t>(Random() % 2000) - 1000) / 1000.0 * 1.6;
        const double Dec = 60.0 + (static_cast<int32_t>(Random() % 2000) - 1000) / 1000.0 * 0.8;
        double X = 0, Y = 0;
        ASSERT_TRUE(SkyToPicture(Layout, Ra, Dec, X, Y));
        if (X < 0 || Y < 0 || X > 2999 || Y > 1999) continue;
        // Barrel distortion: 3 px at the corners, none at the centre.
        const double Dx = X - 1499.5, Dy = Y - 999.5, R2 = (Dx * Dx + Dy * Dy) / (1803.0 * 1803.0);
        Stars.push_back({X - Dx * R2 / 1803.0 * 3.0 + Jitter(Random),
                         Y - Dy * R2 / 1803.0 * 3.0 + Jitter(Random), Ra, Dec});
    }
    ASSERT_GT(Stars.size(), 50u);
    const TPlateFit Fit = FitPlate(Stars, 120.1, 59.9, 3000, 2000, 3);
    ASSERT_TRUE(Fit.Valid);
    EXPECT_EQ(Fit.Order, 3);
    EXPECT_NEAR(Fit.ArcsecPerPixel, 3.0, 3.0 * 1e-4);
    EXPECT_NEAR(Fit.RotationDeg, 75, 0.01);
    EXPECT_FALSE(Fit.Mirrored);
    EXPECT_NEAR(Fit.CentreRaDeg, 120.0, 1e-4);
    EXPECT_NEAR(Fit.CentreDecDeg, 60.0, 1e-4);
    EXPECT_GT(Fit.ArcsecPerPixelSigma, 0);
    EXPECT_LT(std::fabs(Fit.ArcsecPerPixel - 3.0), 4 * Fit.ArcsecPerPixelSigma);
    // An affine fit cannot take up the distortion: its residuals show it.
    const TPlateFit Affine = FitPlate(Stars, 120.1, 59.9, 3000, 2000, 1);
    EXPECT_GT(Affine.ResidualArcsec, 2 * Fit.ResidualArcsec);
}

}  // namespace
}  // namespace trosk
