/*
 * Paints a disc scene into a 24-bit bitmap and then distorts finished bitmaps in place. RenderDisc
 * samples the scene into a floating-point image, blurs it, adds sky, stars and noise, and rounds
 * to bytes only at the end; a JPEG round trip may follow. The Apply functions start from bytes and
 * round again, so the order in which a test calls them changes the result. LimbPoint and
 * StrokeAcross never look at pixels: they solve the same ellipse from the scene's numbers, which
 * gives tests the exact answer to compare with. Integer coordinates are pixel centres throughout.
 */
#include "SyntheticDisc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

#include <jpeglib.h>

#include "picture/PictureReaders.h"

namespace trosk::test {

namespace {

constexpr double Pi = 3.14159265358979323846;
// Sub-samples per pixel side near an edge.
constexpr int Supersample = 8;
// Colour of the disc relative to its grey level (red, green, blue).
constexpr double Tint[3] = {1.0, 0.92, 0.78};

double Square(double V) { return V * V; }

// Placement of the disc, worked out once per picture: its centre, the cosine and sine of the major
// axis angle, and the semi-axes (half the scene's full axes). A and B are divisors later, so
// neither may be zero.
struct TFrame {
    double Cx, Cy, Cos, Sin, A, B;
    // Into the disc's own frame: x' along the major axis.
    void ToDisc(double X, double Y, double& Xd, double& Yd) const {
        const double Dx = X - Cx, Dy = Y - Cy;
        // Rotates by minus the disc's angle. At 90 degrees the point one pixel below the centre
        // (Dx 0, Dy 1) becomes Xd 1, Yd 0, which is on the major axis.
        Xd = Dx * Cos + Dy * Sin;
        Yd = -Dx * Sin + Dy * Cos;
    }
};

// Brightness of the scene above the sky at a point, 0..1 of the disc level
// (rings: their own level relative to the disc level).
double Intrinsic(const TDiscScene& S, const TFrame& F, double X, double Y) {
    double Xd, Yd;
    F.ToDisc(X, Y, Xd, Yd);
    // Squared radius in units of the limb: 0 at the centre, 1 on the limb. With A 60 and B 30 the
    // point (30, 15) gives 0.25 + 0.25 = 0.5.
    const double Q2 = Square(Xd / F.A) + Square(Yd / F.B);
    if (S.RingOuter > 0) {
        // The ring ellipse has the semi-axes A and A * RingOpening, whatever B is. With A 60 and
        // opening 0.3, Yd 36 gives Rb = 36 / 18 = 2. The level is divided by the disc's contrast
        // because RenderDisc multiplies by it again, so DiscLevel and SkyLevel must differ when
        // there are rings.
        const double Ra = Xd / F.A, Rb = Yd / (F.A * S.RingOpening);
        const double Qr = std::sqrt(Ra * Ra + Rb * Rb);
        // The near half of the rings (below the disc's centre in its frame) lies in front.
        if (Qr >= S.RingInner && Qr <= S.RingOuter && (Q2 >= 1 || Yd > 0))
            return S.RingLevel / (S.DiscLevel - S.SkyLevel);
    }
    // Has to follow the ring test, since rings also show outside the limb. It also keeps the
    // square root below from a negative argument.
    if (Q2 >= 1) return 0;
    // Mu is the height of the unit sphere above this point, 1 at the centre and 0 at the limb. For
    // Q2 = 0.75 it is 0.5, and a LimbDarkening of 0.6 then leaves 0.7 of the light.
    const double Mu = std::sqrt(1 - Q2);
    double V = 1 - S.LimbDarkening * (1 - Mu);
    if (S.LitFraction < 1) {
        // Inverts lit fraction = (1 + cos alpha) / 2 for the phase angle alpha: 0.75 lit gives a
        // cosine of 0.5, so 60 degrees.
        const double CosAlpha = 2 * S.LitFraction - 1;
        const double SinAlpha = std::sqrt(std::max(0.0, 1 - CosAlpha * CosAlpha));
        const double Beta = S.SunAngleDeg * Pi / 180;
        // Dot product of the surface normal (Xd / A, Yd / B, Mu) with the direction to the sun, so
        // it is the cosine of the angle of incidence and negative on the night side.
        const double CosI =
            SinAlpha * (std::cos(Beta) * Xd / F.A + std::sin(Beta) * Yd / F.B) + CosAlpha * Mu;
        // Fades the light over a narrow strip at the terminator instead of cutting it off: CosI
        // 0.05 halves the value, 0.1 and above leave it alone, 0 and below make it black.
        V *= std::clamp(CosI / 0.1, 0.0, 1.0);
    }
    return V;
}

// Takes either the value at the pixel's centre or the mean of 8 x 8 points spread evenly over its
// area. The outermost points lie 0.4375 from the centre, so neighbouring pixels share none.
double PixelValue(const TDiscScene& S, const TFrame& F, int32_t X, int32_t Y, bool Fine) {
    if (!Fine) return Intrinsic(S, F, X, Y);
    double Sum = 0;
    for (int J = 0; J < Supersample; ++J)
        for (int I = 0; I < Supersample; ++I)
            Sum += Intrinsic(S, F, X - 0.5 + (I + 0.5) / Supersample,
                             Y - 0.5 + (J + 0.5) / Supersample);
    return Sum / (Supersample * Supersample);
}

// Convolves along one direction only; callers run it once for rows and once for columns. K must
// have odd length and sum to 1, or the picture shifts or changes brightness.
void BlurRows(std::vector<double>& Img, int32_t W, int32_t H, const std::vector<double>& K,
              bool Vertical) {
    const int32_t R = static_cast<int32_t>(K.size() / 2);
    // A separate buffer is needed because the following pixels still read the unblurred values.
    std::vector<double> Out(Img.size());
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) {
            double Sum = 0;
            for (int32_t T = -R; T <= R; ++T) {
                // Repeats the border pixel beyond the edge, so that a flat sky stays flat up to
                // the border instead of fading towards black.
                const int32_t Xs = Vertical ? X : std::clamp(X + T, 0, W - 1);
                const int32_t Ys = Vertical ? std::clamp(Y + T, 0, H - 1) : Y;
                Sum += K[static_cast<size_t>(T + R)] * Img[static_cast<size_t>(Ys) * W + Xs];
            }
            Out[static_cast<size_t>(Y) * W + X] = Sum;
        }
    Img.swap(Out);
}

// Encodes to memory and decodes with the program's own reader. Picture is replaced only after
// decoding has succeeded.
void JpegRoundTrip(TBitmap24& Picture, int Quality) {
    jpeg_compress_struct Info{};
    jpeg_error_mgr Errors{};
    // Must be set before jpeg_create_compress, which already reports through it. The standard
    // manager ends the process on a fatal error, so a failing encoder raises no exception.
    Info.err = jpeg_std_error(&Errors);
    jpeg_create_compress(&Info);
    unsigned char* Buffer = nullptr;
    unsigned long Size = 0;
    // With a null Buffer the library allocates the memory itself and enlarges it as needed; it
    // belongs to this function and has to go back through free.
    jpeg_mem_dest(&Info, &Buffer, &Size);
    Info.image_width = static_cast<JDIMENSION>(Picture.Width());
    Info.image_height = static_cast<JDIMENSION>(Picture.Height());
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and resets the quality, so jpeg_set_quality can only
    // come after it.
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    jpeg_start_compress(&Info, TRUE);
    std::vector<uint8_t> Row(static_cast<size_t>(Picture.Width()) * 3);
    while (Info.next_scanline < Info.image_height) {
        const uint8_t* Src = Picture.ScanLine(static_cast<int32_t>(Info.next_scanline));
        for (int32_t X = 0; X < Picture.Width(); ++X) {
            // The bitmap stores blue, green, red; the encoder was told to expect red, green, blue.
            Row[static_cast<size_t>(X) * 3] = Src[X * 3 + 2];
            Row[static_cast<size_t>(X) * 3 + 1] = Src[X * 3 + 1];
            Row[static_cast<size_t>(X) * 3 + 2] = Src[X * 3];
        }
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    // Buffer and Size are final only after this call. Destroying the compressor below does not
    // release Buffer.
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    TBitmap24 Out;
    try {
        LoadJpegFromMemory(Out, Buffer, Size);
    } catch (...) {
        free(Buffer);
        throw;
    }
    free(Buffer);
    Picture.Swap(Out);
}

}  // namespace

// The noise is added after the blur, so it stays independent from pixel to pixel, and the stars
// are not widened by BlurPx because they carry their own Sigma.
void RenderDisc(const TDiscScene& S, TBitmap24& Picture) {
    const double Angle = S.AngleDeg * Pi / 180;
    const TFrame F{S.CentreX,       S.CentreY,     std::cos(Angle),
                   std::sin(Angle), S.MajorPx / 2, S.MinorPx / 2};
    const int32_t W = S.Width, H = S.Height;
    std::vector<double> Img(static_cast<size_t>(W) * H);
    const bool Busy = S.RingOuter > 0 || S.LitFraction < 1;
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) {
            double Xd, Yd;
            F.ToDisc(X, Y, Xd, Yd);
            // Sub-samples only where an edge may cross the pixel.
            const double Q = std::sqrt(Square(Xd / F.A) + Square(Yd / F.B));
            // Turns the distance from the limb into pixels by the minor semi-axis. With F.B 30 the
            // band is Q within 0.083 of 1; along a longer major axis it is wider in pixels, never
            // narrower.
            const bool NearLimb = std::fabs(Q - 1) * F.B < 2.5;
            Img[static_cast<size_t>(Y) * W + X] =
                PixelValue(S, F, X, Y, NearLimb || (Busy && Q < S.RingOuter + 0.1));
        }
    if (S.BlurPx > 0) {
        // Reaches past 4.5 sigma, where the Gaussian has all but vanished: BlurPx 1 gives R 6 and
        // 13 taps.
        const int32_t R = static_cast<int32_t>(std::ceil(4.5 * S.BlurPx)) + 1;
        std::vector<double> K(static_cast<size_t>(2 * R + 1));
        double Sum = 0;
        for (int32_t T = -R; T <= R; ++T) {
            // Each tap is the Gaussian's integral over its pixel, so that a
            // narrow blur keeps its width.
            const double V = std::erf((T + 0.5) / (S.BlurPx * std::sqrt(2.0))) -
                             std::erf((T - 0.5) / (S.BlurPx * std::sqrt(2.0)));
            K[static_cast<size_t>(T + R)] = V;
            Sum += V;
        }
        // The erf differences are twice the integrals and the tails are cut off; dividing by the
        // sum settles both.
        for (double& V : K) V /= Sum;
        // A Gaussian is separable, so two passes equal the full two-dimensional blur: 26 products
        // per pixel for R 6 instead of 169.
        BlurRows(Img, W, H, K, false);
        BlurRows(Img, W, H, K, true);
    }
    // The fixed seed repeats the noise on each run. Values are drawn by row, column and channel,
    // so another loop order gives another picture.
    std::mt19937 Random(S.Seed);
    std::normal_distribution<double> Noise(0.0, 1.0);
    Picture.SetSize(W, H);
    for (int32_t Y = 0; Y < H; ++Y) {
        uint8_t* Row = Picture.ScanLine(Y);
        for (int32_t X = 0; X < W; ++X) {
            double Level = Img[static_cast<size_t>(Y) * W + X];
            double Star = 0;
            for (const TStarSpot& Spot : S.Stars)
                Star += Spot.Peak * std::exp(-(Square(X - Spot.X) + Square(Y - Spot.Y)) /
                                             (2 * Square(Spot.Sigma)));
            for (int C = 0; C < 3; ++C) {
                // Only the disc and rings are tinted; sky and stars stay grey. At Level 1 with
                // disc 200 and sky 15, red is 200, green 185.2 and blue 159.3. Without noise
                // nothing is drawn from the generator.
                const double V = S.SkyLevel + (S.DiscLevel - S.SkyLevel) * Level * Tint[C] + Star +
                                 (S.NoiseGrey > 0 ? S.NoiseGrey * Noise(Random) : 0.0);
                // Blue, green, red in the bitmap.
                Row[X * 3 + (2 - C)] = static_cast<uint8_t>(std::clamp(std::lround(V), 0L, 255L));
            }
        }
    }
    if (S.JpegQuality > 0) JpegRoundTrip(Picture, S.JpegQuality);
}

