#include "astro/PlateFit.h"

// Standard
#include <algorithm>
#include <cmath>
#include <utility>

namespace trosk {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double DegToRad = Pi / 180.0;
constexpr double ArcsecPerRadian = 180.0 * 3600.0 / Pi;
constexpr int32_t MaxTerms = 10;  // a cubic in two variables

// Number of terms of a full polynomial of this order in two variables.
int32_t TermCount(int32_t Order) { return (Order + 1) * (Order + 2) / 2; }

// Terms in the order 1, s, t, s², st, t², s³, ...: the affine part first.
void Terms(double S, double T, int32_t Order, double* Out) {
    int32_t K = 0;
    for (int32_t Degree = 0; Degree <= Order; ++Degree)
        for (int32_t PowT = 0; PowT <= Degree; ++PowT)
            Out[K++] = std::pow(S, Degree - PowT) * std::pow(T, PowT);
}

// Inverts the symmetric N x N matrix A in place (Gauss-Jordan with partial
// pivoting); false when it is singular for all purposes.
bool Invert(double A[MaxTerms][MaxTerms], int32_t N) {
    double Inv[MaxTerms][MaxTerms] = {};
    for (int32_t I = 0; I < N; ++I) Inv[I][I] = 1;
    double Largest = 0;
    for (int32_t I = 0; I < N; ++I) Largest = std::fmax(Largest, std::fabs(A[I][I]));
    for (int32_t Col = 0; Col < N; ++Col) {
        int32_t Pivot = Col;
        for (int32_t R = Col + 1; R < N; ++R)
            if (std::fabs(A[R][Col]) > std::fabs(A[Pivot][Col])) Pivot = R;
        if (!(std::fabs(A[Pivot][Col]) > Largest * 1e-13)) return false;
        for (int32_t C = 0; C < N; ++C) {
            std::swap(A[Col][C], A[Pivot][C]);
            std::swap(Inv[Col][C], Inv[Pivot][C]);
        }
        const double D = A[Col][Col];
        for (int32_t C = 0; C < N; ++C) {
            A[Col][C] /= D;
            Inv[Col][C] /= D;
        }
        for (int32_t R = 0; R < N; ++R) {
            if (R == Col) continue;
            const double F = A[R][Col];
            if (F == 0) continue;
            for (int32_t C = 0; C < N; ++C) {
                A[R][C] -= F * A[Col][C];
                Inv[R][C] -= F * Inv[Col][C];
            }
        }
    }
    for (int32_t R = 0; R < N; ++R)
        for (int32_t C = 0; C < N; ++C) A[R][C] = Inv[R][C];
    return true;
}

}  // namespace

bool ProjectTan(double RaDeg, double DecDeg, double Ra0Deg, double Dec0Deg, double& Xi,
                double& Eta) {
    const double A = RaDeg * DegToRad, D = DecDeg * DegToRad;
    const double A0 = Ra0Deg * DegToRad, D0 = Dec0Deg * DegToRad;
    const double CosC = std::sin(D0) * std::sin(D) + std::cos(D0) * std::cos(D) * std::cos(A - A0);
    if (!(CosC > 1e-6)) return false;
    Xi = std::cos(D) * std::sin(A - A0) / CosC * ArcsecPerRadian;
    Eta = (std::cos(D0) * std::sin(D) - std::sin(D0) * std::cos(D) * std::cos(A - A0)) / CosC *
          ArcsecPerRadian;
    return true;
}

void DeprojectTan(double Xi, double Eta, double Ra0Deg, double Dec0Deg, double& RaDeg,
                  double& DecDeg) {
    const double X = Xi / ArcsecPerRadian, Y = Eta / ArcsecPerRadian;
    const double A0 = Ra0Deg * DegToRad, D0 = Dec0Deg * DegToRad;
    const double Denominator = std::cos(D0) - Y * std::sin(D0);
    double A = A0 + std::atan2(X, Denominator);
    const double D = std::atan2(std::sin(D0) + Y * std::cos(D0), std::hypot(X, Denominator));
    A = std::fmod(A / DegToRad, 360.0);
    if (A < 0) A += 360.0;
    RaDeg = A;
    DecDeg = D / DegToRad;
}

