// The disc's outline: an ellipse in a form without a singular direction for
// a circle, the points where rays met an edge, and robust fits through them.
#pragma once

#include <cmath>
#include <vector>

#include "measure/Limb.h"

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
    bool Wide = false;
};


// Least-squares circle through points (algebraic, Kasa).
bool CircleThrough(const std::vector<TPointD>& Points, TEllipse& Circle);

// Distance-like misfit of a point: how far outside (positive) the ellipse it
// lies along its ray from the centre.
double RayMisfit(const TEllipse& E, double X, double Y);

// Fits the ellipse to the valid points with Tukey weights and marks the
// points that agree with it. False when too few agree.
bool FitEllipseToEdges(std::vector<TRayEdge>& Edges, TEllipse& E, bool AllowShape);

}  // namespace trosk::limb
