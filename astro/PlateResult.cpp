/*
 * Converts pixel size and focal length into the scale hint that SolveField takes, and turns the
 * finished solution into German text. DescribeSolution passes a refusal's message through
 * unchanged; otherwise it builds the text line by line from small formatting helpers. These keep
 * no state, and their numbers go through GermanFormat for the decimal comma.
 */
#include "astro/PlateResult.h"

// Local
#include "astro/GermanFormat.h"

// Standard
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace trosk {

namespace {

// Arcseconds per radian / 1000 (µm -> mm): scale = pixel size × this ÷ focal length.
constexpr double ScaleFactor = 206.264806;


// Enough decimals that the sigma shows with two significant digits.
int32_t Decimals(double Value, double Sigma) {
    // Without a sigma, a ten-thousandth of the value stands in. Sigma 0.012 gives ceil(1 + 1.92) =
    // 3 decimals; a sigma of 10 or more gives none.
    const double Step = Sigma > 0 ? Sigma : Value * 1e-4;
    const int32_t D = static_cast<int32_t>(std::ceil(1 - std::log10(Step)));
    return std::max(0, std::min(6, D));
}

std::string Angle(double Arcmin) {
    return Arcmin >= 120 ? GermanFormat("%.2f°", Arcmin / 60) : GermanFormat("%.1f′", Arcmin);
}

std::string RaText(double Deg) {
    double Seconds = std::fmod(Deg / 15 * 3600, 86400);
    if (Seconds < 0) Seconds += 86400;
    // Round before splitting, so that 59.96 s carries into the minute instead of printing as 60.0;
    // a full 24 h then wraps to 0 h.
    Seconds = std::round(Seconds * 10) / 10;
    if (Seconds >= 86400) Seconds -= 86400;
    const int32_t H = static_cast<int32_t>(Seconds / 3600);
    const int32_t M = static_cast<int32_t>((Seconds - H * 3600) / 60);
    return GermanFormat("%02dh %02dm %04.1fs", H, M, Seconds - H * 3600 - M * 60);
}

std::string DecText(double Deg) {
    // The sign is kept apart because the whole degrees of -0.5 are 0 and would lose it.
    const char Sign = Deg < 0 ? '-' : '+';
    const double Arcsec = std::round(std::fabs(Deg) * 3600);
    const int32_t D = static_cast<int32_t>(Arcsec / 3600);
    const int32_t M = static_cast<int32_t>((Arcsec - D * 3600) / 60);
    const int32_t S = static_cast<int32_t>(Arcsec - D * 3600 - M * 60);
    return GermanFormat("%c%02d° %02d′ %02d″", Sign, D, M, S);
}

std::string ScaleText(const TPlateSolution& S) {
    const int32_t D = Decimals(S.ArcsecPerPixel, S.ArcsecPerPixelSigma);
    return GermanFormat("%.*f ± %.*f″/px", D, S.ArcsecPerPixel, D, S.ArcsecPerPixelSigma);
}

}  // namespace

double ScaleHintFromFocal(double PixelSizeUm, double FocalMm) {
    // The negated comparisons also catch NaN. Example: 4 µm at 1000 mm gives about 0.825″/px.
    if (!(PixelSizeUm > 0) || !(FocalMm > 0) || !std::isfinite(PixelSizeUm) || !std::isfinite(FocalMm))
        return 0;
    return PixelSizeUm * ScaleFactor / FocalMm;
}

std::string DescribeSolution(const TPlateSolution& S, int32_t Width, int32_t Height,
                             double PixelSizeUm, double FocalMm, double FocalSigmaMm) {
    if (!S.Solved) return S.Message;
    std::string Out;
    Out += "Maßstab (Bildmitte): " + ScaleText(S) + "\n";
    // Extends the centre's scale over the whole side: 4000 px at 0.9″ make 60.0′.
    Out += "Bildfeld: " + Angle(Width * S.ArcsecPerPixel / 60) + " × " +
           Angle(Height * S.ArcsecPerPixel / 60) + "\n";
    Out += GermanFormat("Drehung: %.2f° (Norden gegen oben, über Osten)\n", S.RotationDeg);
    Out += "Bildmitte: RA " + RaText(S.CentreRaDeg) + ", Dek " + DecText(S.CentreDecDeg) +
           " (J2000)\n";
    Out += GermanFormat("Zugeordnete Sterne: %d\n", S.MatchedStars);
    if (FocalMm > 0 && std::isfinite(FocalMm)) {
        const int32_t D = Decimals(FocalMm, FocalSigmaMm);
        Out += GermanFormat("Brennweite: %.*f ± %.*f mm (Pixelgröße %.3g µm)", D, FocalMm, D, FocalSigmaMm,
                    PixelSizeUm);
    } else {
        Out += "Brennweite: Pixelgröße angeben";
    }
    return Out;
}

}  // namespace trosk