namespace {

TPlateFit FitAbout(const std::vector<TMatchedStar>& Stars, double TangentRaDeg,
                   double TangentDecDeg, int32_t Width, int32_t Height, int32_t MaxOrder) {
    TPlateFit Fit;
    if (Width <= 0 || Height <= 0) return Fit;
    // Each axis needs twice as many stars as terms, so that the residuals
    // say something about the fit and not only about the number of terms.
    const int32_t N = static_cast<int32_t>(Stars.size());
    int32_t Order = std::max<int32_t>(1, std::min<int32_t>(MaxOrder, 3));
    while (Order > 1 && N < 2 * TermCount(Order)) --Order;
    const int32_t P = TermCount(Order);
    if (N < P + 1) return Fit;  // at least one degree of freedom per axis

    // Picture coordinates about the picture's centre, in units of half its
    // diagonal, so that the normal equations stay well conditioned.
    const double Cx = (Width - 1) / 2.0, Cy = (Height - 1) / 2.0;
    const double Unit = std::hypot(Width, Height) / 2.0;
    double Ata[MaxTerms][MaxTerms] = {};
    double AtXi[MaxTerms] = {}, AtEta[MaxTerms] = {};
    std::vector<double> Xi(N), Eta(N), Rows(static_cast<size_t>(N) * P);
    for (int32_t I = 0; I < N; ++I) {
        if (!ProjectTan(Stars[I].RaDeg, Stars[I].DecDeg, TangentRaDeg, TangentDecDeg, Xi[I],
                        Eta[I]))
            return Fit;
        double* Row = &Rows[static_cast<size_t>(I) * P];
        Terms((Stars[I].X - Cx) / Unit, (Stars[I].Y - Cy) / Unit, Order, Row);
        for (int32_t R = 0; R < P; ++R) {
            AtXi[R] += Row[R] * Xi[I];
            AtEta[R] += Row[R] * Eta[I];
            for (int32_t C = 0; C < P; ++C) Ata[R][C] += Row[R] * Row[C];
        }
    }
    if (!Invert(Ata, P)) return Fit;
    double CXi[MaxTerms] = {}, CEta[MaxTerms] = {};
    for (int32_t R = 0; R < P; ++R)
        for (int32_t C = 0; C < P; ++C) {
            CXi[R] += Ata[R][C] * AtXi[C];
            CEta[R] += Ata[R][C] * AtEta[C];
        }
    double SumSq = 0;
    for (int32_t I = 0; I < N; ++I) {
        const double* Row = &Rows[static_cast<size_t>(I) * P];
        double ModelXi = 0, ModelEta = 0;
        for (int32_t R = 0; R < P; ++R) {
            ModelXi += CXi[R] * Row[R];
            ModelEta += CEta[R] * Row[R];
        }
        SumSq += (Xi[I] - ModelXi) * (Xi[I] - ModelXi) + (Eta[I] - ModelEta) * (Eta[I] - ModelEta);
    }
    // One residual variance for both axes: the catalogue and the centroids
    // err alike in both directions.
    const double Variance = SumSq / (2.0 * (N - P));

    // The Jacobian at the centre, arcseconds per pixel: terms 1 (s) and 2 (t).
    const double J11 = CXi[1] / Unit, J12 = CXi[2] / Unit;
    const double J21 = CEta[1] / Unit, J22 = CEta[2] / Unit;
    const double Det = J11 * J22 - J12 * J21;
    if (!(std::fabs(Det) > 0)) return Fit;
    const double Scale = std::sqrt(std::fabs(Det));
    // Scale = sqrt(|c1 e2 - c2 e1|) / Unit; first-order propagation of the
    // coefficients' covariance (Variance times the inverse normal matrix).
    const double Sign = Det > 0 ? 1.0 : -1.0;
    const double Half = Sign / (2.0 * Scale * Unit * Unit);
    const double G1 = Half * CEta[2], G2 = -Half * CEta[1];  // d Scale / d CXi[1], CXi[2]
    const double H1 = -Half * CXi[2], H2 = Half * CXi[1];    // d Scale / d CEta[1], CEta[2]
    const double ScaleVariance =
        Variance * (G1 * G1 * Ata[1][1] + 2 * G1 * G2 * Ata[1][2] + G2 * G2 * Ata[2][2] +
                    H1 * H1 * Ata[1][1] + 2 * H1 * H2 * Ata[1][2] + H2 * H2 * Ata[2][2]);

    // North and east in the picture: the pixel steps that move one arcsecond
    // along eta and along xi (columns of the inverse Jacobian).
    const double NorthX = -J12 / Det, NorthY = J11 / Det;
    const double EastX = J22 / Det, EastY = -J21 / Det;
    // Up is (0, -1) in picture coordinates (y down).
    const double FromUp = std::atan2(NorthX, -NorthY);  // signed, clockwise positive
    // Negative: east lies counter-clockwise of north, as on the sky seen
    // from below; counting "through east" then turns counter-clockwise.
    const double Turn = NorthX * EastY - NorthY * EastX;
    double Rotation = (Turn < 0 ? -1.0 : 1.0) * FromUp / DegToRad;
    Rotation = std::fmod(Rotation, 360.0);
    if (Rotation < 0) Rotation += 360.0;
    if (Rotation >= 360.0 - 1e-9) Rotation = 0;  // -0.0 and its rounding

    Fit.Valid = true;
    Fit.ArcsecPerPixel = Scale;
    Fit.ArcsecPerPixelSigma = std::sqrt(std::fmax(ScaleVariance, 0.0));
    Fit.RotationDeg = Rotation;
    Fit.Mirrored = Turn > 0;
    DeprojectTan(CXi[0], CEta[0], TangentRaDeg, TangentDecDeg, Fit.CentreRaDeg, Fit.CentreDecDeg);
    Fit.ResidualArcsec = std::sqrt(SumSq / N);
    Fit.Order = Order;
    return Fit;
}

}  // namespace

TPlateFit FitPlate(const std::vector<TMatchedStar>& Stars, double TangentRaDeg,
                   double TangentDecDeg, int32_t Width, int32_t Height, int32_t MaxOrder) {
    // North turns across a field (the meridians converge): the rotation, and
    // in the second order the scale, belong to the tangent point. A second
    // pass about the picture's centre makes them the centre's.
    const TPlateFit First = FitAbout(Stars, TangentRaDeg, TangentDecDeg, Width, Height, MaxOrder);
    if (!First.Valid) return First;
    const TPlateFit Second =
        FitAbout(Stars, First.CentreRaDeg, First.CentreDecDeg, Width, Height, MaxOrder);
    return Second.Valid ? Second : First;
}

}  // namespace trosk
