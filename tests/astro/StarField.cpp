/*
 * Makes synthetic grey star pictures whose scale, centre and rotation are known exactly.
 * ReadStarField loads the stars from a CSV file, SkyToPicture turns a sky position into a pixel
 * position for one layout, and RenderStarField puts both to use: it fills a float sky with noise,
 * adds the stars in it and rounds the sum to 8 bits. One generator seeded from Look.Seed gives
 * first the noise and then the hot pixels, so a change in the order of draws changes the picture
 * of a given seed.
 */
#include "StarField.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "astro/PlateFit.h"

namespace trosk {

namespace {
constexpr double DegToRad = 3.14159265358979323846 / 180.0;
}

std::vector<TCatalogueStar> ReadStarField(const std::string& Name) {
    const std::string Path = std::string(TROSK_STARFIELDS) + "/" + Name + ".csv";
    std::ifstream In(Path);
    if (!In) throw std::runtime_error("missing star field " + Path);
    std::vector<TCatalogueStar> Stars;
    std::string Line;
    while (std::getline(In, Line)) {
        if (Line.empty() || Line[0] == '#' || Line[0] == 'r') continue;  // comment, header
        std::replace(Line.begin(), Line.end(), ',', ' ');
        std::istringstream Fields(Line);
        TCatalogueStar S;
        // A line that does not start with three numbers is dropped without an error; anything
        // after the third is ignored.
        if (Fields >> S.RaDeg >> S.DecDeg >> S.Mag) Stars.push_back(S);
    }
    return Stars;
}

// X and Y are left untouched when it returns false. On true they may still lie outside the
// picture, so callers check the bounds themselves.
bool SkyToPicture(const TFieldLayout& Layout, double RaDeg, double DecDeg, double& X, double& Y) {
    double Xi = 0, Eta = 0;
    if (!ProjectTan(RaDeg, DecDeg, Layout.CentreRaDeg, Layout.CentreDecDeg, Xi, Eta)) return false;
    // North at RotationDeg from up, turning the way north turns to east:
    // counter-clockwise on the screen (y down) as on the sky, clockwise when
    // mirrored; east a quarter turn further that way.
    const double T = Layout.RotationDeg * DegToRad;
    const double Side = Layout.Mirrored ? -1.0 : 1.0;
    // At rotation 0 north is (0, -1), up, and east (-1, 0), left; mirrored, east is (1, 0), right.
    // At 90 unmirrored, north points left and east down.
    const double NorthX = -Side * std::sin(T), NorthY = -std::cos(T);
    const double EastX = Side * NorthY, EastY = -Side * NorthX;
    // Whole coordinates are pixel centres, so 1800 pixels have their middle at 899.5. At 2″ per
    // pixel and rotation 0 a star 100″ east lands at 849.5.
    X = (Layout.Width - 1) / 2.0 + (Xi * EastX + Eta * NorthX) / Layout.ArcsecPerPixel;
    Y = (Layout.Height - 1) / 2.0 + (Xi * EastY + Eta * NorthY) / Layout.ArcsecPerPixel;
    return true;
}

void RenderStarField(TBitmap24& Picture, const std::vector<TCatalogueStar>& Stars,
                     const TFieldLayout& Layout, const TFieldLook& Look) {
    const int32_t W = Layout.Width, H = Layout.Height;
    std::vector<float> Sky(static_cast<size_t>(W) * H);
    std::mt19937 Random(Look.Seed);
    std::normal_distribution<float> Noise(static_cast<float>(Look.Sky),
                                          static_cast<float>(Look.NoiseSigma));
    for (float& V : Sky) V = Noise(Random);

    // The stars in the picture, brightest first, as many as asked for.
    struct TPlaced {
        double X, Y, Mag;
    };
    // Five sigma and a pixel for the truncated centre: blur 1.3 gives 7 + 1 = 8. Beyond that the
    // Gaussian is below 4e-6 of its peak.
    const int32_t Reach = static_cast<int32_t>(std::ceil(5 * Look.BlurPx)) + 1;
    std::vector<TPlaced> Placed;
    for (const TCatalogueStar& S : Stars) {
        double X = 0, Y = 0;
        if (!SkyToPicture(Layout, S.RaDeg, S.DecDeg, X, Y)) continue;
        if (X < 0 || Y < 0 || X > W - 1 || Y > H - 1) continue;
        Placed.push_back({X, Y, S.Mag});
    }
    std::sort(Placed.begin(), Placed.end(),
              [](const TPlaced& A, const TPlaced& B) { return A.Mag < B.Mag; });
    // The sign is tested first, because -1 cast to size_t would be huge. Stars outside the picture
    // are already gone and do not count.
    if (Look.MaxStars >= 0 && static_cast<size_t>(Look.MaxStars) < Placed.size())
        Placed.resize(static_cast<size_t>(Look.MaxStars));
    for (const TPlaced& S : Placed) {
        const double X = S.X, Y = S.Y;
        // Bright stars saturate like on a real sensor; the faintest stay
        // well above the noise.
        const double Peak = 40 + 300 * std::pow(10.0, -0.4 * (S.Mag - 9));
        const int32_t X0 = std::max(0, static_cast<int32_t>(X) - Reach);
        const int32_t X1 = std::min(W - 1, static_cast<int32_t>(X) + Reach);
        const int32_t Y0 = std::max(0, static_cast<int32_t>(Y) - Reach);
        const int32_t Y1 = std::min(H - 1, static_cast<int32_t>(Y) + Reach);
        for (int32_t Py = Y0; Py <= Y1; ++Py)
            for (int32_t Px = X0; Px <= X1; ++Px) {
                const double R2 = (Px - X) * (Px - X) + (Py - Y) * (Py - Y);
                Sky[static_cast<size_t>(Py) * W + Px] +=
                    static_cast<float>(Peak * std::exp(-R2 / (2 * Look.BlurPx * Look.BlurPx)));
            }
    }
    std::uniform_int_distribution<int32_t> AtX(0, W - 1), AtY(0, H - 1);
    // Set, not added, after the stars, so a hot pixel replaces what lies beneath it.
    for (int32_t I = 0; I < Look.HotPixels; ++I) Sky[static_cast<size_t>(AtY(Random)) * W + AtX(Random)] = 255;

    Picture.SetSize(W, H);
    for (int32_t Y = 0; Y < H; ++Y) {
        uint8_t* Row = Picture.ScanLine(Y);
        for (int32_t X = 0; X < W; ++X) {
            // Clamped only here, after all sums; a value outside 0 to 255 would not fit the byte.
            const float V = std::clamp(Sky[static_cast<size_t>(Y) * W + X], 0.0f, 255.0f);
            Row[3 * X] = Row[3 * X + 1] = Row[3 * X + 2] = static_cast<uint8_t>(std::lround(V));
        }
    }
}

}  // namespace trosk
