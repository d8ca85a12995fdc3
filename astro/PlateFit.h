// The scale, rotation and centre of a solved star field, fitted from its
// matched stars: each star's position in the picture against its catalogue
// position, through the gnomonic (TAN) projection and a polynomial in the
// picture coordinates that takes up the optics' distortion. The scale is
// the one at the picture's centre; its sigma comes from the residuals.
#pragma once

#include <cstdint>
#include <vector>

namespace trosk {

struct TMatchedStar {
    double X = 0, Y = 0;         // picture pixel, (0, 0) = centre of the top left pixel, y down
    double RaDeg = 0, DecDeg = 0;  // catalogue position
};

struct TPlateFit {
    bool Valid = false;
    double ArcsecPerPixel = 0, ArcsecPerPixelSigma = 0;  // at the picture's centre
    double RotationDeg = 0;        // angle from up to north, counted the way north turns to east
    bool Mirrored = false;         // east lies clockwise of north in the picture
    double CentreRaDeg = 0, CentreDecDeg = 0;
    double ResidualArcsec = 0;     // root mean square over both axes
    int32_t Order = 0;             // of the polynomial that was fitted
};

// Tangent point near the field (the solver's reference point); MaxOrder 1 =
// affine only, 2 or 3 = with distortion terms, lowered while the stars are
// too few to leave residuals to judge by.
TPlateFit FitPlate(const std::vector<TMatchedStar>& Stars, double TangentRaDeg,
                   double TangentDecDeg, int32_t Width, int32_t Height, int32_t MaxOrder);

// Gnomonic projection about (Ra0, Dec0) in arcseconds (xi east, eta north),
// and back. Project returns false for a point 90 degrees or more away.
bool ProjectTan(double RaDeg, double DecDeg, double Ra0Deg, double Dec0Deg, double& Xi,
                double& Eta);
void DeprojectTan(double Xi, double Eta, double Ra0Deg, double Dec0Deg, double& RaDeg,
                  double& DecDeg);

}  // namespace trosk
