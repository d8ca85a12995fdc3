// The disc's outline: an ellipse in a form without a singular direction for
// a circle, the points where rays met an edge, and robust fits through them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "measure/Limb.h"
#include "measure/LimbCommon.h"

namespace trosk::limb {

// An ellipse as centre, mean radius and two shape terms: a point D from the
// centre lies on it where D' Q D = 1 with
// Q = [[1 + E1, E2], [E2, 1 - E1]] / R^2. A circle has E1 = E2 = 0 and no
// direction, which this form handles without a singular parameter.
struct TEllipse {
    double Cx = 0, Cy = 0, R = 0, E1 = 0, E2 = 0;

    double Q2(double Dx, double Dy) const {
        return ((1 + E1) * Dx * Dx + 2 * E2 * Dx * Dy + (1 - E1) * Dy * Dy) / (R * R);
    }
    // Distance from the centre to the ellipse along the unit direction (Ux, Uy).
    double RadiusAlong(double Ux, double Uy) const { return 1 / std::sqrt(Q2(Ux, Uy)); }
    double Eccentricity() const { return std::hypot(E1, E2); }
    double SemiMajor() const { return R / std::sqrt(1 - Eccentricity()); }
    double SemiMinor() const { return R / std::sqrt(1 + Eccentricity()); }
    bool Sane() const {
        return R > 0 && std::isfinite(Cx) && std::isfinite(Cy) && Eccentricity() < 0.8;
    }
};

struct TRayEdge {
    bool Valid = false;
    bool Inlier = false;
    double X = 0, Y = 0;
    double Slope = 0;
    double Width = 0;
};


// A fall of brightness on a ray that could be a limb: from the disc's
// brightness down to near the sky's. Falls that end well above the sky (a
// mare's edge, a belt, the inner edge of a ring seen against the globe)
// are not candidates.
struct TEdgeCandidate {
    double X = 0, Y = 0;
    double S = 0;     // distance along the ray
    double Step = 0;   // brightness fallen across the edge
    double Width = 0;  // the step over its steepest slope: how wide the edge is
};

// The circle best supported by the candidates: the most rays with a
// candidate near it, its radius within [RMin, RMax] and its centre within
// MaxShift of Near; Allowance (a fraction of the radius) widens the
// tolerance for a flattening known beforehand. Inlier marks the rays that support it. A limb seen over
// half its circumference (a phase, a globe behind rings) still wins over
// the terminator, the rings and features inside the disc, none of which is
// a circle.
bool RansacCircle(const std::vector<std::vector<TEdgeCandidate>>& Candidates, double RMin,
                  double RMax, TPointD Near, double MaxShift, double Allowance,
                  TEllipse& Circle, std::vector<bool>& Inlier);

// Saturn's ring: an ellipse centred on the globe through the outermost
// candidates beyond the globe. Axes are full axes; false when no ellipse is
// supported by enough rays.
struct TRingOutline {
    double MajorPx = 0, MinorPx = 0, MajorSigmaPx = 0, MinorSigmaPx = 0;
    TEllipse Shape;  // the outline itself, centred on the globe
};
bool FitRingOutline(const std::vector<std::vector<TEdgeCandidate>>& Candidates,
                    const TEllipse& Globe, TRingOutline& Ring);

// Saturn's globe inside its rings' outline: centred on it, its axes along
// the ring's (the equator lies in the ring plane), R its mean radius. Its
// axis ratio as seen is PolarToEquatorial when known (from the ephemeris),
// else it follows from the ring's opening and Saturn's flattening.
TEllipse GlobeInRings(const TEllipse& Ring, double R, double PolarToEquatorial);

// The rays (Rays of them, evenly round from +x) on which Saturn's globe
// meets the sky: beyond its limb lies the gap inside the rings (towards
// the ring's ends), or the ring lies well inside the limb (towards the
// poles). In and Out: how far inside and outside the limb the pixels of
// each ray stay clear of the ring.
std::vector<bool> RingClear(const TEllipse& Globe, const TEllipse& Ring, int Rays,
                            std::vector<double>& In, std::vector<double>& Out);

// Least-squares circle through points (algebraic, Kasa).
bool CircleThrough(const std::vector<TPointD>& Points, TEllipse& Circle);

// Distance-like misfit of a point: how far outside (positive) the ellipse it
// lies along its ray from the centre.
double RayMisfit(const TEllipse& E, double X, double Y);

// Fits the ellipse to the valid points with Tukey weights and marks the
// points that agree with it. False when fewer than MinShare of all rays agree.
// Without AllowShape the shape terms stay as they are, with FixCentre the centre.
bool FitEllipseToEdges(std::vector<TRayEdge>& Edges, TEllipse& E, bool AllowShape,
                       double MinShare = MinInlierShare, bool FixCentre = false);

}  // namespace trosk::limb
