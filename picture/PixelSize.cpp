// Self
#include "picture/PixelSize.h"

// Local
#include "picture/FitsHeader.h"
#include "picture/PictureFormats.h"

// Codec libraries
#include <fitsio.h>
#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <tiffio.h>

// Standard
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>

namespace trosk {

namespace {

constexpr double SmallestPixelUm = 0.5;
constexpr double LargestPixelUm = 100.0;
constexpr double MicrometresPerInch = 25400.0;

// The shared gate for every size this code returns; both limits themselves pass.
bool Plausible(double Um) { return std::isfinite(Um) && Um >= SmallestPixelUm && Um <= LargestPixelUm; }

std::string Number(double V) {
    char Text[32];
    // Three significant digits without trailing zeros, then a decimal comma for the German text:
    // 7.52 becomes "7,52" and 2.0 becomes "2".
    std::snprintf(Text, sizeof Text, "%.3g", V);
    std::string S = Text;
    for (char& C : S)
        if (C == '.') C = ',';
    return S;
}

// --- FITS ---------------------------------------------------------------

std::optional<double> FitsDouble(fitsfile* File, const char* Key) {
    double V = 0;
    // CFITSIO calls do nothing when they are handed an error status, so each key starts with a
    // fresh 0. One missing keyword then does not spoil the reading of the next.
    int Status = 0;
    if (fits_read_key_dbl(File, Key, &V, nullptr, &Status) != 0 || !std::isfinite(V)) return std::nullopt;
    return V;
}

std::optional<TFilePixelSize> FitsPixelSize(const std::string& FileName) {
    const TFitsHeaderFile File = OpenFitsHeader(FileName);
    if (!File) return std::nullopt;
    const std::optional<double> XPixSz = FitsDouble(File.get(), "XPIXSZ");
    const std::optional<double> PixSize1 = FitsDouble(File.get(), "PIXSIZE1");
    const std::optional<double> Binning = FitsDouble(File.get(), "XBINNING");
    const std::optional<double> Um = FitsPixelSizeUm(XPixSz, PixSize1, Binning);
    if (!Um) return std::nullopt;
    const std::string Binned =
        Binning && *Binning > 1 ? " (" + Number(*Binning) + " × " + Number(*Binning) + " gebinnt)" : "";
    // The same test that FitsPixelSizeUm makes first, so the text names the keyword the size
    // really came from. Change both together.
    if (XPixSz && Plausible(*XPixSz))
        return TFilePixelSize{*Um, "FITS XPIXSZ " + Number(*XPixSz) + " µm" + Binned};
    // PixSize1 is set here: without a plausible XPIXSZ, FitsPixelSizeUm returns a size only from
    // PIXSIZE1. With PIXSIZE1 3.76 and XBINNING 2, Um is 7.52 while the text shows "3,76 µm (2 × 2
    // gebinnt)", the value as the file has it.
    return TFilePixelSize{*Um, "FITS PIXSIZE1 " + Number(*PixSize1) + " µm" + Binned};
}

// --- EXIF ---------------------------------------------------------------

struct TExifDataFree {
    void operator()(ExifData* D) const { exif_data_unref(D); }
};
struct TExifLoaderFree {
    void operator()(ExifLoader* L) const { exif_loader_unref(L); }
};

std::string UnitName(int32_t Unit) {
    switch (Unit) {
        case 3: return "cm";
        case 4: return "mm";
        case 5: return "µm";
        // Stands for code 2 only: ExifResult asks for the name after ExifPixelSizeUm has refused
        // all codes but 2 to 5.
        default: return "Zoll";
    }
}

std::optional<TFilePixelSize> ExifResult(double Resolution, int32_t Unit, int64_t Dimension,
                                         int32_t LoadedWidth) {
    const std::optional<double> Um = ExifPixelSizeUm(Resolution, Unit, Dimension, LoadedWidth);
    if (!Um) return std::nullopt;
    std::string Basis = "EXIF FocalPlaneXResolution " + Number(Resolution) + " Pixel/" + UnitName(Unit);
    // The condition under which ExifPixelSizeUm enlarges the pixel, repeated so that the text
    // mentions the reduction exactly when it was counted in.
    if (LoadedWidth > 0 && Dimension > LoadedWidth)
        Basis += ", verkleinert von " + std::to_string(Dimension) + " auf " +
                 std::to_string(LoadedWidth) + " Pixel Breite";
    return TFilePixelSize{*Um, Basis};
}

std::optional<TFilePixelSize> JpegPixelSize(const std::string& FileName, int32_t LoadedWidth) {
    std::unique_ptr<ExifLoader, TExifLoaderFree> Loader(exif_loader_new());
    if (!Loader) return std::nullopt;
    exif_loader_write_file(Loader.get(), FileName.c_str());
    // The data carries its own reference, separate from the loader's, so each has its own owner.
    std::unique_ptr<ExifData, TExifDataFree> Data(exif_loader_get_data(Loader.get()));
    if (!Data) return std::nullopt;
    // libexif keeps entry values as raw bytes in the file's byte order, so every number read below
    // needs Order.
    const ExifByteOrder Order = exif_data_get_byte_order(Data.get());
    ExifContent* Exif = Data->ifd[EXIF_IFD_EXIF];
    ExifEntry* Resolution = exif_content_get_entry(Exif, EXIF_TAG_FOCAL_PLANE_X_RESOLUTION);
    // A rational is two 32-bit numbers. Format and size come from the file, so both are checked
    // before 8 bytes are read.
    if (Resolution == nullptr || Resolution->format != EXIF_FORMAT_RATIONAL ||
        Resolution->size < 8 || Resolution->data == nullptr)
        return std::nullopt;
    const ExifRational R = exif_get_rational(Resolution->data, Order);
    if (R.denominator == 0) return std::nullopt;
    int32_t Unit = 2;  // inch, the tag's default
    // A missing or oddly typed unit entry leaves the inch in place.
    if (ExifEntry* U = exif_content_get_entry(Exif, EXIF_TAG_FOCAL_PLANE_RESOLUTION_UNIT);
        U != nullptr && U->format == EXIF_FORMAT_SHORT && U->size >= 2 && U->data != nullptr)
        Unit = exif_get_short(U->data, Order);
    // 0 means that the camera's original width is unknown; ExifPixelSizeUm then applies no resize
    // factor.
    int64_t Dimension = 0;
    if (ExifEntry* D = exif_content_get_entry(Exif, EXIF_TAG_PIXEL_X_DIMENSION);
        D != nullptr && D->data != nullptr) {
        // EXIF allows this tag as LONG or SHORT, and each needs its own length check and read
        // call.
        if (D->format == EXIF_FORMAT_LONG && D->size >= 4) Dimension = exif_get_long(D->data, Order);
        if (D->format == EXIF_FORMAT_SHORT && D->size >= 2) Dimension = exif_get_short(D->data, Order);
    }
    return ExifResult(double(R.numerator) / double(R.denominator), Unit, Dimension, LoadedWidth);
}

// The nonzero answer tells libtiff that the message is dealt with, so it does not go on to the
// global handler. Set through the open options, this silences only the handle opened here.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffOptionsFree {
    void operator()(TIFFOpenOptions* O) const { TIFFOpenOptionsFree(O); }
};
struct TTiffClose {
    void operator()(TIFF* T) const { TIFFClose(T); }
};

std::optional<TFilePixelSize> TiffPixelSize(const std::string& FileName, int32_t LoadedWidth) {
    std::unique_ptr<TIFFOpenOptions, TTiffOptionsFree> Options(TIFFOpenOptionsAlloc());
    if (!Options) return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(Options.get(), TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(Options.get(), TiffQuiet, nullptr);
    std::unique_ptr<TIFF, TTiffClose> Tiff(TIFFOpenExt(FileName.c_str(), "r", Options.get()));
    if (!Tiff) return std::nullopt;
    toff_t ExifOffset = 0;
    // TIFFReadEXIFDirectory makes the EXIF directory the current one. The EXIFTAG fields below can
    // be read only after it, and the EXIFIFD offset only before it.
    if (TIFFGetField(Tiff.get(), TIFFTAG_EXIFIFD, &ExifOffset) != 1 || ExifOffset == 0 ||
        !TIFFReadEXIFDirectory(Tiff.get(), ExifOffset))
        return std::nullopt;
    // TIFFGetField writes through untyped variable arguments, so the types here must be those
    // libtiff uses for each tag: float, uint16_t and uint32_t. Absent unit and width tags leave
    // their starting values, inch and unknown.
    float Resolution = 0;
    if (TIFFGetField(Tiff.get(), EXIFTAG_FOCALPLANEXRESOLUTION, &Resolution) != 1) return std::nullopt;
    uint16_t Unit = 2;
    TIFFGetField(Tiff.get(), EXIFTAG_FOCALPLANERESOLUTIONUNIT, &Unit);
    uint32_t Dimension = 0;
    TIFFGetField(Tiff.get(), EXIFTAG_PIXELXDIMENSION, &Dimension);
    return ExifResult(static_cast<double>(Resolution), Unit, Dimension, LoadedWidth);
}

}  // namespace

std::optional<double> FitsPixelSizeUm(std::optional<double> XPixSz, std::optional<double> PixSize1,
                                      std::optional<double> XBinning) {
    // XPIXSZ is defined as the pixel after binning: taken as it stands.
    if (XPixSz && Plausible(*XPixSz)) return *XPixSz;
    if (!PixSize1) return std::nullopt;
    // A missing binning, or one outside 1 to 16, counts as 1; a fraction is rounded, so 1.9
    // becomes 2.
    const double Binning = XBinning && *XBinning >= 1 && *XBinning <= 16 ? std::round(*XBinning) : 1;
    const double Um = *PixSize1 * Binning;
    // Checked after the multiplication: a PIXSIZE1 of 60 passes alone, but binned by 2 it gives
    // 120 µm and is refused.
    if (!Plausible(Um)) return std::nullopt;
    return Um;
}

std::optional<double> ExifPixelSizeUm(double Resolution, int32_t Unit, int64_t PixelXDimension,
                                      int32_t LoadedWidth) {
    // Written as a negated comparison so that NaN is refused along with 0 and negative values.
    if (!(Resolution > 0) || !std::isfinite(Resolution)) return std::nullopt;
    double UnitUm = 0;
    switch (Unit) {
        case 2: UnitUm = MicrometresPerInch; break;
        case 3: UnitUm = 10000.0; break;
        case 4: UnitUm = 1000.0; break;
        case 5: UnitUm = 1.0; break;
        default: return std::nullopt;  // 1 (no unit) and unknown codes say no size
    }
    // At 2500 pixels per cm this is 10000 / 2500 = 4 µm. If the camera wrote 6000 pixels across
    // and 1500 were loaded, each loaded pixel covers four, and the result is 16 µm.
    double Um = UnitUm / Resolution;
    // A picture made smaller than the camera wrote it has larger pixels.
    if (LoadedWidth > 0 && PixelXDimension > LoadedWidth)
        Um *= double(PixelXDimension) / double(LoadedWidth);
    if (!Plausible(Um)) return std::nullopt;
    return Um;
}

std::optional<TFilePixelSize> FilePixelSize(const std::string& FileName, int32_t LoadedWidth) {
    try {
        std::ifstream In(FileName, std::ios::binary);
        if (!In) return std::nullopt;
        uint8_t Head[HeadBytes] = {};
        In.read(reinterpret_cast<char*>(Head), sizeof Head);
        // A file shorter than HeadBytes makes the read fail, but gcount still tells how many bytes
        // arrived, and the checks see only those.
        const TPictureFormat* Format = PictureFormatOfContent(Head, static_cast<size_t>(In.gcount()));
        if (Format == nullptr) return std::nullopt;
        // The kind comes from the content, so a FITS file with a foreign extension is still read
        // as FITS. Each reader opens the file again by name.
        switch (Format->Kind) {
            case TPictureKind::Fits: return FitsPixelSize(FileName);
            case TPictureKind::Jpeg: return JpegPixelSize(FileName, LoadedWidth);
            case TPictureKind::Tiff: return TiffPixelSize(FileName, LoadedWidth);
            default: return std::nullopt;
        }
    } catch (const std::exception&) {
        // Failures such as an allocation error while the text is built also end as "no size".
        return std::nullopt;
    }
}

}  // namespace trosk