void ApplyJpeg(TBitmap24& Picture, int Quality) { JpegRoundTrip(Picture, Quality); }

void ApplyGamma(TBitmap24& Picture, double Gamma) {
    // A byte has only 256 values, so the power is computed once for each. For a positive Gamma 0
    // and 255 stay put; 128 becomes 64 at Gamma 2.
    uint8_t Table[256];
    for (int V = 0; V < 256; ++V)
        Table[V] = static_cast<uint8_t>(std::lround(255 * std::pow(V / 255.0, Gamma)));
    for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
        uint8_t* Row = Picture.ScanLine(Y);
        for (int32_t X = 0; X < Picture.Width() * 3; ++X) Row[X] = Table[Row[X]];
    }
}

namespace {

// Bilinear sample of one channel (0 blue, 1 green, 2 red), clamped at the border.
double Channel(const TBitmap24& P, double X, double Y, int C) {
    X = std::clamp(X, 0.0, P.Width() - 1.0);
    Y = std::clamp(Y, 0.0, P.Height() - 1.0);
    // Stops one short of the last column so that X0 + 1 exists; at the right border Fx is then 1
    // and the last pixel is taken exactly. The picture must be at least 2 x 2.
    const int32_t X0 = std::min(static_cast<int32_t>(X), P.Width() - 2);
    const int32_t Y0 = std::min(static_cast<int32_t>(Y), P.Height() - 2);
    const double Fx = X - X0, Fy = Y - Y0;
    const auto At = [&](int32_t Xi, int32_t Yi) { return P.ScanLine(Yi)[Xi * 3 + C]; };
    const double Top = At(X0, Y0) + (At(X0 + 1, Y0) - At(X0, Y0)) * Fx;
    const double Bottom = At(X0, Y0 + 1) + (At(X0 + 1, Y0 + 1) - At(X0, Y0 + 1)) * Fx;
    return Top + (Bottom - Top) * Fy;
}

}  // namespace

