// Apparent sizes against an independent ephemeris, the time scales, and
// the refusals of bad input.
#include "astro/Ephemeris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace trosk {
namespace {

struct TReferenceRow {
    std::string Name;
    TBody Body = TBody::Sun;
    double UnixUtc = 0;
    bool Topocentric = false;
    TObserver Observer;
    double DistanceAu = 0, EquatorialArcsec = 0, PolarArcsec = 0, RingArcsec = 0, DDeg = 0;
};

TBody BodyNamed(const std::string& Name) {
    static const std::map<std::string, TBody> Bodies = {
        {"Sun", TBody::Sun},       {"Moon", TBody::Moon},     {"Mercury", TBody::Mercury},
        {"Venus", TBody::Venus},   {"Mars", TBody::Mars},     {"Jupiter", TBody::Jupiter},
        {"Saturn", TBody::Saturn}, {"Uranus", TBody::Uranus}, {"Neptune", TBody::Neptune}};
    return Bodies.at(Name);
}

std::vector<TReferenceRow> ReadReference() {
    std::ifstream In(TROSK_ASTRO_REFERENCE);
    std::vector<TReferenceRow> Rows;
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#' || Line.rfind("name,", 0) == 0) continue;
        std::vector<std::string> F;
        std::stringstream S(Line);
        std::string Field;
        while (std::getline(S, Field, ',')) F.push_back(Field);
        if (F.size() != 11) throw std::runtime_error("bad reference line: " + Line);
        TReferenceRow R;
        R.Name = F[0];
        R.Body = BodyNamed(F[1]);
        R.UnixUtc = std::stod(F[2]);
        R.Topocentric = !F[3].empty();
        if (R.Topocentric) R.Observer = {std::stod(F[3]), std::stod(F[4]), std::stod(F[5])};
        R.DistanceAu = std::stod(F[6]);
        R.EquatorialArcsec = std::stod(F[7]);
        R.PolarArcsec = std::stod(F[8]);
        R.RingArcsec = std::stod(F[9]);
        R.DDeg = std::stod(F[10]);
        Rows.push_back(R);
    }
    return Rows;
}

const std::vector<TReferenceRow>& Reference() {
    static const std::vector<TReferenceRow> Rows = ReadReference();
    return Rows;
}

double Relative(double Got, double Want) { return std::fabs(Got - Want) / std::fabs(Want); }

// Largest relative error of the distance (and so of the equatorial size)
// that the analytical series allow. Measured against the same Swiss
// Ephemeris (DE431) every 7.3 days from 1900 to 2100, the worst cases were:
// Sun 1.2e-7, Moon 3.4e-5 (Moon98), Mercury 1.4e-5, Venus 4.5e-5,
// Mars 1.6e-4, Jupiter 1.4e-4, Saturn 1.5e-4, Uranus 2.0e-4, Neptune 5.8e-5
// (Plan94). So the aim of 1e-4 holds for the Sun, the Moon, Mercury, Venus
// and Neptune only; for Mars to Uranus Plan94 itself is up to 2e-4 off, and
// the bounds below are that measured worst case with a little room, not
// the aim. The reference is good to about 1e-8 and adds nothing.
double DistanceTolerance(TBody Body) {
    switch (Body) {
        case TBody::Sun:
            return 1e-6;
        case TBody::Moon:
            return 5e-5;
        case TBody::Mercury:
            return 2e-5;
        case TBody::Venus:
            return 6e-5;
        case TBody::Mars:
        case TBody::Jupiter:
        case TBody::Saturn:
            return 1.8e-4;
        case TBody::Uranus:
            return 2.2e-4;
        case TBody::Neptune:
            return 7e-5;
    }
    return 0;
}

TEST(EphemerisReference, TableCoversEveryBodyAndTheTopocentricMoon) {
    std::map<TBody, int> PerBody;
    int TopocentricMoon = 0;
    for (const TReferenceRow& R : Reference()) {
        ++PerBody[R.Body];
        if (R.Body == TBody::Moon && R.Topocentric) ++TopocentricMoon;
    }
    EXPECT_EQ(PerBody.size(), 9u);
    EXPECT_GE(TopocentricMoon, 1);
}

class EphemerisAgainstReference : public ::testing::TestWithParam<TReferenceRow> {};

