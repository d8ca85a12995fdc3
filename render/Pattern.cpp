// The pen patterns: the shapes of the dashes and dots along the path.
#include "render/AaLines.h"

#include <cmath>

namespace trosk {

// Repeats every 4π, about 12.6 pixels: zero within about 0.67 of each multiple, full from about
// 2.1 to 10.5.
double DashShape(double X) {
    double V = std::fabs(3.0 * std::sin(X / 4.0)) - 0.5;
    if (V > 1) V = 1;
    if (V < 0) V = 0;
    return V;
}

double DotShape(double X) {
    double V = 2.0 * std::sin(X);
    if (V < 0) V = 0;
    if (V > 1) V = 1;
    return V;
}

double DashDotShape(double X) {
    double A = std::sin(X);
    double B = 3.0 * std::sin(X / 3.0);
    if (B > 1) B = 1;
    // The slow sine's positive half, 0 to 3π, is the dash; in the other half sin(X) leaves one
    // dot, 4π to 5π.
    if (B > 0) A = B;
    if (A < 0) A = 0;
    return A;
}

double DashDotDotShape(double X) {
    // Without the shift by 2 the first dot, now at about 14.6, would touch the dash that ends at
    // 4π.
    double A = std::sin(X - 2.0);
    double B = 3.0 * std::sin(X / 4.0);
    if (B > 1) B = 1;
    if (B > 0) A = B;
    if (A < 0) A = 0;
    return A;
}

double PatternValue(TPenStyle Style, double Along, double PatternPos) {
    // Passing DrawSegment's result as the next PatternPos continues the pattern across a join.
    const double P = Along + PatternPos;
    switch (Style) {
        case psSolid:
        case psInsideFrame:
            return 1.0;
        case psDash:
            return DashShape(P);
        case psDot:
            return DotShape(P);
        case psDashDot:
            return DashDotShape(P);
        case psDashDotDot:
            return DashDotDotShape(P);
        case psClear:
            break;
    }
    return 0.0;
}

}  // namespace trosk