void ApplyFringe(TBitmap24& Picture, double Px) {
    // Sampling reads neighbours of the pixel being written, so the result is built apart from the
    // source.
    TBitmap24 Out;
    Out.SetSize(Picture.Width(), Picture.Height());
    for (int32_t Y = 0; Y < Picture.Height(); ++Y) {
        uint8_t* Row = Out.ScanLine(Y);
        for (int32_t X = 0; X < Picture.Width(); ++X) {
            // Reading from further right and down moves the blue image left and up by Px / 2; red
            // goes the opposite way and green stays, so Px 1 leaves red and blue one pixel apart
            // on each axis.
            Row[X * 3 + 0] = static_cast<uint8_t>(
                std::lround(Channel(Picture, X + Px / 2, Y + Px / 2, 0)));  // blue
            Row[X * 3 + 1] = Picture.ScanLine(Y)[X * 3 + 1];
            Row[X * 3 + 2] = static_cast<uint8_t>(
                std::lround(Channel(Picture, X - Px / 2, Y - Px / 2, 2)));  // red
        }
    }
    Picture.Swap(Out);
}

// Adds Amount times the detail (picture minus its blur) at three widths. Flat areas do not change,
// while edges overshoot and are clamped to the byte range.
void ApplySharpening(TBitmap24& Picture, double Amount) {
    const int32_t W = Picture.Width(), H = Picture.Height();
    for (int C = 0; C < 3; ++C) {
        std::vector<double> Img(static_cast<size_t>(W) * H);
        for (int32_t Y = 0; Y < H; ++Y)
            for (int32_t X = 0; X < W; ++X)
                Img[static_cast<size_t>(Y) * W + X] = Picture.ScanLine(Y)[X * 3 + C];
        std::vector<double> Out = Img;
        for (double Sigma : {1.0, 2.0, 4.0}) {
            // Three sigma on each side: 7, 13 and 25 taps for the three widths.
            const int32_t R = static_cast<int32_t>(std::ceil(3 * Sigma));
            std::vector<double> K(static_cast<size_t>(2 * R + 1));
            double Sum = 0;
            for (int32_t T = -R; T <= R; ++T)
                Sum += K[static_cast<size_t>(T + R)] = std::exp(-0.5 * T * T / (Sigma * Sigma));
            for (double& V : K) V /= Sum;
            std::vector<double> Blur = Img;
            BlurRows(Blur, W, H, K, false);
            BlurRows(Blur, W, H, K, true);
            // Detail is always taken from the untouched Img, so the scales do not build on each
            // other. A pixel of 100 with blurs of 90, 95 and 97 gains 18 * Amount.
            for (size_t I = 0; I < Out.size(); ++I) Out[I] += Amount * (Img[I] - Blur[I]);
        }
        for (int32_t Y = 0; Y < H; ++Y)
            for (int32_t X = 0; X < W; ++X)
                Picture.ScanLine(Y)[X * 3 + C] = static_cast<uint8_t>(
                    std::clamp(std::lround(Out[static_cast<size_t>(Y) * W + X]), 0L, 255L));
    }
}

