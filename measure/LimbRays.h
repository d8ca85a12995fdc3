// Looking along lines through the picture: the steepest fall of brightness,
// the disc's side and a first circle from the stroke, and the edge on rays
// from the centre.
#pragma once

#include <array>
#include <vector>

#include "measure/LimbCommon.h"
#include "measure/LimbEllipse.h"

namespace trosk::limb {

struct TProbe {
    bool Found = false;
    double S = 0;      // place along the line
    double Slope = 0;  // fall of brightness per pixel there
};

// The steepest fall of brightness along Origin + s Dir for s in [S0, S1],

struct TStart {
    bool Ok = false;
    bool DarkDisc = false;
    double Inside = 0, Outside = 0;  // brightness after turning a dark disc over
    TEllipse Circle;
};


// The steepest fall of brightness along Origin + s Dir for s in [S0, S1],
// to a fraction of the sampling step. Only the part on the picture is looked at.
TProbe SteepestFall(const TLuma& Luma, TPointD Origin, TPointD Dir, double S0, double S1);

// Where along Origin + s Dir, s in (0, Limit], the brightness first drops
// below Threshold; -1 when it does not (or the line leaves the picture).
double FirstBelow(const TLuma& Luma, TPointD Origin, TPointD Dir, double Limit, double Threshold);

// Median brightness at points Origin + s Dir for s in [S0, S1] that lie on the picture.
double MedianAlong(const TLuma& Luma, TPointD Origin, TPointD Dir, double S0, double S1,
                   bool& Any);

// The part [S0, S1] of the line Origin + s Dir that lies on the picture,
// narrowed in place; false when none of it does.
bool ClipToPicture(const TLuma& Luma, TPointD Origin, TPointD Dir, double& S0, double& S1);

// A stroke's ends pulled in along it to just outside where it meets the disc,
// for ends that lie in open sky beyond the reach of the end search: people
// drag across a disc generously. Other ends are left where they are.
std::array<TPointD, 2> EndsNearLimb(const TLuma& Luma, TPointD A, TPointD B);

// The disc's side, its contrast and a first circle from the stroke; turns
// Luma over for a dark disc.
TStart StartFromStroke(TLuma& Luma, TPointD A, TPointD B);

int RayCount(double Radius);

// On each of Rays rays from E's centre, the steepest fall within HalfWindow
// of E; faint edges are marked not valid.
std::vector<TRayEdge> FindRayEdges(const TLuma& Luma, const TEllipse& E, int Rays,
                                   double HalfWindow);

}  // namespace trosk::limb

namespace trosk::limb {

// On each of Rays rays from Centre, the candidates between S0 and S1 (at
// most a few, the highest steps first), looked for at about Samples points
// (never closer than the profile step). Inside and Outside: the disc's and
// the sky's brightness.
std::vector<std::vector<TEdgeCandidate>> FindEdgeCandidates(const TLuma& Luma, TPointD Centre,
                                                            int Rays, double S0, double S1,
                                                            double Inside, double Outside,
                                                            int Samples = 360);

}  // namespace trosk::limb
