// Self
#include "picture/PictureFormats.h"

// Local
#include "picture/CaptureTimeReaders.h"
#include "picture/SerReader.h"

// Standard
#include <algorithm>
#include <cstring>

namespace trosk {

namespace {

bool StartsWith(const uint8_t* Head, size_t Size, const char* Magic, size_t MagicSize) {
    // The size test comes first so that memcmp stays inside a short head: a file of 2 bytes can
    // match "BM" but fails the 3-byte JPEG check unread.
    return Size >= MagicSize && std::memcmp(Head, Magic, MagicSize) == 0;
}

bool LooksLikeJpeg(const uint8_t* H, size_t S) { return StartsWith(H, S, "\xFF\xD8\xFF", 3); }
bool LooksLikeBitmap(const uint8_t* H, size_t S) { return StartsWith(H, S, "BM", 2); }
bool LooksLikePng(const uint8_t* H, size_t S) { return StartsWith(H, S, "\x89PNG\r\n\x1A\n", 8); }
bool LooksLikeTiff(const uint8_t* H, size_t S) {
    // Both byte orders of the classic TIFF header: the number 42 ("*") low byte first after "II",
    // high byte first after "MM". The marks contain a zero byte, so their length is passed and not
    // measured with strlen.
    return StartsWith(H, S, "II*\0", 4) || StartsWith(H, S, "MM\0*", 4);
}
bool LooksLikeFits(const uint8_t* H, size_t S) { return StartsWith(H, S, "SIMPLE  =", 9); }
bool LooksLikeSer(const uint8_t* H, size_t S) {
    return StartsWith(H, S, SerFileId, SerFileIdSize);
}

}  // namespace

const std::vector<TPictureFormat>& PictureFormats() {
    // Built on the first call and kept until the program ends, so callers may hold references and
    // pointers to its rows. The JPEG row must stay first: PictureFormatOf falls back to the front
    // row.
    static const std::vector<TPictureFormat> Table = {
        {TPictureKind::Jpeg, "JPEG", "JPEG-Bilder", {".jpg", ".jpeg"}, false, LooksLikeJpeg,
         ReadJpegFile, ReadJpegPreview, JpegCaptureTime},
        {TPictureKind::Bitmap, "Bitmap", "Bitmaps", {".bmp"}, false, LooksLikeBitmap, ReadBmpFile,
         ReadBmpPreview, nullptr},
        {TPictureKind::Png, "PNG", "PNG-Bilder", {".png"}, true, LooksLikePng, ReadPngFile, nullptr,
         PngCaptureTime},
        {TPictureKind::Tiff, "TIFF", "TIFF-Bilder", {".tif", ".tiff"}, true, LooksLikeTiff,
         ReadTiffFile, nullptr, TiffCaptureTime},
        {TPictureKind::Fits, "FITS", "FITS-Bilder", {".fit", ".fits", ".fts"}, true, LooksLikeFits,
         ReadFitsFile, nullptr, FitsCaptureTime},
        {TPictureKind::Ser, "SER-Video", "SER-Videos", {".ser"}, true, LooksLikeSer, ReadSerFile,
         nullptr, SerCaptureTime},
    };
    return Table;
}

const TPictureFormat& PictureFormatOf(const std::string& FileName) {
    const std::string Extension = PictureExtension(FileName);
    const std::vector<TPictureFormat>& Table = PictureFormats();
    for (const TPictureFormat& Format : Table) {
        // "M31.TIF" arrives here as ".tif" and finds the TIFF row. An empty extension equals no
        // entry and falls through to JPEG.
        if (std::find(Format.Extensions.begin(), Format.Extensions.end(), Extension) !=
            Format.Extensions.end())
            return Format;
    }
    return Table.front();
}

const TPictureFormat* PictureFormatOfContent(const uint8_t* Head, size_t Size) {
    // Rows are asked in table order and the first match wins. The name plays no part, so a PNG
    // renamed to ".jpg" is still found as PNG.
    for (const TPictureFormat& Format : PictureFormats())
        if (Format.LooksLike(Head, Size)) return &Format;
    return nullptr;
}

std::vector<std::string> AllPictureExtensions() {
    std::vector<std::string> All;
    for (const TPictureFormat& Format : PictureFormats())
        All.insert(All.end(), Format.Extensions.begin(), Format.Extensions.end());
    return All;
}

}  // namespace trosk