TPointD LimbPoint(const TDiscScene& S, double DirectionDeg) {
    const double D = DirectionDeg * Pi / 180, Angle = S.AngleDeg * Pi / 180;
    const double Ux = std::cos(D - Angle), Uy = std::sin(D - Angle);
    // Polar form of the ellipse, with the direction first turned into the disc's frame. For axes
    // 120 and 60 at angle 0, direction 90 gives Rho 30.
    const double Rho = 1 / std::sqrt(Square(Ux / (S.MajorPx / 2)) + Square(Uy / (S.MinorPx / 2)));
    return {S.CentreX + Rho * std::cos(D), S.CentreY + Rho * std::sin(D)};
}

std::array<TPointD, 2> StrokeAcross(const TDiscScene& S, double DirectionDeg, double Offset,
                                    double EndErrorA, double EndErrorB) {
    const double D = DirectionDeg * Pi / 180, Angle = S.AngleDeg * Pi / 180;
    const double A = S.MajorPx / 2, B = S.MinorPx / 2;
    // The chord C + Offset n + s u in the disc frame: solve for the two s.
    const double Ux = std::cos(D - Angle), Uy = std::sin(D - Angle);
    // The sideways offset in the disc's frame: Offset times the unit normal (-Uy, Ux) of the
    // stroke.
    const double Px = -Uy * Offset, Py = Ux * Offset;
    // Putting the chord into the ellipse equation gives Qa s^2 + Qb s + Qc = 0. For a circle of
    // radius 60 and Offset 36 this yields s = -48 and +48.
    const double Qa = Square(Ux / A) + Square(Uy / B);
    const double Qb = 2 * (Px * Ux / (A * A) + Py * Uy / (B * B));
    const double Qc = Square(Px / A) + Square(Py / B) - 1;
    const double Disc = Qb * Qb - 4 * Qa * Qc;
    // A stroke that only touches the limb is refused too, as both ends would fall on the same
    // point.
    if (Disc <= 0) throw std::invalid_argument("stroke misses the disc");
    // The smaller root is the first end, so its error is subtracted and the second end's is added:
    // a positive error lengthens the stroke at either end.
    const double S0 = (-Qb - std::sqrt(Disc)) / (2 * Qa) - EndErrorA;
    const double S1 = (-Qb + std::sqrt(Disc)) / (2 * Qa) + EndErrorB;
    // Lengths survive the rotation, so the two s found in the disc's frame can be used directly
    // along the picture's direction D.
    const double Nx = -std::sin(D), Ny = std::cos(D);
    const double Cx = S.CentreX + Offset * Nx, Cy = S.CentreY + Offset * Ny;
    return {TPointD{Cx + S0 * std::cos(D), Cy + S0 * std::sin(D)},
            TPointD{Cx + S1 * std::cos(D), Cy + S1 * std::sin(D)}};
}

}  // namespace trosk::test
