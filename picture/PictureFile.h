// Reading picture files into a 24-bit layer: Windows bitmaps by our own
// reader; PNG, TIFF and FITS through libspng, libtiff and CFITSIO; everything
// else as JPEG through libjpeg. Pure C++, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Graphics.h"

namespace trosk {

// What went wrong, for code that wants to tell the cases apart without
// parsing the German text.
enum class TPictureError : int32_t {
    CannotOpen,     // the file could not be opened or is no file
    Jpeg,           // libjpeg refused the header or the data; Code() is its message code
    InvalidBitmap,  // a bitmap file outside the accepted formats, or inconsistent
    StreamRead,     // a bitmap file that ends too early, or a read error
    TooLarge,       // the picture would not fit: too many pixels or not enough memory
    InvalidJpeg,    // a JPEG that libjpeg would accept but that we refuse (too many scans)
    Cancelled,      // the load was stopped through its ILoadProgress
    Png,            // libspng refused the file; Code() is its error number
    Tiff,           // libtiff refused the file; what() ends with its message
    Fits,           // CFITSIO refused the file, or our checks of it; Code() is the status
    Unsupported,    // a PNG, TIFF, FITS or SER file of a kind we do not show
    Ser             // a SER video whose header or frames do not hold together
};

// Every failure to read a picture. what() is the German message in UTF-8,
// without the full stop that the error box adds.
class EPictureFile : public std::runtime_error {
public:
    EPictureFile(TPictureError Kind, const std::string& Message, int32_t Code = 0)
        : std::runtime_error(Message), FKind(Kind), FCode(Code) {}

    TPictureError Kind() const { return FKind; }
    // libjpeg's message code for TPictureError::Jpeg, libspng's error number
    // for Png, CFITSIO's status for Fits, else 0.
    int32_t Code() const { return FCode; }

    static EPictureFile CannotOpen(const std::string& FileName);
    static EPictureFile JpegError(int32_t MessageCode);
    static EPictureFile InvalidBitmap();
    static EPictureFile StreamRead();
    static EPictureFile Cancelled();
    // The libraries' answers, turned into a German sentence that names the
    // cause (PictureErrors.cpp, one table for all three), the library's code
    // or text after it. Row: the picture row (file order, from 0) being
    // decoded when the library gave up, or -1 before the pixels; -2: the
    // header claims more pixels than the whole file can hold.
    static EPictureFile PngError(int32_t Code, int64_t Row = -1);
    static EPictureFile TiffError(const std::string& LibraryMessage, int64_t Row = -1);
    static EPictureFile FitsError(int32_t Status, int64_t Row = -1);
    // Damage that our own checks found before CFITSIO got to it; Status is
    // the CFITSIO status it stands nearest to.
    static EPictureFile FitsDamage(int32_t Status, const std::string& What);
    // "<Format>-Datei wird nicht unterstützt: <Reason>".
    static EPictureFile Unsupported(const std::string& Format, const std::string& Reason);

private:
    TPictureError FKind;
    int32_t FCode = 0;
};

// Reads FileName into Layer (24 bits per pixel, rows top-down, B, G, R).
// The file kind follows from the extension alone (any case), through the
// format table (picture/PictureFormats.h): ".bmp" is a bitmap, ".png" a PNG,
// ".tif" and ".tiff" a TIFF, ".fit", ".fits" and ".fts" a FITS file, ".ser"
// a SER video (its first frame), every other name a JPEG. The file is decoded into a fresh picture
// that replaces Layer's only when the whole file was read: a failure leaves
// Layer as it was.
void LoadLayer(TBitmap24& Layer, const std::string& FileName);

// Watches a load that runs on a worker thread. The reader calls Progress
// from the loading thread now and then (at least every few milliseconds of
// decoding work) with the fraction done, 0..1; a false answer stops the
// load as soon as the reader can, and LoadLayer then throws an EPictureFile
// of kind TPictureError::Cancelled, leaving Layer as it was.
class ILoadProgress {
public:
    virtual ~ILoadProgress() = default;
    virtual bool Progress(double Fraction) = 0;
};

// LoadLayer with a watcher; Progress may be null.
void LoadLayer(TBitmap24& Layer, const std::string& FileName, ILoadProgress* Progress);

// The moment the picture was taken as the file says it, in seconds since
// 1970-01-01 00:00:00 UTC (fractions allowed): EXIF DateTimeOriginal of a
// JPEG or TIFF (with its sub-seconds and offset; without an offset the
// camera clock is taken as local time of this computer's zone at that
// date), DATE-AVG or else DATE-OBS (with TIME-OBS or UT) of a FITS file, a
// "Creation Time" text of a PNG, the first frame's trailer stamp or the
// header's UTC start of a SER video. A file that says nothing itself may
// have its time beside it or in its name; in this order:
//   the capture program's log beside the file or its video (the middle of
//   the capture), then a time stamp in the file's name (UT unless the name
//   says otherwise).
// std::nullopt when nothing says anything or the file cannot be read;
// never throws.
std::optional<double> CaptureTimeUtc(const std::string& FileName);

// Where a capture time came from, for a window that names it.
enum class TCaptureSource {
    None,
    Exif,
    FitsHeader,
    PngText,
    SerHeader,   // the SER video's header (start of the capture)
    SerTrailer,  // the SER video's time stamp for the frame
    CaptureLog,  // the capture program's log beside the file
    FileName     // a time stamp in the file's name
};
// CaptureTimeUtc that also tells where the time stood (None without one).
std::optional<double> CaptureTimeUtc(const std::string& FileName, TCaptureSource& Source);

}  // namespace trosk
