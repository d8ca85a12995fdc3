// The limb of a planet or of the Moon, found in the picture to a fraction of
// a pixel: a stroke's ends snapped onto it, and an ellipse fitted to the
// whole disc with the uncertainty of its axes. Pure C++, no Qt.
//
// The edge is modelled, not thresholded: a limb-darkened disc blurred by the
// seeing has its steepest slope and its half-brightness point inside the
// true edge, so both would make every disc look too small.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Graphics.h"

namespace trosk {

struct TPointD {
    double X = 0;
    double Y = 0;
};  // picture pixel (x, y) has its centre at (x, y)

struct TDiscFit {
    bool Found = false;
    double CentreX = 0, CentreY = 0;
    double MajorPx = 0, MinorPx = 0;  // full axes (diameters) of the fitted ellipse
    double AngleDeg = 0;              // major axis direction: degrees from +x towards +y (down)
    double MajorSigmaPx = 0, MinorSigmaPx = 0;  // one-sigma uncertainties of the axes
    int32_t EdgePoints = 0;                     // limb points used
    // Empty when the edge is explained by the model; otherwise a short German
    // sentence ("Rand unsicher: ...") that the window shows instead of a tight
    // uncertainty.
    std::string Caution;
    // Saturn: the ring's outline, fitted beside the globe when it is seen.
    bool RingFound = false;
    double RingMajorPx = 0, RingMinorPx = 0;
    double RingMajorSigmaPx = 0, RingMinorSigmaPx = 0;
};

// What the ephemeris knows of the disc's shape as seen; 0 = unknown. The fit
// may lean on it but must also work without it.
struct TDiscPrior {
    double PolarToEquatorial = 0;  // apparent polar / equatorial diameter
    double RingToEquatorial = 0;   // ring outer diameter / equatorial diameter (Saturn)
};

// A and B: a stroke drawn roughly across the disc, its ends within a few pixels of the limb.
TDiscFit FitDisc(const TBitmap24& Picture, TPointD A, TPointD B);
TDiscFit FitDisc(const TBitmap24& Picture, TPointD A, TPointD B, const TDiscPrior& Prior);

// Each end within a few pixels of a limb moves onto it along the stroke; others stay.
std::array<TPointD, 2> SnapToLimb(const TBitmap24& Picture, TPointD A, TPointD B);

// One end of a stroke after snapping: where it is, whether it moved onto a
// limb, and the one-sigma uncertainty of its place along the stroke.
enum class TEdgeKind : int32_t {
    None,        // no edge reached: the end stays where the user put it
    Limb,        // the lit limb of the disc
    Terminator,  // the shadow line of a phase, not the limb
    Other,       // a moon, a ring, a crater rim, text: an edge that is not the limb
};

struct TSnappedEnd {
    TPointD Point;
    bool OnLimb = false;
    double SigmaPx = 0;  // 0 when the end did not move
    TEdgeKind Kind = TEdgeKind::None;
    std::string Caution;  // German, empty when the end sits on a limb the model explains
};

// SnapToLimb with what the window needs to state the length's uncertainty.
std::array<TSnappedEnd, 2> SnapEndsToLimb(const TBitmap24& Picture, TPointD A, TPointD B);

}  // namespace trosk
