/*
 * Evaluates the Bessel factor of the radial blur with its exponential growth divided out, by one
 * polynomial for small arguments and another for large.
 */
#include "measure/LimbProfile.h"

#include <algorithm>
#include <cmath>

#include "measure/LimbCommon.h"

namespace trosk::limb {

double BesselI0Scaled(double X) {
    if (X < 3.75) {
        const double T = Square(X / 3.75);
        return std::exp(-X) *
               (1 +
                T * (3.5156229 +
                     T * (3.0899424 +
                          T * (1.2067492 + T * (0.2659732 + T * (0.0360768 + T * 0.0045813))))));
    }
    // exp(X) cancels on paper here and must not be computed: at R0 = Rho = 300 and Sigma = 1, X is
    // 90000 and exp(X) would overflow a double.
    const double T = 3.75 / X;
    return (0.39894228 +
            T * (0.01328592 +
                 T * (0.00225319 +
                      T * (-0.00157565 +
                           T * (0.00916281 +
                                T * (-0.02057706 +
                                     T * (0.02635537 + T * (-0.01647633 + T * 0.00392377)))))))) /
           std::sqrt(X);
}

}  // namespace trosk::limb
