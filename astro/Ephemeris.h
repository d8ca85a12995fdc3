// Apparent sizes of the Sun, the Moon and the planets at a given moment, as
// seen from the Earth's centre or from a place on its surface. Pure C++ on
// ERFA (the IAU SOFA routines), no Qt.
#pragma once

#include <cstdint>

namespace trosk {

enum class TBody { Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune };

struct TObserver {            // on the Earth's surface (WGS84)
    double LongitudeDeg = 0;  // east positive
    double LatitudeDeg = 0;   // north positive
    double HeightM = 0;
};

struct TApparentSize {
    double EquatorialArcsec = 0;  // apparent equatorial diameter
    double PolarArcsec = 0;       // apparent polar diameter as seen (tilt of the pole included)
    double RingArcsec = 0;        // Saturn: outer edge of the A ring across; 0 for the others
    double DistanceAu = 0;        // light-time corrected distance from the observer
};

// Observer == nullptr: as seen from the Earth's centre.
// Throws std::invalid_argument for a time or a place that is not a finite
// number, a latitude outside -90..90 degrees or a height outside
// -11 km..100 km.
TApparentSize ApparentSize(TBody Body, double UnixSecondsUtc, const TObserver* Observer = nullptr);

// Everything the computation of ApparentSize found, for a window that wants
// to show more than the sizes.
struct TBodyView {
    TApparentSize Size;
    double SubObserverLatitudeDeg = 0;  // D: planetocentric latitude of the point facing us
    double TtMinusUtcSeconds = 0;       // the time-scale step that was applied
    // The moment lies outside 1900..2100, where the series behind the
    // positions are fitted: the result is less accurate than stated.
    bool OutsideFittedYears = false;
};

TBodyView ViewOfBody(TBody Body, double UnixSecondsUtc, const TObserver* Observer = nullptr);

// TT - UTC in seconds at the given UTC moment: the leap seconds of ERFA's
// table plus 32.184 s from 1960 on; before UTC existed, a model of TT - UT.
double TtMinusUtc(double UnixSecondsUtc);

// The mean radii behind the sizes, in km (IAU working group on cartographic
// coordinates and rotational elements, 2015; 1-bar level for the giants).
struct TBodyRadii {
    double EquatorialKm = 0;
    double PolarKm = 0;
};
TBodyRadii RadiiOf(TBody Body);

// Outer edge of Saturn's A ring, in km from the planet's centre.
inline constexpr double SaturnRingOuterRadiusKm = 136775.0;

}  // namespace trosk