TEST_P(EphemerisAgainstReference, SizesDistanceAndTilt) {
    const TReferenceRow& R = GetParam();
    const TBodyView V = ViewOfBody(R.Body, R.UnixUtc, R.Topocentric ? &R.Observer : nullptr);
    const double Tolerance = DistanceTolerance(R.Body);
    EXPECT_LT(Relative(V.Size.DistanceAu, R.DistanceAu), Tolerance) << V.Size.DistanceAu;
    EXPECT_LT(Relative(V.Size.EquatorialArcsec, R.EquatorialArcsec), Tolerance)
        << V.Size.EquatorialArcsec;
    // The polar size adds the pole's tilt; the aim for it is 5e-4.
    EXPECT_LT(Relative(V.Size.PolarArcsec, R.PolarArcsec), 5e-4) << V.Size.PolarArcsec;
    if (R.Body == TBody::Saturn)
        EXPECT_LT(Relative(V.Size.RingArcsec, R.RingArcsec), Tolerance) << V.Size.RingArcsec;
    else
        EXPECT_EQ(V.Size.RingArcsec, 0.0);
    // D from the pole and the direction: Plan94's directions are off by up
    // to 90 arcseconds for the outer planets (0.025 degrees).
    EXPECT_NEAR(V.SubObserverLatitudeDeg, R.DDeg, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Table, EphemerisAgainstReference, ::testing::ValuesIn(Reference()),
                         [](const auto& Info) { return Info.param.Name; });

// The polar size as seen depends on the tilt: Saturn's disc looks rounder
// with the rings open than edge-on, and the reference rows show by how much.
TEST(EphemerisPolarSize, SaturnFlatteningFollowsTheRingTilt) {
    const TReferenceRow* Closed = nullptr;
    const TReferenceRow* Open = nullptr;
    for (const TReferenceRow& R : Reference()) {
        if (R.Name == "saturn_2009_rings_closed") Closed = &R;
        if (R.Name == "saturn_2017_rings_open_north") Open = &R;
    }
    ASSERT_NE(Closed, nullptr);
    ASSERT_NE(Open, nullptr);
    const TApparentSize C = ApparentSize(TBody::Saturn, Closed->UnixUtc);
    const TApparentSize O = ApparentSize(TBody::Saturn, Open->UnixUtc);
    // Edge-on the outline is the body's own: 54364 / 60268.
    EXPECT_NEAR(C.PolarArcsec / C.EquatorialArcsec, 54364.0 / 60268.0, 1e-6);
    EXPECT_NEAR(O.PolarArcsec / O.EquatorialArcsec, Open->PolarArcsec / Open->EquatorialArcsec,
                2e-4);
    EXPECT_GT(O.PolarArcsec / O.EquatorialArcsec - C.PolarArcsec / C.EquatorialArcsec, 0.015);
}

// From a place on the Earth the Moon high in the sky is nearer by almost an
// Earth radius: the place must change the result by far more than the
// tolerance of the table, which the topocentric rows then check.
TEST(EphemerisObserver, MoonHighInTheSkyLooksLarger) {
    double Largest = 0;
    for (const TReferenceRow& R : Reference()) {
        if (R.Body != TBody::Moon || !R.Topocentric) continue;
        const double Geocentric = ApparentSize(TBody::Moon, R.UnixUtc).EquatorialArcsec;
        const double FromPlace = ApparentSize(TBody::Moon, R.UnixUtc, &R.Observer).EquatorialArcsec;
        Largest = std::fmax(Largest, (FromPlace - Geocentric) / Geocentric);
    }
    EXPECT_GT(Largest, 0.005);
}

// TT - UTC steps by one second at a leap second and holds between them;
// before 1960 it follows the record of the Earth's rotation.
struct TTimeStep {
    const char* Name;
    double UnixUtc;
    double TtMinusUtc;
    double Tolerance;
};

class EphemerisTimeScale : public ::testing::TestWithParam<TTimeStep> {};

TEST_P(EphemerisTimeScale, TtMinusUtc) {
    EXPECT_NEAR(TtMinusUtc(GetParam().UnixUtc), GetParam().TtMinusUtc, GetParam().Tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EphemerisTimeScale,
    ::testing::Values(TTimeStep{"LastSecondOf2016", 1483228799.0, 68.184, 1e-9},
                      TTimeStep{"FirstSecondOf2017", 1483228800.0, 69.184, 1e-9},
                      TTimeStep{"HalfASecondBefore2017", 1483228799.5, 68.184, 1e-9},
                      TTimeStep{"Mid1972BeforeItsLeap", 78796799.0, 42.184, 1e-9},
                      TTimeStep{"Start1972AfterItsLeap", 78796800.0, 43.184, 1e-9},
                      TTimeStep{"Year2050KeepsTheLastCount", 2524608000.0, 69.184, 1e-9},
                      // 1950: TT - UT was 29.1 s (Astronomical Almanac), not UTC's 32.184.
                      TTimeStep{"Year1950FromTheRecord", -631152000.0, 29.1, 0.3}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(EphemerisTimeScale, LeapSecondMovesTheMoonByTwoSecondsOfTime) {
    // Across the leap second one second of Unix time is two of TT: the
    // Moon's distance changes as over two seconds, not one.
    const double Before = ApparentSize(TBody::Moon, 1483228799.0).DistanceAu;
    const double After = ApparentSize(TBody::Moon, 1483228800.0).DistanceAu;
    const double Later = ApparentSize(TBody::Moon, 1483228801.0).DistanceAu;
    EXPECT_NEAR((After - Before) / (Later - After), 2.0, 0.01);
}

struct TBadInput {
    const char* Name;
    double UnixUtc;
    bool HasObserver;
    TObserver Observer;
};

class EphemerisRefuses : public ::testing::TestWithParam<TBadInput> {};

TEST_P(EphemerisRefuses, WithInvalidArgument) {
    const TBadInput& B = GetParam();
    EXPECT_THROW(ApparentSize(TBody::Jupiter, B.UnixUtc, B.HasObserver ? &B.Observer : nullptr),
                 std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EphemerisRefuses,
    ::testing::Values(TBadInput{"NotANumberTime", std::nan(""), false, {}},
                      TBadInput{"InfiniteTime", HUGE_VAL, false, {}},
                      TBadInput{"LatitudeBeyondThePole", 0.0, true, {10.0, 90.5, 0.0}},
                      TBadInput{"LongitudeNotANumber", 0.0, true, {std::nan(""), 50.0, 0.0}},
                      TBadInput{"HeightInSpace", 0.0, true, {10.0, 50.0, 4.0e8}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(EphemerisRange, YearsOutsideTheFitAreFlagged) {
    EXPECT_FALSE(ViewOfBody(TBody::Mars, 0.0).OutsideFittedYears);           // 1970
    EXPECT_TRUE(ViewOfBody(TBody::Mars, -2303683200.0).OutsideFittedYears);  // 1897
    EXPECT_TRUE(ViewOfBody(TBody::Mars, 4139520000.0).OutsideFittedYears);   // 2101
    EXPECT_GT(ViewOfBody(TBody::Mars, 4139520000.0).Size.EquatorialArcsec, 3.0);
}

}  // namespace
}  // namespace trosk
