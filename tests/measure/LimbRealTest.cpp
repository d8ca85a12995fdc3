// The limb fit on crops of published pictures (tests/data/real, see its
// README for authors and licences): four strokes across each disc, the
// ephemeris's axis ratio for the capture time, and processed variants.
// The table is printed so that a run shows the figures behind each check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "astro/Ephemeris.h"
#include "measure/Limb.h"
#include "picture/PictureFile.h"

namespace trosk::test {
namespace {

constexpr double Pi = 3.14159265358979323846;

struct TRealPicture {
    const char* Id;
    const char* File;
    TBody Body;
    const char* Utc;  // "YYYY-MM-DD HH:MM:SS"
    bool HasObserver;
    double LatDeg, LonDeg;
    // Where the disc is, roughly (from looking at the picture): the strokes
    // are laid across it with their ends a little off the limb.
    double Cx, Cy, Major, Minor, AngleDeg;
};

const TRealPicture Pictures[] = {
    {"J1", "J1.png", TBody::Jupiter, "2024-11-28 00:00:00", false, 0, 0, 181.2, 162.8, 262.6, 243.7,
     164.4},
    {"J3", "J3.png", TBody::Jupiter, "2021-08-07 01:19:21", false, 0, 0, 122.6, 124.0, 107.4, 103.5,
     170},
    {"S1", "S1.png", TBody::Saturn, "2021-08-07 02:06:00", false, 0, 0, 70.4, 71.1, 38, 34, 122},
    {"L1", "L1.png", TBody::Moon, "2022-11-11 02:31:00", true, -10.958333, -37.041667, 477.5, 475.2,
     828.8, 828.8, 0},
    {"L2", "L2.png", TBody::Moon, "2020-03-09 23:32:46", true, -11.00925, -37.091361, 371.9, 365.5,
     617.3, 614.0, 2},
    {"U1", "U1.fits", TBody::Sun, "2023-01-31 03:39:45", false, 0, 0, 255.5, 255.5, 405.9, 405.9,
     0},
};

double UnixSeconds(const char* Utc) {
    std::tm T{};
    std::sscanf(Utc, "%d-%d-%d %d:%d:%d", &T.tm_year, &T.tm_mon, &T.tm_mday, &T.tm_hour, &T.tm_min,
                &T.tm_sec);
    T.tm_year -= 1900;
    T.tm_mon -= 1;
    return static_cast<double>(timegm(&T));
}

TApparentSize Ephemeris(const TRealPicture& P) {
    TObserver Obs;
    Obs.LatitudeDeg = P.LatDeg;
    Obs.LongitudeDeg = P.LonDeg;
    Obs.HeightM = 10;
    return ApparentSize(P.Body, UnixSeconds(P.Utc), P.HasObserver ? &Obs : nullptr);
}

void Load(TBitmap24& Picture, const std::string& Name) {
    LoadLayer(Picture, std::string(TROSK_TEST_DATA) + "/real/" + Name);
}

// The stroke at Direction degrees through the rough centre, its ends
// EndA / EndB pixels outside the rough limb.
std::array<TPointD, 2> Stroke(const TRealPicture& P, double DirectionDeg, double EndA,
                              double EndB) {
    const double D = DirectionDeg * Pi / 180, Angle = P.AngleDeg * Pi / 180;
    const double Ux = std::cos(D - Angle), Uy = std::sin(D - Angle);
    const double Rho =
        1 / std::sqrt(std::pow(Ux / (P.Major / 2), 2) + std::pow(Uy / (P.Minor / 2), 2));
    const double Cx = std::cos(D), Cy = std::sin(D);
    return {TPointD{P.Cx - (Rho + EndA) * Cx, P.Cy - (Rho + EndA) * Cy},
            TPointD{P.Cx + (Rho + EndB) * Cx, P.Cy + (Rho + EndB) * Cy}};
}

struct TStrokeCase {
    double Dir, EndA, EndB;
};
const TStrokeCase Strokes[] = {{0, 2, -1.5}, {45, -1.5, 2}, {90, 1, 1}, {135, -2, -1}};

TDiscPrior PriorOf(const TRealPicture& P) {
    const TApparentSize S = Ephemeris(P);
    TDiscPrior Prior;
    Prior.PolarToEquatorial = S.PolarArcsec / S.EquatorialArcsec;
    if (S.RingArcsec > 0) Prior.RingToEquatorial = S.RingArcsec / S.EquatorialArcsec;
    return Prior;
}

void Print(const char* Id, const char* What, const TDiscFit& F, double EphemRatio) {
    std::printf("%-3s %-22s found %d  %8.2f ± %5.2f x %8.2f ± %5.2f  ratio %.4f (ephemeris %.4f)%s%s",
                Id, What, F.Found, F.MajorPx, F.MajorSigmaPx, F.MinorPx, F.MinorSigmaPx,
                F.Found ? F.MinorPx / F.MajorPx : 0.0, EphemRatio, F.Caution.empty() ? "" : "  ",
                F.Caution.c_str());
    if (F.RingFound)
        std::printf("  ring %.2f ± %.2f x %.2f ± %.2f", F.RingMajorPx, F.RingMajorSigmaPx,
                    F.RingMinorPx, F.RingMinorSigmaPx);
    std::printf("\n");
}

// Every picture and stroke, without and with the ephemeris's shape: the disc
// is found, the axes agree between strokes within their stated sigma (or
// the fit says it is unsure), and the axis ratio is the ephemeris's.
TEST(LimbReal, FourStrokesOnSixPictures) {
    for (const TRealPicture& P : Pictures) {
        SCOPED_TRACE(P.Id);
        TBitmap24 Picture;
        Load(Picture, P.File);
        const TApparentSize Size = Ephemeris(P);
        const double EphemRatio = Size.PolarArcsec / Size.EquatorialArcsec;
        for (int WithPrior = 0; WithPrior < 2; ++WithPrior) {
            std::vector<TDiscFit> Fits;
            for (const TStrokeCase& S : Strokes) {
                const auto AB = Stroke(P, S.Dir, S.EndA, S.EndB);
                const TDiscFit F = WithPrior ? FitDisc(Picture, AB[0], AB[1], PriorOf(P))
                                             : FitDisc(Picture, AB[0], AB[1]);
                char What[48];
                std::snprintf(What, sizeof What, "stroke %3.0f°%s", S.Dir,
                              WithPrior ? " + prior" : "");
                Print(P.Id, What, F, EphemRatio);
                EXPECT_TRUE(F.Found) << What;
                // Saturn: the globe between the rings, and the rings' outline beside it.
                if (P.Body == TBody::Saturn) {
                    EXPECT_TRUE(F.RingFound) << What;
                    // The rings' outer edge, not an inner one nor the globe; the
                    // blurred globe's dim limb makes the ratio 10 % high on S1
                    // (the globe's stated sigma is 5 %).
                    if (F.RingFound) {
                        EXPECT_NEAR(F.RingMajorPx / F.MajorPx /
                                        (Size.RingArcsec / Size.EquatorialArcsec),
                                    1, 0.15);
                    }
                }
                if (F.Found) Fits.push_back(F);
            }
            if (Fits.size() < 2) continue;
            const auto [MinA, MaxA] = std::minmax_element(
                Fits.begin(), Fits.end(),
                [](const TDiscFit& L, const TDiscFit& R) { return L.MajorPx < R.MajorPx; });
            const auto [MinB, MaxB] = std::minmax_element(
                Fits.begin(), Fits.end(),
                [](const TDiscFit& L, const TDiscFit& R) { return L.MinorPx < R.MinorPx; });
            double SigA = 0, SigB = 0;
            bool Cautious = false;
            for (const TDiscFit& F : Fits) {
                SigA = std::max(SigA, F.MajorSigmaPx);
                SigB = std::max(SigB, F.MinorSigmaPx);
                Cautious = Cautious || !F.Caution.empty();
            }
            const double SpreadA = MaxA->MajorPx - MinA->MajorPx;
            const double SpreadB = MaxB->MinorPx - MinB->MinorPx;
            std::printf("%-3s spread over strokes%s: major %.2f px, minor %.2f px (largest sigma "
                        "%.2f, %.2f)\n",
                        P.Id, WithPrior ? " + prior" : "", SpreadA, SpreadB, SigA, SigB);
            // Two independent results differ by more than 3 sigma rarely;
            // where they do the fit must have said that it is unsure.
            if (!Cautious) {
                EXPECT_LE(SpreadA, 3 * std::sqrt(2.0) * SigA);
                EXPECT_LE(SpreadB, 3 * std::sqrt(2.0) * SigB);
            }
            for (const TDiscFit& F : Fits) {
                const double Ratio = F.MinorPx / F.MajorPx;
                const double RatioSigma =
                    Ratio * std::hypot(F.MajorSigmaPx / F.MajorPx, F.MinorSigmaPx / F.MinorPx);
                if (F.Caution.empty())
                    EXPECT_LE(std::fabs(Ratio - EphemRatio), 3 * RatioSigma + 0.01);
            }
        }
    }
}

// A stroke dragged generously across the disc, its ends 15 or 30 px out in
// the sky, reads the disc that one ending just past the limb reads. (On
// Saturn the far ends once lay near the rings' outline as the square-root
// retry widened it, and that retry's larger globe was taken.)
TEST(LimbReal, GenerousStrokesReadTheSameDisc) {
    for (const TRealPicture& P : Pictures) {
        SCOPED_TRACE(P.Id);
        TBitmap24 Picture;
        Load(Picture, P.File);
        const TApparentSize Size = Ephemeris(P);
        const double EphemRatio = Size.PolarArcsec / Size.EquatorialArcsec;
        // Upright: on S1 the stroke that crosses the rings near the globe.
        for (const double Dir : {90.0}) {
            const auto Near = Stroke(P, Dir, 2, 2);
            const TDiscFit Base = FitDisc(Picture, Near[0], Near[1]);
            ASSERT_TRUE(Base.Found);
            for (const double Out : {15.0, 30.0}) {
                const auto AB = Stroke(P, Dir, Out, Out);
                const TDiscFit F = FitDisc(Picture, AB[0], AB[1]);
                char What[48];
                std::snprintf(What, sizeof What, "stroke %3.0f°, ends %2.0f px out", Dir, Out);
                Print(P.Id, What, F, EphemRatio);
                ASSERT_TRUE(F.Found) << What;
                EXPECT_NEAR(F.MajorPx, Base.MajorPx, Base.MajorSigmaPx) << What;
                EXPECT_NEAR(F.MinorPx, Base.MinorPx, Base.MinorSigmaPx) << What;
            }
        }
    }
}

// Saturn: the globe, not the rings, whichever way the stroke runs: along
// the rings from end to end, from gap to gap across the equator, and pole
// to pole; the rings' outline beside it each time.
TEST(LimbReal, SaturnGlobeWhicheverWayTheStrokeRuns) {
    TBitmap24 Picture;
    Load(Picture, "S1.png");
    struct TRow {
        const char* Name;
        TPointD A, B;
    };
    const TRow Rows[] = {
        {"along the rings", {45.5, 111.5}, {95.4, 31.4}},
        {"gap to gap", {57.8, 91.8}, {83.1, 51.1}},
        {"pole to pole", {85.6, 80.9}, {55.2, 62.0}},
    };
    std::vector<TDiscFit> Fits;
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        const TDiscFit F = FitDisc(Picture, Row.A, Row.B);
        Print("S1", Row.Name, F, 0.9122);
        ASSERT_TRUE(F.Found);
        EXPECT_TRUE(F.RingFound);
        Fits.push_back(F);
    }
    for (size_t I = 1; I < Fits.size(); ++I) {
        EXPECT_NEAR(Fits[I].MajorPx, Fits[0].MajorPx,
                    2 * std::hypot(Fits[I].MajorSigmaPx, Fits[0].MajorSigmaPx));
        EXPECT_NEAR(Fits[I].MinorPx, Fits[0].MinorPx,
                    2 * std::hypot(Fits[I].MinorSigmaPx, Fits[0].MinorSigmaPx));
        EXPECT_NEAR(Fits[I].RingMajorPx, Fits[0].RingMajorPx,
                    3 * std::hypot(Fits[I].RingMajorSigmaPx, Fits[0].RingMajorSigmaPx));
    }
}

// Ordinary processing of the same picture (made by make_variants.py): the
// disc is found, the axes move by no more than their stated uncertainty
// allows, or the fit says that the edge is unsure; an oblate disc stays
// oblate. Gamma 2.0 sinks the dim limb into the sky: found all the same,
// with a caution.
TEST(LimbReal, ProcessingMovesTheAxesWithinSigma) {
    const char* const Variants[] = {"jpeg75", "gamma0.5", "gamma2.0", "fringe1", "fringe2", "usm"};
    for (const TRealPicture& P : Pictures) {
        if (std::string(P.Id) != "J1" && std::string(P.Id) != "J3" && std::string(P.Id) != "S1")
            continue;
        SCOPED_TRACE(P.Id);
        TBitmap24 Original;
        Load(Original, P.File);
        const auto AB = Stroke(P, 0, 2, -1.5);
        const TDiscFit Base = FitDisc(Original, AB[0], AB[1]);
        ASSERT_TRUE(Base.Found);
        for (const char* V : Variants) {
            SCOPED_TRACE(V);
            TBitmap24 Picture;
            Load(Picture, std::string("processed/") + P.Id + "_" + V + ".png");
            const TDiscFit F = FitDisc(Picture, AB[0], AB[1]);
            if (!F.Found) std::printf("%-3s %-9s not found\n", P.Id, V);
            EXPECT_TRUE(F.Found);
            if (!F.Found) continue;
            const double DA = F.MajorPx - Base.MajorPx, DB = F.MinorPx - Base.MinorPx;
            const double SA = std::hypot(F.MajorSigmaPx, Base.MajorSigmaPx);
            const double SB = std::hypot(F.MinorSigmaPx, Base.MinorSigmaPx);
            std::printf("%-3s %-9s major %+6.2f (± %.2f)  minor %+6.2f (± %.2f)  ratio %.4f -> %.4f%s%s\n",
                        P.Id, V, DA, SA, DB, SB, Base.MinorPx / Base.MajorPx, F.MinorPx / F.MajorPx,
                        F.Caution.empty() ? "" : "  ", F.Caution.c_str());
            const bool Within = std::fabs(DA) <= 3 * SA && std::fabs(DB) <= 3 * SB;
            EXPECT_TRUE(Within || !F.Caution.empty());
            if (P.Body == TBody::Jupiter) {
                EXPECT_LT(F.MinorPx / F.MajorPx, 0.975);
            }
        }
    }
}

}  // namespace
}  // namespace trosk::test
