// The limb fit and the snapping on synthetic planets: a table of discs over
// limb darkening, blur, noise, size, flattening, angle and JPEG with the
// accuracy and honesty aims as assertions; discs with a star, rings, a
// terminator; pictures where there is no disc; the ends of a stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "SyntheticDisc.h"
#include "measure/Limb.h"

namespace trosk::test {
namespace {

constexpr double Pi = 3.14159265358979323846;

struct TDiscCase {
    std::string Name;
    TDiscScene Scene;
    double StrokeDeg = 0;  // direction of the stroke
    double Offset = 0;     // sideways from the centre
    double EndA = 0, EndB = 0;
};

// A scene of the given diameter, flattening and angle, centred off the pixel grid.
TDiscScene Scene(double Diameter, double Flattening, double AngleDeg, double U, double Blur,
                 double Noise, int Jpeg, uint32_t Seed) {
    TDiscScene S;
    const int32_t Margin = 30 + static_cast<int32_t>(std::ceil(5 * Blur));
    S.Width = static_cast<int32_t>(std::ceil(Diameter)) + 2 * Margin + 7;
    S.Height = static_cast<int32_t>(std::ceil(Diameter)) + 2 * Margin + 3;
    std::mt19937 R(Seed);
    std::uniform_real_distribution<double> Frac(0.0, 1.0);
    S.CentreX = S.Width / 2.0 + Frac(R) - 0.5;
    S.CentreY = S.Height / 2.0 + Frac(R) - 0.5;
    S.MajorPx = Diameter;
    S.MinorPx = Diameter * (1 - Flattening);
    S.AngleDeg = AngleDeg;
    S.LimbDarkening = U;
    S.BlurPx = Blur;
    S.NoiseGrey = Noise;
    S.JpegQuality = Jpeg;
    S.Seed = Seed;
    return S;
}

// The accuracy table: the corners of the stated range by name, then rows
// drawn from a fixed seed.
std::vector<TDiscCase> AccuracyTable() {
    std::vector<TDiscCase> T;
    auto Add = [&](std::string Name, TDiscScene S, double Dir, double EndA, double EndB) {
        T.push_back({std::move(Name), S, Dir, 0, EndA, EndB});
    };
    Add("sharp uniform small", Scene(40, 0, 0, 0.0, 0.7, 0, 0, 11), 0, 1, -1);
    Add("blurred darkened small", Scene(40, 0, 0, 0.6, 2.5, 3, 0, 12), 30, -2, 2);
    Add("blurred darkened large", Scene(400, 0, 0, 0.6, 2.5, 3, 0, 13), 80, 2, 2);
    Add("sharp darkened flattened", Scene(250, 0.065, 20, 0.6, 0.7, 1, 0, 14), 110, -1, -2);
    Add("saturn-like flattening jpeg", Scene(180, 0.1, 160, 0.4, 1.5, 2, 90, 15), 45, 2, -2);
    Add("noise only jpeg small", Scene(60, 0, 0, 0.3, 1.2, 3, 90, 16), 0, 0, 0);
    // Dragged generously, both ends well out in the sky.
    Add("dragged far past both limbs", Scene(200, 0.065, 30, 0.5, 1.5, 2, 0, 17), 10, 28, 22);
    std::mt19937 R(20261215);
    std::uniform_real_distribution<double> Uni(0.0, 1.0);
    const double Sizes[] = {40, 70, 120, 200, 320, 500};
    const double Flattenings[] = {0, 0, 0.065, 0.1};
    for (int I = 0; I < 24; ++I) {
        const double D = Sizes[I % 6] + 10 * Uni(R);
        const double F = Flattenings[static_cast<size_t>(R() % 4)];
        const double Angle = 180 * Uni(R);
        const double U = 0.6 * Uni(R);
        const double Blur = 0.7 + 1.8 * Uni(R);
        const double Noise = 3 * Uni(R);
        const int Jpeg = I % 3 == 0 ? 90 : 0;
        const double Dir = 360 * Uni(R);
        const double EndA = 4 * Uni(R) - 2, EndB = 4 * Uni(R) - 2;
        char Name[96];
        std::snprintf(Name, sizeof Name, "random %02d d%.0f f%.3f u%.2f b%.2f n%.1f%s", I, D, F, U,
                      Blur, Noise, Jpeg ? " jpeg" : "");
        Add(Name, Scene(D, F, Angle, U, Blur, Noise, Jpeg, 100 + static_cast<uint32_t>(I)), Dir,
            EndA, EndB);
    }
    return T;
}

struct TErrors {
    double Major = 0, Minor = 0, Centre = 0, Angle = 0;
};

TErrors ErrorsOf(const TDiscScene& S, const TDiscFit& Fit) {
    TErrors E;
    E.Major = Fit.MajorPx - S.MajorPx;
    E.Minor = Fit.MinorPx - S.MinorPx;
    E.Centre = std::hypot(Fit.CentreX - S.CentreX, Fit.CentreY - S.CentreY);
    double A = std::fmod(Fit.AngleDeg - S.AngleDeg + 360, 180);
    E.Angle = std::min(A, 180 - A);
    return E;
}

TDiscFit FitCase(const TDiscCase& C) {
    TBitmap24 Picture;
    RenderDisc(C.Scene, Picture);
    const auto Stroke = StrokeAcross(C.Scene, C.StrokeDeg, C.Offset, C.EndA, C.EndB);
    return FitDisc(Picture, Stroke[0], Stroke[1]);
}

TEST(LimbFit, SyntheticDiscsMeetTheAccuracyAndHonestyAims) {
    const std::vector<TDiscCase> Table = AccuracyTable();
    double SumSq = 0;
    int Axes = 0, Honest = 0;
    std::printf("%-48s %9s %9s %7s %7s %7s %7s\n", "case", "dMajor", "dMinor", "sMaj", "sMin",
                "dCentre", "dAngle");
    for (const TDiscCase& C : Table) {
        SCOPED_TRACE(C.Name);
        const TDiscFit Fit = FitCase(C);
        ASSERT_TRUE(Fit.Found);
        const TErrors E = ErrorsOf(C.Scene, Fit);
        std::printf("%-48s %+9.3f %+9.3f %7.3f %7.3f %7.3f %7.2f\n", C.Name.c_str(), E.Major,
                    E.Minor, Fit.MajorSigmaPx, Fit.MinorSigmaPx, E.Centre, E.Angle);
        EXPECT_LE(std::fabs(E.Major), 0.3);
        EXPECT_LE(std::fabs(E.Minor), 0.3);
        EXPECT_LE(E.Centre, 0.1);
        // The direction of a flattened disc; a round one has none.
        if (C.Scene.MajorPx - C.Scene.MinorPx >= 4) {
            EXPECT_LE(E.Angle, 2.0);
        }
        SumSq += E.Major * E.Major + E.Minor * E.Minor;
        Axes += 2;
        Honest += (std::fabs(E.Major) <= 3 * Fit.MajorSigmaPx) +
                  (std::fabs(E.Minor) <= 3 * Fit.MinorSigmaPx);
        // The uncertainty must still say something.
        EXPECT_LE(Fit.MajorSigmaPx, 1.5);
        EXPECT_GT(Fit.EdgePoints, 40);
    }
    const double Rms = std::sqrt(SumSq / Axes);
    std::printf("diameter error RMS %.3f px over %d axes; within 3 sigma: %d\n", Rms, Axes, Honest);
    EXPECT_LE(Rms, 0.1);
    EXPECT_GE(Honest, 0.9 * Axes);
}

// The stated sigma must cover the error, also where the picture was
// processed in ways the edge model does not describe: over many generated
// discs, each with one processing step, the share of axes within two and
// three sigma of the truth. A sigma that covers noise only fails here.
TEST(LimbFit, SigmaCoversTheErrorOverManyProcessedDiscs) {
    const char* const Steps[] = {"none",     "jpeg 75",  "gamma 0.5", "gamma 2.0",
                                 "fringe 1", "fringe 2", "sharpen"};
    constexpr int StepCount = 7;
    std::mt19937 R(4242);
    std::uniform_real_distribution<double> Uni(0.0, 1.0);
    int Within2[StepCount] = {}, Within3[StepCount] = {}, Axes[StepCount] = {}, Lost = 0;
    double WorstRatio[StepCount] = {};
    for (int I = 0; I < 56; ++I) {
        const int Step = I % StepCount;
        const double D = 40 + 200 * Uni(R);
        const double F = Uni(R) < 0.5 ? 0.0 : 0.1 * Uni(R);
        TDiscScene S = Scene(D, F, 180 * Uni(R), 0.7 * Uni(R), 0.7 + 2.3 * Uni(R),
                             0.5 + 3.5 * Uni(R), 0, 700 + static_cast<uint32_t>(I));
        TBitmap24 Picture;
        RenderDisc(S, Picture);
        switch (Step) {
            case 1: ApplyJpeg(Picture, 75); break;
            case 2: ApplyGamma(Picture, 0.5); break;
            case 3: ApplyGamma(Picture, 2.0); break;
            case 4: ApplyFringe(Picture, 1.0); break;
            case 5: ApplyFringe(Picture, 2.0); break;
            case 6: ApplySharpening(Picture, 0.5); break;
            default: break;
        }
        const auto Stroke = StrokeAcross(S, 360 * Uni(R), 0, 4 * Uni(R) - 2, 4 * Uni(R) - 2);
        const TDiscFit Fit = FitDisc(Picture, Stroke[0], Stroke[1]);
        if (!Fit.Found) {
            ++Lost;
            continue;
        }
        const TErrors E = ErrorsOf(S, Fit);
        if (std::getenv("TROSK_LIMB_VERBOSE"))
            std::printf("%-10s d %.0f u %.2f blur %.2f: %+.3f ± %.3f, %+.3f ± %.3f\n", Steps[Step], D,
                        S.LimbDarkening, S.BlurPx, E.Major, Fit.MajorSigmaPx, E.Minor,
                        Fit.MinorSigmaPx);
        for (const auto& [Err, Sigma] : {std::pair{E.Major, Fit.MajorSigmaPx},
                                         std::pair{E.Minor, Fit.MinorSigmaPx}}) {
            ++Axes[Step];
            Within2[Step] += std::fabs(Err) <= 2 * Sigma;
            Within3[Step] += std::fabs(Err) <= 3 * Sigma;
            WorstRatio[Step] = std::max(WorstRatio[Step], std::fabs(Err) / Sigma);
        }
    }
    int All2 = 0, All3 = 0, All = 0;
    for (int K = 0; K < StepCount; ++K) {
        std::printf("%-10s axes %2d  within 2 sigma %2d  within 3 sigma %2d  worst %.1f sigma\n",
                    Steps[K], Axes[K], Within2[K], Within3[K], WorstRatio[K]);
        All2 += Within2[K];
        All3 += Within3[K];
        All += Axes[K];
    }
    std::printf("all: %d axes, %.0f %% within 2 sigma, %.0f %% within 3 sigma, %d discs lost\n", All,
                100.0 * All2 / All, 100.0 * All3 / All, Lost);
    EXPECT_EQ(Lost, 0);
    EXPECT_GE(All2, 0.85 * All);
    EXPECT_GE(All3, 0.95 * All);
}

// Discs with something beside the limb, and discs that are not bright on dark.
std::vector<TDiscCase> DisturbedTable() {
    std::vector<TDiscCase> T;
    {
        TDiscCase C{"star next to the limb", Scene(150, 0, 0, 0.4, 1.2, 1, 0, 31), 0, 0, 1, 1};
        const TPointD L = LimbPoint(C.Scene, 60);
        C.Scene.Stars.push_back({L.X + 6 * std::cos(Pi / 3), L.Y + 6 * std::sin(Pi / 3), 220, 1.5});
        T.push_back(C);
    }
    {
        TDiscCase C{"moon touching the limb", Scene(120, 0, 0, 0.3, 1.5, 1, 0, 32), 90, 0, 0, 0};
        const TPointD L = LimbPoint(C.Scene, 200);
        C.Scene.Stars.push_back(
            {L.X + 4 * std::cos(200 * Pi / 180), L.Y + 4 * std::sin(200 * Pi / 180), 160, 3});
        T.push_back(C);
    }
    {
        // Saturn seen with its rings opened to sin B = 0.35: its globe's
        // flattening as seen follows from that (0.085 for Saturn's 0.098).
        TDiscCase C{"rings across a flattened disc",
                    Scene(160, 0.085, 10, 0.3, 1.3, 1, 0, 33),
                    100,
                    0,
                    1,
                    -1};
        C.Scene.Width += 220;
        C.Scene.CentreX += 110;
        C.Scene.RingInner = 1.2;
        C.Scene.RingOuter = 2.2;
        C.Scene.RingOpening = 0.35;
        C.Scene.RingLevel = 140;
        T.push_back(C);
    }
    {
        // The sun to the left: the terminator on the right. The stroke runs
        // nearly from cusp to cusp, the only diameter whose ends both lie
        // near the visible limb; the fit must use the bright limb only.
        TDiscCase C{
            "gibbous disc 88 percent lit", Scene(140, 0, 0, 0.3, 1.2, 1, 0, 34), 80, 0, 1, 0};
        C.Scene.LitFraction = 0.88;
        C.Scene.SunAngleDeg = 180;
        T.push_back(C);
    }
    {
        // A crescent, stroked from cusp to cusp across the shadow: the
        // stroke's middle is sky-dark, the bright limb lies off to the left.
        TDiscCase C{"crescent 30 percent lit, cusp to cusp", Scene(140, 0, 0, 0.3, 1.2, 1, 0, 37),
                    90, 0, 1, -1};
        C.Scene.LitFraction = 0.3;
        C.Scene.SunAngleDeg = 180;
        T.push_back(C);
    }
    {
        TDiscCase C{"dark disc on a bright sky", Scene(100, 0, 0, 0, 1.0, 2, 0, 35), 20, 0, -1, 1};
        C.Scene.DiscLevel = 25;
        C.Scene.SkyLevel = 210;
        T.push_back(C);
    }
    {
        TDiscCase C{
            "stroke beside the centre", Scene(200, 0, 0, 0.5, 1.5, 2, 0, 36), 30, 45, 1, -1};
        T.push_back(C);
    }
    return T;
}

TEST(LimbFit, IgnoresWhatIsNotLimb) {
    for (const TDiscCase& C : DisturbedTable()) {
        SCOPED_TRACE(C.Name);
        const TDiscFit Fit = FitCase(C);
        ASSERT_TRUE(Fit.Found);
        const TErrors E = ErrorsOf(C.Scene, Fit);
        std::printf("%-48s %+9.3f %+9.3f %7.3f %7.3f %7.3f\n", C.Name.c_str(), E.Major, E.Minor,
                    Fit.MajorSigmaPx, Fit.MinorSigmaPx, E.Centre);
        EXPECT_LE(std::fabs(E.Major), 0.3);
        EXPECT_LE(std::fabs(E.Minor), 0.3);
        EXPECT_LE(E.Centre, 0.2);
    }
}

TEST(LimbFit, LargeDisc) {
    const TDiscCase C{"large disc", Scene(1500, 0.065, 30, 0.5, 1.5, 2, 0, 41), 75, 0, 2, -2};
    const TDiscFit Fit = FitCase(C);
    ASSERT_TRUE(Fit.Found);
    const TErrors E = ErrorsOf(C.Scene, Fit);
    EXPECT_LE(std::fabs(E.Major), 0.3);
    EXPECT_LE(std::fabs(E.Minor), 0.3);
    EXPECT_LE(E.Centre, 0.1);
    EXPECT_LE(E.Angle, 0.5);
}

TEST(LimbFit, SaysNotFoundRatherThanGuess) {
    TDiscScene Disc = Scene(100, 0, 0, 0.3, 1.2, 2, 0, 51);
    TBitmap24 Picture;
    RenderDisc(Disc, Picture);
    TDiscScene Empty = Disc;
    Empty.DiscLevel = Empty.SkyLevel;
    TBitmap24 Sky;
    RenderDisc(Empty, Sky);
    const TPointD C{Disc.CentreX, Disc.CentreY};
    struct TRow {
        const char* Name;
        const TBitmap24* Picture;
        TPointD A, B;
    } const Rows[] = {
        {"sky only", &Sky, {C.X - 50, C.Y}, {C.X + 50, C.Y}},
        {"stroke on the sky beside the disc", &Picture, {C.X - 50, C.Y - 70}, {C.X + 50, C.Y - 70}},
        {"stroke inside the disc", &Picture, {C.X - 20, C.Y}, {C.X + 20, C.Y}},
        {"stroke of no length", &Picture, {C.X - 50, C.Y}, {C.X - 50, C.Y}},
        {"stroke off the picture", &Picture, {-500, -500}, {-400, -500}},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        EXPECT_FALSE(FitDisc(*Row.Picture, Row.A, Row.B).Found);
    }
    EXPECT_FALSE(FitDisc(TBitmap24(), {0, 0}, {50, 0}).Found);
}

// Snapping: ends inside, outside and far from the limb, on a limb-darkened
// blurred disc; a moved end lands on the true limb along the stroke.
TEST(LimbSnap, EndsOutsideOrNearTheLimbMoveOntoItOthersStay) {
    const TDiscScene S = Scene(200, 0, 0, 0.5, 1.8, 2, 0, 61);
    TBitmap24 Picture;
    RenderDisc(S, Picture);
    struct TRow {
        const char* Name;
        double Dir, EndA, EndB;
        bool MovesA, MovesB;
    } const Rows[] = {
        {"both ends outside", 0, 3, 3, true, true},
        {"both ends inside", 90, -3, -4, true, true},
        {"one in, one out, diagonal", 37, -2.5, 4, true, true},
        // Dragged generously: an end far out in the sky snaps where the
        // stroke meets the disc.
        {"one end far outside", 120, 40, 2, true, true},
        {"both ends far outside", 75, 30, 25, true, true},
        {"both far inside", 200, -40, -45, false, false},
        {"ends on the limb", 300, 0, 0, true, true},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const auto Stroke = StrokeAcross(S, Row.Dir, 0, Row.EndA, Row.EndB);
        const auto Limb = StrokeAcross(S, Row.Dir, 0, 0, 0);
        const auto Ends = SnapEndsToLimb(Picture, Stroke[0], Stroke[1]);
        const auto Plain = SnapToLimb(Picture, Stroke[0], Stroke[1]);
        const bool Moves[2] = {Row.MovesA, Row.MovesB};
        for (int I = 0; I < 2; ++I) {
            EXPECT_EQ(Plain[static_cast<size_t>(I)].X, Ends[static_cast<size_t>(I)].Point.X);
            EXPECT_EQ(Plain[static_cast<size_t>(I)].Y, Ends[static_cast<size_t>(I)].Point.Y);
            const TSnappedEnd& E = Ends[static_cast<size_t>(I)];
            EXPECT_EQ(E.OnLimb, Moves[I]) << "end " << I;
            if (Moves[I]) {
                const double Miss = std::hypot(E.Point.X - Limb[static_cast<size_t>(I)].X,
                                               E.Point.Y - Limb[static_cast<size_t>(I)].Y);
                EXPECT_LE(Miss, 0.15) << "end " << I;
                EXPECT_GT(E.SigmaPx, 0);
                EXPECT_LE(Miss, 3 * E.SigmaPx + 0.02) << "end " << I;
            } else {
                EXPECT_EQ(E.Point.X, Stroke[static_cast<size_t>(I)].X);
                EXPECT_EQ(E.Point.Y, Stroke[static_cast<size_t>(I)].Y);
            }
        }
    }
}

// A stroke dragged across the disc and on past the picture's edge (a crop
// round a planet leaves little sky): it is pulled in from where it comes
// onto the picture, as an end far out in the sky is.
TEST(LimbSnap, StrokeDraggedPastThePictureEdge) {
    const TDiscScene S = Scene(120, 0.06, 20, 0.5, 1.5, 2, 0, 63);
    TBitmap24 Picture;
    RenderDisc(S, Picture);
    struct TRow {
        const char* Name;
        double Dir, Beyond;  // Beyond: how far the ends lie past the picture's edge
    } const Rows[] = {{"across, both ends off", 0, 20}, {"down, both ends off", 90, 5}};
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const double Far = (Row.Dir == 0 ? S.Width : S.Height) / 2.0 + Row.Beyond;
        const auto Stroke = StrokeAcross(S, Row.Dir, 0, Far, Far);
        ASSERT_TRUE(Stroke[0].X < 0 || Stroke[0].Y < 0);
        const TDiscFit F = FitDisc(Picture, Stroke[0], Stroke[1]);
        ASSERT_TRUE(F.Found);
        EXPECT_NEAR(F.MajorPx, S.MajorPx, 3 * F.MajorSigmaPx + 0.05);
        EXPECT_NEAR(F.MinorPx, S.MinorPx, 3 * F.MinorSigmaPx + 0.05);
        const auto Ends = SnapEndsToLimb(Picture, Stroke[0], Stroke[1]);
        const auto Limb = StrokeAcross(S, Row.Dir, 0, 0, 0);
        for (size_t I = 0; I < 2; ++I) {
            EXPECT_TRUE(Ends[I].OnLimb) << "end " << I;
            EXPECT_LE(std::hypot(Ends[I].Point.X - Limb[I].X, Ends[I].Point.Y - Limb[I].Y), 0.15)
                << "end " << I;
        }
    }
}

TEST(LimbSnap, NoPictureOrShortStrokeLeavesTheEnds) {
    const TDiscScene S = Scene(60, 0, 0, 0, 1, 0, 0, 62);
    TBitmap24 Picture;
    RenderDisc(S, Picture);
    // A short stroke right at the limb: too short to say which side is the disc.
    const TPointD A{S.CentreX - 30, S.CentreY}, B{S.CentreX - 25, S.CentreY};
    const auto Short = SnapToLimb(Picture, A, B);
    EXPECT_EQ(Short[0].X, A.X);
    EXPECT_EQ(Short[1].X, B.X);
    const auto None = SnapToLimb(TBitmap24(), TPointD{0, 0}, TPointD{40, 0});
    EXPECT_EQ(None[0].X, 0);
    EXPECT_EQ(None[1].X, 40);
}

}  // namespace
}  // namespace trosk::test

