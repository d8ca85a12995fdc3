// The camera's pixel size as a picture file states it, for the pixel-size
// field. Pure C++, no Qt; nothing here throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace trosk {

struct TFilePixelSize {
    double Um = 0;      // the size of one pixel of the picture as loaded, in µm
    std::string Basis;  // German, what it was read from ("FITS XPIXSZ 7,52 µm (2 × 2 gebinnt)")
};

// FITS: XPIXSZ (the pixel after binning, as the keyword is defined; XBINNING
// only named), else PIXSIZE1 (the sensor's pixel) times XBINNING. JPEG and
// TIFF: EXIF FocalPlaneXResolution with FocalPlaneResolutionUnit (inch,
// centimetre, millimetre or micrometre), times the resize factor
// PixelXDimension / LoadedWidth when the picture was made smaller than the
// camera wrote it. LoadedWidth 0: no resize known. Nothing when the file
// states no plausible size (0.5 to 100 µm).
std::optional<TFilePixelSize> FilePixelSize(const std::string& FileName, int32_t LoadedWidth = 0);

// The decisions behind FilePixelSize, on values already read.
std::optional<double> FitsPixelSizeUm(std::optional<double> XPixSz, std::optional<double> PixSize1,
                                      std::optional<double> XBinning);
// Resolution: pixels per unit; Unit: the EXIF code (2 inch, 3 cm, 4 mm, 5 µm).
std::optional<double> ExifPixelSizeUm(double Resolution, int32_t Unit, int64_t PixelXDimension,
                                      int32_t LoadedWidth);

}  // namespace trosk
