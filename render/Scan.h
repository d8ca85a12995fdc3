// What the three scans of a segment share: the scan's set-up, the names of
// the scan kinds and the rules that end a row and carry its start to the next.
// Internal to render/.
#pragma once

#include <cstdint>

#include "render/AaLines.h"

namespace trosk {

// Which road a segment's pixels take; all three give the same visits and
// bytes, the plain one being the yardstick of the others.
enum class TAaLine::TScanKind : uint8_t {
    Plain,  // every step in full: patterns, huge coordinates, very wide pens
    Quick,  // solid pens: carried whole-number numerators and the coverage table
    Band,   // solid pens without cuts on a downward run: only the band's pixels
};

// What one segment's scan needs, worked out from the style, the ends and
// the bitmap before any pixel is touched.
struct TAaLine::TScan {
    int32_t X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;  // in scan order
    bool Swapped = false;
    double Wp = 0;                 // padded width
    int32_t R = 0;                 // box margin
    int Dir = 1;                   // +1: columns left to right, -1: right to left
    int64_t Top = 0, Bottom = -1;  // rows, inclusive, within the bitmap
    int64_t Start = 0, Last = -1;  // first row's start column and the rows' last column
    uint8_t Pen[3] = {0, 0, 0};    // blue, green, red
    // The cuts as the caller asked for them; both ends free without join cuts.
    bool NoStartJoin = true, NoEndJoin = true;
    double StartCut = 0, EndCut = 0, SegSlope = 0;
    double PatternPos = 0;

    bool HasCuts() const { return !(NoStartJoin && NoEndJoin); }
    // Whether pixel (X, Y) lies on the segment's side of the requested cuts.
    bool Inside(int64_t X, int64_t Y) const {
        return InsideCuts(NoStartJoin, NoEndJoin, Swapped, StartCut, EndCut, SegSlope,
                          static_cast<int32_t>(X), static_cast<int32_t>(Y), X1, Y1, X2, Y2);
    }
};

namespace detail {

// The width drawn for a pen width: widths under one pixel are drawn thinner
// still. The coverage ramp is laid round it padded by a pixel either side
// (DrawnWidth + 2); a pixel farther than half of that from the segment
// takes no colour.
inline double DrawnWidth(double Width) { return Width >= 1 ? Width : 2 * Width - 1; }

// A row's visits run from its start column in the scan direction. With B
// the pixel's signed distance from the segment's line times the direction:
// a pixel still short of the band moves the next row's start onto itself,
// and a pixel beyond the band's far edge is the row's last visit.
struct TRowRules {
    double SetBelow;
    double EndAbove;
    explicit TRowRules(double Wp) : SetBelow(1 - Wp / 2), EndAbove(Wp / 2) {}
    bool MovesStart(double B) const { return B < SetBelow; }
    bool EndsRow(double B) const { return B > EndAbove; }
};

}  // namespace detail

}  // namespace trosk
