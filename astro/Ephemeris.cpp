// Positions from ERFA's analytical series (Earth: EPV00, planets: Plan94,
// Moon: Moon98), light-time corrected; radii and pole directions of the IAU
// working group on cartographic coordinates and rotational elements (2015).
#include "astro/Ephemeris.h"

// Local
#include <erfa.h>
#include <erfam.h>

// Standard
#include <array>
#include <cmath>
#include <stdexcept>

namespace trosk {
namespace {

using TVec = std::array<double, 3>;

constexpr double UnixEpochJd = 2440587.5;  // 1970-01-01 00:00 UTC
constexpr double TtMinusTai = 32.184;      // seconds, by definition
constexpr double KmPerAu = ERFA_DAU / 1000.0;
constexpr double LightAuPerDay = ERFA_CMPS * ERFA_DAYSEC / ERFA_DAU;
// The light time converges by a factor v/c (1e-4) per round: three rounds
// leave far less than a metre.
constexpr int LightTimeRounds = 3;
// First year of UTC in ERFA's leap-second table.
constexpr int FirstUtcYear = 1960;
// The years over which EPV00 and Plan94 are fitted to JPL's ephemerides
// with the accuracy the program promises.
constexpr int FirstFittedYear = 1900;
constexpr int LastFittedYear = 2100;
// An observer's height: from the deepest sea floor to the edge of space.
constexpr double LowestHeightM = -11000.0;
constexpr double HighestHeightM = 100000.0;

TVec Sub(const TVec& A, const TVec& B) { return {A[0] - B[0], A[1] - B[1], A[2] - B[2]}; }
TVec Add(const TVec& A, const TVec& B) { return {A[0] + B[0], A[1] + B[1], A[2] + B[2]}; }
double Dot(const TVec& A, const TVec& B) { return A[0] * B[0] + A[1] * B[1] + A[2] * B[2]; }
double Norm(const TVec& A) { return std::sqrt(Dot(A, A)); }

struct TCalendarDay {
    int Year = 0, Month = 0, Day = 0;
    double Fraction = 0;  // of the day
    double WholeDaysJd = 0;
};

TCalendarDay CalendarDayOf(double UnixSecondsUtc) {
    // Unix time counts every day as 86400 s, so the UTC day and its
    // fraction follow without the leap seconds.
    const double Days = std::floor(UnixSecondsUtc / ERFA_DAYSEC);
    TCalendarDay C;
    C.WholeDaysJd = UnixEpochJd + Days;
    C.Fraction = (UnixSecondsUtc - Days * ERFA_DAYSEC) / ERFA_DAYSEC;
    double Fd = 0;
    if (eraJd2cal(C.WholeDaysJd, 0.0, &C.Year, &C.Month, &C.Day, &Fd) != 0)
        throw std::invalid_argument("Zeitpunkt außerhalb des berechenbaren Bereichs");
    return C;
}

// TT - UT in seconds before UTC existed (Espenak and Meeus's polynomials to
// the historical record); UT and the clock time were one then.
double TtMinusUtModel(double Year) {
    if (Year >= 1941) {
        const double T = Year - 1950;
        return 29.07 + 0.407 * T - T * T / 233 + T * T * T / 2547;
    }
    if (Year >= 1920) {
        const double T = Year - 1920;
        return 21.20 + 0.84493 * T - 0.0761 * T * T + 0.0020936 * T * T * T;
    }
    if (Year >= 1900) {
        const double T = Year - 1900;
        return -2.79 + 1.494119 * T - 0.0598939 * T * T + 0.0061966 * T * T * T -
               0.000197 * T * T * T * T;
    }
    if (Year >= 1860) {
        const double T = Year - 1860;
        return 7.62 + 0.5737 * T - 0.251754 * T * T + 0.01680668 * std::pow(T, 3) -
               0.0004473624 * std::pow(T, 4) + std::pow(T, 5) / 233174;
    }
    if (Year >= 1800) {
        const double T = Year - 1800;
        return 13.72 - 0.332447 * T + 0.0068612 * T * T + 0.0041116 * std::pow(T, 3) -
               0.00037436 * std::pow(T, 4) + 0.0000121272 * std::pow(T, 5) -
               0.0000001699 * std::pow(T, 6) + 0.000000000875 * std::pow(T, 7);
    }
    const double U = (Year - 1820) / 100;
    return -20 + 32 * U * U;
}

double TtMinusUtcOf(const TCalendarDay& C) {
    double LeapSeconds = 0;
    const int Status = eraDat(C.Year, C.Month, C.Day, C.Fraction, &LeapSeconds);
    // Status 1 also flags years past the table's end: the last known count
    // of leap seconds then stays, as it does for every clock.
    if (Status < 0 || C.Year < FirstUtcYear) return TtMinusUtModel(C.Year + (C.Month - 0.5) / 12);
    return LeapSeconds + TtMinusTai;
}

struct TMoment {
    double Tt1 = 0, Tt2 = 0;  // TT as a two-part Julian date (TDB taken as TT)
    double Ut1 = 0, Ut2 = 0;  // UT taken as UTC (|UT1 - UTC| < 0.9 s)
};

// Unit vector of a pole given by right ascension and declination in degrees.
TVec PoleVector(double RaDeg, double DecDeg) {
    TVec P{};
    eraS2c(RaDeg * ERFA_DD2R, DecDeg * ERFA_DD2R, P.data());
    return P;
}

double SinDeg(double X) { return std::sin(X * ERFA_DD2R); }
double CosDeg(double X) { return std::cos(X * ERFA_DD2R); }

// North pole of the body's rotation in ICRF, at TDB days D since J2000.
TVec PoleOf(TBody Body, double D) {
    const double T = D / ERFA_DJC;
    switch (Body) {
        case TBody::Sun:
            return PoleVector(286.13, 63.87);
        case TBody::Moon: {
            const double E1 = 125.045 - 0.0529921 * D, E2 = 250.089 - 0.1059842 * D;
            const double E3 = 260.008 + 13.0120009 * D, E4 = 176.625 + 13.3407154 * D;
            const double E6 = 357.529 + 0.9856003 * D, E7 = 311.589 + 26.4057084 * D;
            const double E10 = 15.134 - 0.1589763 * D, E13 = 25.053 + 12.9590088 * D;
            const double Ra = 269.9949 + 0.0031 * T - 3.8787 * SinDeg(E1) - 0.1204 * SinDeg(E2) +
                              0.0700 * SinDeg(E3) - 0.0172 * SinDeg(E4) + 0.0072 * SinDeg(E6) -
                              0.0052 * SinDeg(E10) + 0.0043 * SinDeg(E13);
            const double Dec = 66.5392 + 0.0130 * T + 1.5419 * CosDeg(E1) + 0.0239 * CosDeg(E2) -
                               0.0278 * CosDeg(E3) + 0.0068 * CosDeg(E4) - 0.0029 * CosDeg(E6) +
                               0.0009 * CosDeg(E7) + 0.0008 * CosDeg(E10) - 0.0009 * CosDeg(E13);
            return PoleVector(Ra, Dec);
        }
        case TBody::Mercury:
            return PoleVector(281.0103 - 0.0328 * T, 61.4155 - 0.0049 * T);
        case TBody::Venus:
            return PoleVector(272.76, 67.16);
        case TBody::Mars: {
            const double Ra = 317.269202 - 0.10927547 * T +
                              0.000068 * SinDeg(198.991226 + 19139.4819985 * T) +
                              0.000238 * SinDeg(226.292679 + 38280.8511281 * T) +
                              0.000052 * SinDeg(249.663391 + 57420.7251593 * T) +
                              0.000009 * SinDeg(266.183510 + 76560.6367950 * T) +
                              0.419057 * SinDeg(79.398797 + 0.5042615 * T);
            const double Dec = 54.432516 - 0.05827105 * T +
                               0.000051 * CosDeg(122.433576 + 19139.9407476 * T) +
                               0.000141 * CosDeg(43.058401 + 38280.8753272 * T) +
                               0.000031 * CosDeg(57.663379 + 57420.7517205 * T) +
                               0.000005 * CosDeg(79.476401 + 76560.6495004 * T) +
                               1.591274 * CosDeg(166.325722 + 0.5042615 * T);
            return PoleVector(Ra, Dec);
        }
        case TBody::Jupiter: {
            const double Ja = 99.360714 + 4850.4046 * T, Jb = 175.895369 + 1191.9605 * T;
            const double Jc = 300.323162 + 262.5475 * T, Jd = 114.012305 + 6070.2476 * T;
            const double Je = 49.511251 + 64.3 * T;
            const double Ra = 268.056595 - 0.006499 * T + 0.000117 * SinDeg(Ja) +
                              0.000938 * SinDeg(Jb) + 0.001432 * SinDeg(Jc) + 0.00003 * SinDeg(Jd) +
                              0.00215 * SinDeg(Je);
            const double Dec = 64.495303 + 0.002413 * T + 0.00005 * CosDeg(Ja) +
                               0.000404 * CosDeg(Jb) + 0.000617 * CosDeg(Jc) -
                               0.000013 * CosDeg(Jd) + 0.000926 * CosDeg(Je);
            return PoleVector(Ra, Dec);
        }
        case TBody::Saturn:
            return PoleVector(40.589 - 0.036 * T, 83.537 - 0.004 * T);
        case TBody::Uranus:
            return PoleVector(257.311, -15.175);
        case TBody::Neptune: {
            const double N = 357.85 + 52.316 * T;
            return PoleVector(299.36 + 0.70 * SinDeg(N), 43.46 - 0.51 * CosDeg(N));
        }
    }
    throw std::invalid_argument("Unbekannter Himmelskörper");
}

int Plan94Number(TBody Body) {
    switch (Body) {
        case TBody::Mercury:
            return 1;
        case TBody::Venus:
            return 2;
        case TBody::Mars:
            return 4;
        case TBody::Jupiter:
            return 5;
        case TBody::Saturn:
            return 6;
        case TBody::Uranus:
            return 7;
        case TBody::Neptune:
            return 8;
        case TBody::Sun:
        case TBody::Moon:
            break;
    }
    return 0;
}

struct TPosVel {
    TVec P{};  // au
    TVec V{};  // au per day
    // Where the motion leads in Days (negative: back), along a straight line.
    TVec At(double Days) const {
        return {P[0] + V[0] * Days, P[1] + V[1] * Days, P[2] + V[2] * Days};
    }
};

TPosVel EarthHeliocentric(double Tt1, double Tt2) {
    double Pvh[2][3], Pvb[2][3];
    eraEpv00(Tt1, Tt2, Pvh, Pvb);  // status 1 only warns: outside 1900..2100
    return {{Pvh[0][0], Pvh[0][1], Pvh[0][2]}, {Pvh[1][0], Pvh[1][1], Pvh[1][2]}};
}

// Heliocentric position of a planet (or the Sun, at the origin), in au.
TVec BodyHeliocentric(TBody Body, double Tt1, double Tt2) {
    if (Body == TBody::Sun) return {0, 0, 0};
    double Pv[2][3];
    if (eraPlan94(Tt1, Tt2, Plan94Number(Body), Pv) == 2)
        throw std::invalid_argument("Zeitpunkt außerhalb des berechenbaren Bereichs");
    return {Pv[0][0], Pv[0][1], Pv[0][2]};
}

TPosVel MoonGeocentric(double Tt1, double Tt2) {
    double Pv[2][3];
    eraMoon98(Tt1, Tt2, Pv);
    return {{Pv[0][0], Pv[0][1], Pv[0][2]}, {Pv[1][0], Pv[1][1], Pv[1][2]}};
}

// The observer's place relative to the Earth's centre, in the celestial
// frame (GCRS), au. Polar motion is left out (a few metres).
TVec ObserverGeocentric(const TObserver& O, const TMoment& M) {
    double Itrs[3];
    if (eraGd2gc(1 /* WGS84 */, O.LongitudeDeg * ERFA_DD2R, O.LatitudeDeg * ERFA_DD2R, O.HeightM,
                 Itrs) != 0)
        throw std::invalid_argument("Ungültiger Beobachtungsort");
    double C2t[3][3], Gcrs[3];
    eraC2t06a(M.Tt1, M.Tt2, M.Ut1, M.Ut2, 0.0, 0.0, C2t);
    eraTrxp(C2t, Itrs, Gcrs);
    return {Gcrs[0] / ERFA_DAU, Gcrs[1] / ERFA_DAU, Gcrs[2] / ERFA_DAU};
}

void CheckInput(double UnixSecondsUtc, const TObserver* Observer) {
    if (!std::isfinite(UnixSecondsUtc)) throw std::invalid_argument("Ungültiger Zeitpunkt");
    if (Observer == nullptr) return;
    if (!std::isfinite(Observer->LongitudeDeg) || !std::isfinite(Observer->LatitudeDeg) ||
        !std::isfinite(Observer->HeightM) || std::fabs(Observer->LatitudeDeg) > 90.0 ||
        Observer->HeightM < LowestHeightM || Observer->HeightM > HighestHeightM)
        throw std::invalid_argument("Ungültiger Beobachtungsort");
}

double DiameterArcsec(double RadiusKm, double DistanceKm) {
    // The disc's edge is where the lines of sight touch the body: the
    // half-angle is asin(r / d), which matters for the Moon at 1e-5.
    return 2.0 * std::asin(RadiusKm / DistanceKm) * ERFA_DR2AS;
}

}  // namespace

TBodyRadii RadiiOf(TBody Body) {
    switch (Body) {
        case TBody::Sun:
            return {695700.0, 695700.0};
        case TBody::Moon:
            return {1737.4, 1737.4};
        case TBody::Mercury:
            return {2440.53, 2438.26};
        case TBody::Venus:
            return {6051.8, 6051.8};
        case TBody::Mars:
            return {3396.19, 3376.20};
        case TBody::Jupiter:
            return {71492.0, 66854.0};
        case TBody::Saturn:
            return {60268.0, 54364.0};
        case TBody::Uranus:
            return {25559.0, 24973.0};
        case TBody::Neptune:
            return {24764.0, 24341.0};
    }
    throw std::invalid_argument("Unbekannter Himmelskörper");
}

double TtMinusUtc(double UnixSecondsUtc) {
    CheckInput(UnixSecondsUtc, nullptr);
    return TtMinusUtcOf(CalendarDayOf(UnixSecondsUtc));
}

TBodyView ViewOfBody(TBody Body, double UnixSecondsUtc, const TObserver* Observer) {
    CheckInput(UnixSecondsUtc, Observer);
    const TBodyRadii Radii = RadiiOf(Body);  // rejects an unknown body first

    const TCalendarDay C = CalendarDayOf(UnixSecondsUtc);
    TBodyView View;
    View.TtMinusUtcSeconds = TtMinusUtcOf(C);
    View.OutsideFittedYears = C.Year < FirstFittedYear || C.Year > LastFittedYear;
    TMoment M;
    M.Ut1 = C.WholeDaysJd;
    M.Ut2 = C.Fraction;
    M.Tt1 = C.WholeDaysJd;
    M.Tt2 = C.Fraction + View.TtMinusUtcSeconds / ERFA_DAYSEC;

    const TVec ObserverOffset =
        Observer != nullptr ? ObserverGeocentric(*Observer, M) : TVec{0, 0, 0};

    // Where the body was when the light left it that reaches us now, in
    // the solar system's frame as JPL's astrometric ranges are: heliocentric
    // positions (the Sun's own motion during the light time is a few km).
    // The Moon too: the Earth moves 38 km while its light travels, 1e-4 of
    // its distance. Over the Moon's 1.3 s of light time the Earth and the
    // Moon move on straight lines to within millimetres, so their series
    // are evaluated once; a planet's is evaluated again at each round.
    const TPosVel Earth = EarthHeliocentric(M.Tt1, M.Tt2);
    const TVec ObserverHelio = Add(Earth.P, ObserverOffset);
    const TPosVel Moon = Body == TBody::Moon ? MoonGeocentric(M.Tt1, M.Tt2) : TPosVel{};
    TVec ToBody{};
    double LightDays = 0;
    for (int Round = 0; Round < LightTimeRounds; ++Round) {
        const TVec BodyHelio = Body == TBody::Moon
                                   ? Add(Earth.At(-LightDays), Moon.At(-LightDays))
                                   : BodyHeliocentric(Body, M.Tt1, M.Tt2 - LightDays);
        ToBody = Sub(BodyHelio, ObserverHelio);
        LightDays = Norm(ToBody) / LightAuPerDay;
    }
    const double DistanceAu = Norm(ToBody);
    const double DistanceKm = DistanceAu * KmPerAu;

    // D: the pole's tilt towards us, from the body's pole at the time the
    // light left it and the direction back to us.
    const TVec Pole = PoleOf(Body, (M.Tt1 - ERFA_DJ00) + (M.Tt2 - LightDays));
    const double SinD = -Dot(Pole, ToBody) / DistanceAu;
    const double D = std::asin(std::fmax(-1.0, std::fmin(1.0, SinD)));
    View.SubObserverLatitudeDeg = D * ERFA_DR2D;

    // The outline of an oblate spheroid seen at latitude D is an ellipse
    // with the equatorial radius and a * sqrt(1 - e^2 cos^2 D).
    const double Ratio = Radii.PolarKm / Radii.EquatorialKm;
    const double E2 = 1.0 - Ratio * Ratio;
    const double CosD = std::cos(D);
    const double SeenPolarKm = Radii.EquatorialKm * std::sqrt(1.0 - E2 * CosD * CosD);

    View.Size.DistanceAu = DistanceAu;
    View.Size.EquatorialArcsec = DiameterArcsec(Radii.EquatorialKm, DistanceKm);
    View.Size.PolarArcsec = DiameterArcsec(SeenPolarKm, DistanceKm);
    View.Size.RingArcsec =
        Body == TBody::Saturn ? DiameterArcsec(SaturnRingOuterRadiusKm, DistanceKm) : 0.0;
    return View;
}

TApparentSize ApparentSize(TBody Body, double UnixSecondsUtc, const TObserver* Observer) {
    return ViewOfBody(Body, UnixSecondsUtc, Observer).Size;
}

}  // namespace trosk
