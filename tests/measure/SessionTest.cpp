// The measuring session without a window: what it makes of its inputs and
// of a stroke, a snap or a fit (the headline figure, its basis and the
// cautions), how every figure follows a changed input, and the list of
// measurements with its mean, standard error and clipboard text. Expected
// figures were worked out by hand (python3, see the comments), not by the
// session's own code.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measure/Session.h"
#include "measure/StrokeMeter.h"
#include "tests/measure/SyntheticDisc.h"

namespace trosk {
namespace {

TSnappedEnd End(double X, double Y, bool OnLimb, double Sigma, TEdgeKind Kind,
                std::string Caution = {}) {
    TSnappedEnd E;
    E.Point = {X, Y};
    E.OnLimb = OnLimb;
    E.SigmaPx = Sigma;
    E.Kind = Kind;
    E.Caution = std::move(Caution);
    return E;
}

TDiscFit Fit(double Major, double MajorSigma, double Minor, double MinorSigma,
             std::string Caution = {}) {
    TDiscFit F;
    F.Found = true;
    F.CentreX = 300;
    F.CentreY = 250;
    F.MajorPx = Major;
    F.MajorSigmaPx = MajorSigma;
    F.MinorPx = Minor;
    F.MinorSigmaPx = MinorSigma;
    F.EdgePoints = 400;
    F.Caution = std::move(Caution);
    return F;
}

TBodySizes Jupiter() { return {"Jupiter", "2026-01-10 21:30:00", 45.0, 42.1, 0}; }
TBodySizes SaturnWithRing() { return {"Saturn", "2026-09-21 23:00:00", 18.5, 16.6, 42.0}; }

struct TCase {
    const char* Name;
    double PixelUm;
    double Extent;  // what the extent field holds
    std::optional<TBodySizes> Body;
    std::function<void(TMeasureSession&)> Measure;
    // Expected:
    const char* Text;
    const char* Basis;
    double FocalMm;     // NaN: none
    double SigmaMm;     // 0: none stated
    const char* Caution;  // a part of it; "" = no caution
};

class SessionHeadline : public ::testing::TestWithParam<TCase> {};

TEST_P(SessionHeadline, GivesTheFigureAndSaysWhereItComesFrom) {
    const TCase& C = GetParam();
    TMeasureSession S;
    S.SetPixelSizeUm(C.PixelUm);
    if (C.Body)
        S.SetBodySizes(*C.Body, C.Extent);
    else
        S.SetExtentTyped(C.Extent);
    C.Measure(S);
    const THeadline H = S.Headline();
    EXPECT_EQ(H.Text, C.Text);
    EXPECT_EQ(H.Basis, C.Basis);
    if (std::isnan(C.FocalMm)) {
        EXPECT_FALSE(H.HasFocal);
    } else {
        ASSERT_TRUE(H.HasFocal);
        EXPECT_NEAR(H.FocalMm, C.FocalMm, 1e-3 + C.FocalMm * 1e-9);
        EXPECT_NEAR(H.FocalSigmaMm, C.SigmaMm, 1e-3);
    }
    if (std::string(C.Caution).empty())
        EXPECT_EQ(H.Caution, "");
    else
        EXPECT_NE(H.Caution.find(C.Caution), std::string::npos) << H.Caution;
}

const double None = std::nan("");

// Figures: python3, F = L * P * 206.265 / E, sigma = F * sigmaL / L,
// combined axes weighted by 1/sigma^2.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionHeadline,
    ::testing::Values(
        // 500 * 2.9 * 206.265 / 40 = 7477.106; +-1 px each end: 7477.106 * sqrt(2) / 500.
        TCase{"HandStroke", 2.9, 40, std::nullopt,
              [](TMeasureSession& S) { S.EndStroke(0, 0, 300, 400, 500); },
              "Brennweite: 7477 ± 22 mm", "aus Strich von Hand, ± 1 px je Ende", 7477.10625,
              21.148450, ""},
        // Zoomed in, the ends lie between whole pixels: 299.5 x 400 px, 499.70016 px,
        // 7472.622; the classic field keeps its whole-pixel 500.
        TCase{"HandStrokeWithSubPixelEnds", 2.9, 40, std::nullopt,
              [](TMeasureSession& S) {
                  S.EndStroke(0, 0, 300, 400, 500, {0.375, 0.25}, {299.875, 400.25});
              },
              "Brennweite: 7473 ± 22 mm", "aus Strich von Hand, ± 1 px je Ende", 7472.622380,
              21.148450, ""},
        // A precise start 0.75 px from its whole pixel is not this stroke's: the
        // whole pixel counts.
        TCase{"PreciseEndAwayFromItsPixelIsNotUsed", 2.9, 40, std::nullopt,
              [](TMeasureSession& S) {
                  S.EndStroke(0, 0, 300, 400, 500, {0.75, 0}, {300, 400});
              },
              "Brennweite: 7477 ± 22 mm", "aus Strich von Hand, ± 1 px je Ende", 7477.10625,
              21.148450, ""},
        // 405.5 px between the limb points: 5390.163 +- 5390.163 * sqrt(0.02) / 405.5.
        TCase{"SnappedBothOnTheLimb", 2.9, 45, std::nullopt,
              [](TMeasureSession& S) {
                  S.UseSnap({End(100.25, 50, true, 0.1, TEdgeKind::Limb),
                             End(505.75, 50, true, 0.1, TEdgeKind::Limb)});
              },
              "Brennweite: 5390 ± 2 mm", "aus eingerastetem Strich", 5390.162817, 1.879862, ""},
        TCase{"SnappedOneEndMissedTheLimb", 2.9, 45, std::nullopt,
              [](TMeasureSession& S) {
                  S.UseSnap({End(100.25, 50, true, 0.1, TEdgeKind::Limb),
                             End(505.75, 50, false, 0, TEdgeKind::None)});
              },
              "Brennweite: 5390 mm", "aus eingerastetem Strich, ein Ende von Hand", 5390.162817,
              0, "das Stoppende hat keinen Rand erreicht"},
        TCase{"SnappedOntoTheTerminator", 2.9, 45, std::nullopt,
              [](TMeasureSession& S) {
                  S.UseSnap({End(100.25, 50, true, 0.1, TEdgeKind::Terminator),
                             End(505.75, 50, true, 0.1, TEdgeKind::Limb)});
              },
              "Brennweite: 5390 mm", "aus eingerastetem Strich, ein Ende von Hand", 5390.162817,
              0, "Startende liegt am Terminator"},
        // Jupiter oblate: equator 420 +- 0.2 px on 45.0", pole 392.93 +- 0.3 px on 42.1":
        // 5582.906 +- 2.659 and 5582.859 +- 4.262, weighted 5582.893 +- 2.256. Divided by
        // the equatorial size the pole would give 5223 instead.
        TCase{"OblateFitUsesEachAxisOwnSize", 2.9, 45.0, Jupiter(),
              [](TMeasureSession& S) { S.UseFit(Fit(420, 0.2, 392.93, 0.3)); },
              "Brennweite: 5583 ± 3 mm", "aus Scheibenanpassung, Äquator und Pol", 5582.892736,
              2.255739, ""},
        // python3: 15887.980 +- 12.54, 15887.841 +- 13.98, ring 15887.930 +- 9.21
        // -> 15887.924 +- 6.556.
        // Saturn with the ring taken over into the extent field (42.0"): the globe still
        // goes by its own sizes; 380 px on 18.5" gives 15888, not 6998.
        TCase{"SaturnGlobeAndRingEachByItsOwnSize", 3.75, 42.0, SaturnWithRing(),
              [](TMeasureSession& S) {
                  TDiscFit F = Fit(380, 0.3, 340.97, 0.3);
                  F.RingFound = true;
                  F.RingMajorPx = 862.7;
                  F.RingMajorSigmaPx = 0.5;
                  S.UseFit(F);
              },
              "Brennweite: 15888 ± 7 mm", "aus Scheibenanpassung, Äquator, Pol und Ring",
              15887.924031, 6.555843, ""},
        TCase{"FitAgainstATypedExtentUsesTheEquatorOnly", 2.9, 45.0, std::nullopt,
              [](TMeasureSession& S) { S.UseFit(Fit(420, 0.2, 392.93, 0.3)); },
              "Brennweite: 5583 ± 3 mm",
              "aus Scheibenanpassung, Äquator gegen die eingegebene Ausdehnung", 5582.906,
              2.658527, ""},
        TCase{"FitTheModelDoesNotExplainGivesWordsNotATightSigma", 2.9, 45.0, Jupiter(),
              [](TMeasureSession& S) {
                  S.UseFit(Fit(420, 0.2, 392.93, 0.3, "Rand unsicher: Phase sichtbar"));
              },
              "Brennweite: 5583 mm", "aus Scheibenanpassung, Äquator und Pol", 5582.892736, 0,
              "Rand unsicher: Phase sichtbar"},
        // A round disc against Jupiter's sizes: the pole 6.5 % off, far beyond its sigma.
        TCase{"AxesThatDisagreeAreReportedInWords", 2.9, 45.0, Jupiter(),
              [](TMeasureSession& S) { S.UseFit(Fit(420, 0.2, 420, 0.2)); },
              "Brennweite: 5762 mm", "aus Scheibenanpassung, Äquator und Pol", 5762.401233, 0,
              "Äquator und Pol passen nicht zueinander"},
        TCase{"NoPixelSizeNoFigure", 0, 40, std::nullopt,
              [](TMeasureSession& S) { S.EndStroke(0, 0, 300, 400, 500); }, "Brennweite: –",
              "aus Strich von Hand, ± 1 px je Ende", None, 0, "Pixelgröße"},
        TCase{"AFitThatFoundNothing", 2.9, 45, std::nullopt,
              [](TMeasureSession& S) { S.UseFit(TDiscFit{}); }, "Keine Scheibe gefunden.",
              "Der letzte Strich muss die Scheibe von Rand zu Rand überqueren.", None, 0, ""},
        TCase{"NothingMeasuredYet", 2.9, 45, std::nullopt, [](TMeasureSession&) {}, "", "", None,
              0, ""}),
    [](const ::testing::TestParamInfo<TCase>& Info) { return std::string(Info.param.Name); });

// Both snapped ends usually carry the fit's word about the edge: it is said
// once, and not behind a second "Unsicher:".
TEST(Session, ACautionBothEndsShareIsSaidOnce) {
    TMeasureSession S;
    S.SetPixelSizeUm(2.9);
    S.SetExtentTyped(45);
    const std::string Edge = "Rand unsicher: Rand liegt nicht überall gleich, Achsen auf ±1.0 px";
    S.UseSnap({End(100.25, 50, true, 1.0, TEdgeKind::Limb, Edge),
               End(505.75, 50, true, 1.0, TEdgeKind::Limb, Edge)});
    EXPECT_EQ(S.Headline().Caution, Edge + ".");
    S.UseSnap({End(100.25, 50, true, 1.0, TEdgeKind::Limb, Edge),
               End(505.75, 50, false, 0, TEdgeKind::None)});
    EXPECT_EQ(S.Headline().Caution,
              "Unsicher: " + Edge + "; das Stoppende hat keinen Rand erreicht.");
}

TEST(Session, FocalLengthRuleAndItsRefusals) {
    EXPECT_DOUBLE_EQ(FocalLengthMm(100, 5.625, 22.10), 100 * 5.625 * 206.265 / 22.10);
    for (const auto& Bad : {std::array<double, 3>{0, 5.6, 22}, {100, 0, 22}, {100, 5.6, 0},
                            {100, -1, 22}, {100, std::nan(""), 22}, {1e308, 1e308, 1e-300}})
        EXPECT_TRUE(std::isnan(FocalLengthMm(Bad[0], Bad[1], Bad[2])));
}

TEST(Session, EveryFigureFollowsAChangedInputAtOnce) {
    TMeasureSession S;
    int Calls = 0;
    S.SetObserver([&] { ++Calls; });
    S.SetPixelSizeUm(2.9);
    S.SetExtentTyped(40);
    S.EndStroke(0, 0, 300, 400, 500);
    // The classic field goes by the stroke meter's own rule.
    EXPECT_EQ(S.ClassicFocalText(), TStrokeMeter::FocalText(500, 2.9, 40));
    const int Before = Calls;
    S.SetPixelSizeUm(3.75);
    EXPECT_GT(Calls, Before);
    // 500 * 3.75 * 206.265 / 40 = 9668.672; classic 500 * 3.75 * 206 / 40 = 9656.25.
    EXPECT_EQ(S.Headline().Text, "Brennweite: 9669 ± 28 mm");
    EXPECT_EQ(S.ClassicFocalText(), "9656");
    // The planet dialog's sizes replace the typed extent; typing drops them again.
    S.SetBodySizes(Jupiter(), 45.0);
    EXPECT_EQ(S.Headline().Text, "Brennweite: 8594 ± 25 mm");  // 500*3.75*206.265/45
    EXPECT_EQ(S.ClassicFocalText(), "8583");                   // 500*3.75*206/45 = 8583.3
    EXPECT_EQ(S.Prior().PolarToEquatorial, 42.1 / 45.0);
    S.SetExtentTyped(40);
    EXPECT_FALSE(S.BodySizes().has_value());
    EXPECT_EQ(S.Prior().PolarToEquatorial, 0);
    // A new picture forgets the result but the classic field keeps its stroke.
    S.SetPicture(nullptr, "next.png", "");
    EXPECT_EQ(S.Headline().Text, "");
    EXPECT_FALSE(S.Current().has_value());
    EXPECT_EQ(S.ClassicFocalText(), "9656");
}

TEST(Session, SnapAndFitOnASyntheticOblateDisc) {
    test::TDiscScene Scene;
    Scene.Width = 360;
    Scene.Height = 320;
    Scene.CentreX = 180.4;
    Scene.CentreY = 160.3;
    Scene.MajorPx = 240;
    Scene.MinorPx = 240 * 42.1 / 45.0;
    Scene.LimbDarkening = 0.4;
    Scene.BlurPx = 1.2;
    TBitmap24 Picture;
    test::RenderDisc(Scene, Picture);
    TMeasureSession S;
    S.SetPixelSizeUm(2.9);
    S.SetBodySizes(Jupiter(), 45.0);
    S.SetPicture(&Picture, "jupiter.bmp", "2026-01-10 21:30:00");
    const auto Stroke = test::StrokeAcross(Scene, 0, 0, 2, -2);
    ASSERT_TRUE(S.SnapStroke(Stroke[0], Stroke[1]));
    EXPECT_EQ(S.Headline().Basis, "aus eingerastetem Strich");
    S.FitDisc();
    const THeadline H = S.Headline();
    ASSERT_TRUE(H.HasFocal) << H.Text;
    const double Truth = 240 * 2.9 * 206.265 / 45.0;
    EXPECT_NEAR(H.FocalMm, Truth, std::max(3 * H.FocalSigmaMm, 1.0)) << H.Text;
    ASSERT_EQ(H.Axes.size(), 2u);
    EXPECT_NEAR(H.Axes[0].FocalMm, H.Axes[1].FocalMm,
                3 * std::hypot(H.Axes[0].FocalSigmaMm, H.Axes[1].FocalSigmaMm));
    EXPECT_FALSE(S.Outline().empty());
    const auto M = S.Current();
    ASSERT_TRUE(M.has_value());
    EXPECT_EQ(M->Subject, "Jupiter");
    EXPECT_EQ(M->File, "jupiter.bmp");
}

// Zoomed in, a stroke's ends lie between whole pixels; snapping starts
// from there: the end that reaches no limb (here deep inside the disc)
// stays at its precise point, and the snapped end lies on the line through
// the precise ends, not on the one through the whole pixels.
TEST(Session, SnapStartsFromThePreciseEnds) {
    test::TDiscScene Scene;
    Scene.Width = 240;
    Scene.Height = 240;
    Scene.CentreX = 120.3;
    Scene.CentreY = 119.6;
    Scene.MajorPx = Scene.MinorPx = 160;
    TBitmap24 Picture;
    test::RenderDisc(Scene, Picture);
    // From just outside the left limb to well inside the disc.
    const TPointD WholeA{38, 110}, WholeB{150, 130};
    const TPointD PreciseA{38.25, 109.625}, PreciseB{149.625, 130.375};
    const auto OnPreciseLine = [&](TPointD P) {
        const double Dx = PreciseB.X - PreciseA.X, Dy = PreciseB.Y - PreciseA.Y;
        return std::fabs((P.X - PreciseA.X) * Dy - (P.Y - PreciseA.Y) * Dx) / std::hypot(Dx, Dy);
    };
    for (int Way = 0; Way < 2; ++Way) {
        SCOPED_TRACE(Way == 0 ? "after the stroke ended" : "precise ends given");
        TMeasureSession S;
        S.SetPixelSizeUm(2.9);
        S.SetExtentTyped(40);
        S.SetPicture(&Picture, "disc.bmp", "");
        bool Snapped;
        if (Way == 0) {
            S.EndStroke(38, 110, 150, 130, 114, PreciseA, PreciseB);
            Snapped = S.SnapStroke(WholeA, WholeB);
        } else {
            Snapped = S.SnapStroke(WholeA, WholeB, PreciseA, PreciseB);
        }
        ASSERT_TRUE(Snapped);
        const auto& Ends = S.LastSnap();
        ASSERT_TRUE(Ends[0].OnLimb);
        EXPECT_FALSE(Ends[1].OnLimb);
        EXPECT_EQ(S.StrokeEnds()[1].X, PreciseB.X);
        EXPECT_EQ(S.StrokeEnds()[1].Y, PreciseB.Y);
        EXPECT_LT(OnPreciseLine(S.StrokeEnds()[0]), 0.01);
    }
    // A new stroke forgets the last one's precise ends: a snap of the same
    // whole pixels then starts from them.
    TMeasureSession S;
    S.SetPicture(&Picture, "disc.bmp", "");
    S.EndStroke(38, 110, 150, 130, 114, PreciseA, PreciseB);
    S.BeginStroke();
    ASSERT_TRUE(S.SnapStroke(WholeA, WholeB));
    EXPECT_EQ(S.StrokeEnds()[1].X, WholeB.X);
    EXPECT_EQ(S.StrokeEnds()[1].Y, WholeB.Y);
}

TEST(Session, ListGivesWeightedMeanStandardErrorScatterAndTsv) {
    TMeasureSession S;
    EXPECT_EQ(S.Summary().Count, 0);
    S.AddMeasurement({"a.png", "2026-01-10 21:30:00", "Jupiter", "420,0 × 392,9 px", 3729, 3,
                      "aus Scheibenanpassung, Äquator und Pol"});
    S.AddMeasurement({"b.png", "", "Jupiter", "419,9 px", 3735, 4, "aus eingerastetem Strich"});
    S.AddMeasurement({"c\tx.png", "", "", "420 px", 3720, 5, "aus Strich von Hand, ± 1 px je Ende"});
    // python3: weights 1/9, 1/16, 1/25 -> mean 3729.070, internal error 2.164,
    // reduced chi-square 2.744 -> error 2.164 * sqrt(2.744) = 3.584; scatter 7.550.
    TListSummary Sum = S.Summary();
    EXPECT_EQ(Sum.Count, 3);
    EXPECT_TRUE(Sum.Weighted);
    EXPECT_NEAR(Sum.MeanMm, 3729.0702, 1e-3);
    EXPECT_NEAR(Sum.StandardErrorMm, 3.5844, 1e-3);
    EXPECT_NEAR(Sum.ScatterMm, 7.5498, 1e-3);
    EXPECT_EQ(Sum.Text, "Mittel (gewichtet): 3729 ± 4 mm · Streuung 8 mm · 3 Messungen");
    EXPECT_EQ(S.ListAsTsv(),
              "Datei\tZeit (UTC)\tKörper\tLänge\tBrennweite (mm)\tUnsicherheit (mm)\tGrundlage\n"
              "a.png\t2026-01-10 21:30:00\tJupiter\t420,0 × 392,9 px\t3729,0\t3,0\t"
              "aus Scheibenanpassung, Äquator und Pol\n"
              "b.png\t\tJupiter\t419,9 px\t3735,0\t4,0\taus eingerastetem Strich\n"
              "c x.png\t\t\t420 px\t3720,0\t5,0\taus Strich von Hand, ± 1 px je Ende\n");

    // An entry without a sigma: plain mean, standard error from the scatter (7.550 / sqrt 3).
    S.RemoveMeasurement(1);
    S.AddMeasurement({"d.png", "", "", "", 3735, 0, "unsicher"});
    Sum = S.Summary();
    EXPECT_FALSE(Sum.Weighted);
    EXPECT_NEAR(Sum.MeanMm, 3728.0, 1e-9);
    EXPECT_NEAR(Sum.StandardErrorMm, 4.3589, 1e-3);
    EXPECT_EQ(S.Measurements()[1].File, "c\tx.png");
    S.RemoveMeasurement(7);  // beyond the list: nothing
    EXPECT_EQ(S.Measurements().size(), 3u);

    // "Messung übernehmen" takes the present result, and nothing without one.
    TMeasureSession T;
    EXPECT_FALSE(T.AddCurrent());
    T.SetPixelSizeUm(2.9);
    T.SetExtentTyped(40);
    T.SetPicture(nullptr, "x.jpg", "2026-01-10 21:30:00");
    T.EndStroke(0, 0, 300, 400, 500);
    ASSERT_TRUE(T.AddCurrent());
    EXPECT_EQ(T.Summary().Text, "Mittel (gewichtet): 7477 ± 22 mm · 1 Messung");
    EXPECT_EQ(T.Measurements()[0].Lengths, "500,0 px");
    EXPECT_EQ(T.Measurements()[0].TimeUtc, "2026-01-10 21:30:00");
}

// A series of frames and a plate solution become entries of the list with
// the session's focal-length rule. Figures by hand (python3):
// 400 × 3.75 × 206.265 ÷ 45 = 6875.5 ± 8.594; 374.5 × 3.75 × 206.265 ÷ 42.1 =
// 6880.60 ± 11.02; weighted 6877.43 ± 6.78 (chi² 0.13, no widening).
// 3.75 × 206.265 ÷ 1.2345 = 626.564 ± 0.203 mm.
TEST(Session, SeriesAndPlateSolutionBecomeEntriesOfTheList) {
    TSeriesResult R;
    R.End = TSeriesEnd::Done;
    R.FramesTried = 200;
    R.FramesUsed = 187;
    R.FramesFailed = 9;
    R.FramesOutliers = 4;
    R.Major = {400.0, 0.5, 6.8};
    R.Minor = {374.5, 0.6, 8.2};

    TMeasureSession S;
    S.SetPixelSizeUm(3.75);
    TBitmap24 Picture;
    S.SetPicture(&Picture, "jupiter.ser", "2026-01-10 21:30:00");
    S.SetBodySizes(Jupiter(), 45.0);
    const std::optional<TMeasurement> Series = S.SeriesMeasurement(R);
    ASSERT_TRUE(Series.has_value());
    const TMeasurement& M = *Series;
    EXPECT_EQ(M.File, "jupiter.ser");
    EXPECT_EQ(M.TimeUtc, "2026-01-10 21:30:00");
    EXPECT_EQ(M.Subject, "Jupiter");
    EXPECT_EQ(M.Lengths, "400,0 × 374,5 px");
    EXPECT_NEAR(M.FocalMm, 6877.43, 0.01);
    EXPECT_NEAR(M.FocalSigmaMm, 6.778, 0.001);
    EXPECT_EQ(M.Basis, "aus Serie von 200 Bildern (13 verworfen), Äquator und Pol");

    // A typed extent: the equator alone against it.
    S.SetExtentTyped(45.0);
    const std::optional<TMeasurement> Typed = S.SeriesMeasurement(R);
    ASSERT_TRUE(Typed.has_value());
    EXPECT_NEAR(Typed->FocalMm, 6875.5, 0.01);
    EXPECT_NEAR(Typed->FocalSigmaMm, 8.594, 0.001);
    EXPECT_EQ(Typed->Subject, "");

    // Nothing from a cancelled series or without a pixel size.
    TSeriesResult Cancelled = R;
    Cancelled.End = TSeriesEnd::Cancelled;
    EXPECT_FALSE(S.SeriesMeasurement(Cancelled).has_value());
    S.SetPixelSizeUm(0);
    EXPECT_FALSE(S.SeriesMeasurement(R).has_value());

    const std::optional<TMeasurement> P =
        PlateMeasurement(1.2345, 0.0004, 57, 3.75, "m42.fits", "2026-02-01 20:00:00");
    ASSERT_TRUE(P.has_value());
    EXPECT_EQ(P->Subject, "Sternfeld");
    EXPECT_EQ(P->Lengths, "1,23450 ± 0,00040″/px");
    EXPECT_NEAR(P->FocalMm, 626.564, 0.001);
    EXPECT_NEAR(P->FocalSigmaMm, 0.2030, 0.0001);
    EXPECT_EQ(P->Basis, "aus Plattenlösung, 57 Sterne");
    EXPECT_EQ(P->File, "m42.fits");
    EXPECT_FALSE(PlateMeasurement(1.2345, 0.0004, 57, 0, "m42.fits", "").has_value());
    EXPECT_FALSE(PlateMeasurement(0, 0, 57, 3.75, "m42.fits", "").has_value());
}

TEST(Session, NumbersAndTimesAreWrittenTheSameEverywhere) {
    EXPECT_EQ(FormatFixed(2000.1344, 3), "2000,134");
    EXPECT_EQ(FormatFixed(-0.04, 1), "0,0");
    EXPECT_EQ(FormatFixed(std::nan(""), 1), "–");
    EXPECT_EQ(FormatUtc(0), "1970-01-01 00:00:00");
    EXPECT_EQ(FormatUtc(1768080600.7), "2026-01-10 21:30:00");
    EXPECT_EQ(FormatUtc(1e20), "");
}

}  // namespace
}  // namespace trosk