namespace trosk::test {
namespace {

// What a snapped end reached: the limb, a terminator, or another edge (a
// moon beside the disc); only the limb counts as on the limb.
TEST(LimbSnap, EndsSayWhichEdgeTheyReached) {
    // The sun to the left: the terminator on the right, 0.7 of the radius
    // from the centre along the stroke.
    TDiscScene Gibbous = Scene(160, 0, 0, 0.3, 1.2, 1, 0, 71);
    Gibbous.LitFraction = 0.85;
    Gibbous.SunAngleDeg = 180;
    TBitmap24 GibbousPicture;
    RenderDisc(Gibbous, GibbousPicture);
    const double Cx = Gibbous.CentreX, Cy = Gibbous.CentreY;
    // The terminator's place on the line through the centre: where the
    // lit fraction's shadow begins.
    const double Terminator = Cx + 80 * (2 * 0.85 - 1);

    TDiscScene Moon = Scene(120, 0, 0, 0.3, 1.2, 1, 0, 72);
    Moon.Width += 40;
    const TPointD Beside{Moon.CentreX + 60 + 12, Moon.CentreY};
    Moon.Stars.push_back({Beside.X, Beside.Y, 180, 2.5});
    TBitmap24 MoonPicture;
    RenderDisc(Moon, MoonPicture);

    struct TRow {
        const char* Name;
        const TBitmap24* Picture;
        TPointD A, B;
        TEdgeKind KindB;
    } const Rows[] = {
        {"limb to limb", &GibbousPicture, {Cx + 1, Cy - 82}, {Cx + 1, Cy + 81}, TEdgeKind::Limb},
        {"limb to terminator", &GibbousPicture, {Cx - 82, Cy}, {Terminator + 3, Cy},
         TEdgeKind::Terminator},
        {"limb to a moon beside the disc", &MoonPicture, {Moon.CentreX - 62, Moon.CentreY},
         {Beside.X + 6, Beside.Y}, TEdgeKind::Other},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const auto Ends = SnapEndsToLimb(*Row.Picture, Row.A, Row.B);
        EXPECT_EQ(Ends[0].Kind, TEdgeKind::Limb);
        EXPECT_TRUE(Ends[0].OnLimb);
        EXPECT_EQ(Ends[1].Kind, Row.KindB) << Ends[1].Caution;
        EXPECT_EQ(Ends[1].OnLimb, Row.KindB == TEdgeKind::Limb);
        if (Row.KindB != TEdgeKind::Limb) {
            EXPECT_FALSE(Ends[1].Caution.empty());
        }
    }
}

}  // namespace
}  // namespace trosk::test
