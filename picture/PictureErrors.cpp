// The one place where a codec library's answer becomes a German message that
// says why a picture cannot be shown: libspng's error numbers, libtiff's
// messages and CFITSIO's status codes, each mapped to a cause a user can act
// on (the file is cut off, damaged from row N on, no file of that kind, too
// large for the memory). The library's own code or text follows in brackets,
// for a bug report.

// Self
#include "picture/PictureFile.h"

// Standard
#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>

// Libraries
#include <fitsio.h>
#include <spng.h>

namespace trosk {

namespace {

// Row is counted from 0 in the file's order; people count from 1.
std::string FromRow(int64_t Row) { return " ab Zeile " + std::to_string(Row + 1); }

// Row value of a reader that found the header claiming more pixels than the
// file can hold, before decoding.
constexpr int64_t ClaimBeyondFile = -2;

bool OneOf(int32_t Code, std::initializer_list<int32_t> Codes) {
    return std::find(Codes.begin(), Codes.end(), Code) != Codes.end();
}

// ---------------------------------------------------------------------------
// libspng

std::string PngCause(int32_t Code, int64_t Row) {
    // Tested before any code: -2 is a marker, not a row, and the Row >= 0 tests below would take
    // it for "row unknown" and lose the cause.
    if (Row == ClaimBeyondFile)
        return "Die PNG-Datei ist abgeschnitten: sie ist zu kurz für die Bildgröße, die sie angibt";
    // A negative Row means that no row is known and the text leaves it out; Row 0 gives "ab Zeile
    // 1", Row 41 "ab Zeile 42".
    if (OneOf(Code, {SPNG_IO_EOF, SPNG_EOF, SPNG_EIDAT_TOO_SHORT}))
        return Row >= 0 ? "Die PNG-Datei ist abgeschnitten: die Bilddaten fehlen" + FromRow(Row)
                        : "Die PNG-Datei ist abgeschnitten";
    if (OneOf(Code, {SPNG_IO_ERROR, SPNG_EIO})) return "Die PNG-Datei kann nicht gelesen werden";
    if (Code == SPNG_ESIGNATURE) return "Die Datei ist keine PNG-Datei: die PNG-Kennung am Anfang fehlt";
    if (OneOf(Code, {SPNG_EWIDTH, SPNG_EHEIGHT, SPNG_EUSER_WIDTH, SPNG_EUSER_HEIGHT,
                     SPNG_EOVERFLOW}))
        return "Die PNG-Datei gibt eine ungültige Bildgröße an";
    if (OneOf(Code, {SPNG_EBIT_DEPTH, SPNG_ECOLOR_TYPE, SPNG_ECOMPRESSION_METHOD,
                     SPNG_EFILTER_METHOD, SPNG_EINTERLACE_METHOD, SPNG_EIHDR_SIZE, SPNG_ENOIHDR}))
        return "Der Dateikopf (IHDR) der PNG-Datei ist beschädigt";
    if (Code == SPNG_ECHUNK_CRC) return "Die PNG-Datei ist beschädigt: eine Prüfsumme stimmt nicht";
    if (Code == SPNG_ECHUNK_UNKNOWN_CRITICAL)
        return "Die PNG-Datei braucht für das Bild einen Abschnitt, den TROSK nicht kennt";
    if (OneOf(Code, {SPNG_EDUP_PLTE, SPNG_EPLTE_IDX, SPNG_ENOPLTE}))
        return "Die Farbtabelle der PNG-Datei fehlt oder ist beschädigt";
    // The conditional yields a std::string even for the empty branch, which is what lets + join it
    // to the literals around it.
    if (OneOf(Code, {SPNG_EIDAT_STREAM, SPNG_EZLIB, SPNG_EFILTER}))
        return "Die Bilddaten der PNG-Datei sind" + (Row >= 0 ? FromRow(Row) : "") + " beschädigt";
    // SPNG_ECHUNK_LIMITS counts as memory too: the chunk exceeds the limits set for libspng, which
    // does not mean that its bytes are damaged.
    if (OneOf(Code, {SPNG_EMEM, SPNG_ECHUNK_LIMITS, SPNG_EZLIB_INIT}))
        return "Nicht genug Arbeitsspeicher für die PNG-Datei";
    if (OneOf(Code, {SPNG_ECHUNK_POS, SPNG_ECHUNK_SIZE, SPNG_ECHUNK_TYPE, SPNG_ECHUNK_STDLEN}))
        return "Der Aufbau der PNG-Datei ist beschädigt";
    // Any code not listed above ends here; the number that PngError appends still tells which it
    // was.
    return "Die PNG-Datei ist beschädigt";
}

// ---------------------------------------------------------------------------
// libtiff (messages only, no codes: the words it uses for each cause)

bool Says(const std::string& Lower, std::initializer_list<const char*> Words) {
    // Plain substring search, where one hit is enough. It does not fold case, so the caller passes
    // lowered text and the words must be written in lower case.
    return std::any_of(Words.begin(), Words.end(),
                       [&Lower](const char* W) { return Lower.find(W) != std::string::npos; });
}

// The groups of words overlap, so the order of the tests decides: the first group with a hit names
// the cause, and Row alone decides when none has one.
std::string TiffCause(const std::string& Message, int64_t Row) {
    if (Row == ClaimBeyondFile)
        return "Die TIFF-Datei ist abgeschnitten: sie ist zu kurz für die Bildgröße, die sie "
               "angibt";
    std::string Lower = Message;
    // Works on a copy, as the caller still quotes the message in its own spelling. The parameter
    // is unsigned char because std::tolower is undefined for negative values, which bytes above
    // 127 would be with a signed char.
    std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    // Must stay ahead of the cut-off test: "cannot read tiff header" also contains "cannot read"
    // and would be reported there as a truncated file. Only asked without a row, since a known row
    // means that the failure concerns picture data.
    if (Row < 0 && Says(Lower, {"not a tiff", "bad magic", "cannot read tiff header",
                                "bad version", "bigtiff header"}))
        return "Die Datei ist keine TIFF-Datei";
    // Ahead of the read errors, so that a message which names both a failed read and a lack of
    // memory is put down to memory.
    if (Says(Lower, {"memory allocation", "out of memory", "byte limit", "cannot allocate",
                     "not enough memory"}))
        return "Nicht genug Arbeitsspeicher für die TIFF-Datei";
    if (Says(Lower, {"read error", "seek error", "can not read", "cannot read", "not enough data",
                     "unexpected end", "end of file", "past end", "short read", "eof"}))
        return Row >= 0 ? "Die TIFF-Datei ist abgeschnitten: die Bilddaten fehlen" + FromRow(Row)
                        : "Die TIFF-Datei ist abgeschnitten";
    // No known words: a row points to the picture data, no row to the directory that describes it.
    if (Row >= 0) return "Die Bilddaten der TIFF-Datei sind" + FromRow(Row) + " beschädigt";
    return "Die Bildbeschreibung (IFD) der TIFF-Datei ist beschädigt";
}

// ---------------------------------------------------------------------------
// CFITSIO

std::string FitsCause(int32_t Status, int64_t Row) {
    // NO_END has to be caught here, as its number also lies in the header range tested further
    // down; a header without its END record is taken as a file that stops too early.
    if (OneOf(Status, {END_OF_FILE, READ_ERROR, SEEK_ERROR, NEG_FILE_POS, NO_END}))
        return Row >= 0 ? "Die FITS-Datei ist abgeschnitten: die Bilddaten fehlen" + FromRow(Row)
                        : "Die FITS-Datei ist abgeschnitten";
    if (Status == FILE_NOT_OPENED) return "Die FITS-Datei kann nicht geöffnet werden";
    if (OneOf(Status, {MEMORY_ALLOCATION, ARRAY_TOO_BIG}))
        return "Nicht genug Arbeitsspeicher für die FITS-Datei";
    // These numbers also lie between HEADER_NOT_EMPTY and BAD_HEAP_PTR, so behind the range test
    // they would be reported as a damaged header.
    if (OneOf(Status, {NO_SIMPLE, BAD_SIMPLE, UNKNOWN_REC}))
        return "Die Datei ist keine FITS-Datei: SIMPLE = T fehlt am Anfang";
    if (OneOf(Status, {DATA_DECOMPRESSION_ERR, DATA_COMPRESSION_ERR}))
        return "Die komprimierten Bilddaten der FITS-Datei sind" + (Row >= 0 ? FromRow(Row) : "") +
               " beschädigt";
    // Relies on the numeric order of the codes in fitsio.h: the two ranges take in every status
    // between their ends, except those already answered above.
    if ((Status >= HEADER_NOT_EMPTY && Status <= BAD_HEAP_PTR) ||
        (Status >= BAD_INTKEY && Status <= BAD_DOUBLEKEY) || Status == NEG_AXIS ||
        Status == ZERO_SCALE || Status == BAD_DIMEN)
        return "Der Kopf (Header) der FITS-Datei ist beschädigt";
    if (Row >= 0) return "Die Bilddaten der FITS-Datei sind" + FromRow(Row) + " beschädigt";
    return "Die FITS-Datei ist beschädigt";
}

}  // namespace

// The code goes out twice, as text in the brackets and as the exception's own number. Code does
// not have to be a known one; Row may be negative or ClaimBeyondFile.
EPictureFile EPictureFile::PngError(int32_t Code, int64_t Row) {
    return EPictureFile(TPictureError::Png,
                        PngCause(Code, Row) + " (libspng-Fehler " + std::to_string(Code) + ")",
                        Code);
}

// libtiff gives no number, so none is passed on. An empty message drops the brackets and matches
// no words, which leaves the cause to Row.
EPictureFile EPictureFile::TiffError(const std::string& LibraryMessage, int64_t Row) {
    std::string Message = TiffCause(LibraryMessage, Row);
    if (!LibraryMessage.empty()) Message += " (libtiff: " + LibraryMessage + ")";
    return EPictureFile(TPictureError::Tiff, Message);
}

EPictureFile EPictureFile::FitsError(int32_t Status, int64_t Row) {
    return EPictureFile(TPictureError::Fits,
                        FitsCause(Status, Row) + " (CFITSIO-Status " + std::to_string(Status) + ")",
                        Status);
}

// For a caller that already knows what is wrong: What goes into the sentence as it stands, and
// FitsCause is not asked, so Status only shows in the brackets and as the exception's number.
EPictureFile EPictureFile::FitsDamage(int32_t Status, const std::string& What) {
    return EPictureFile(TPictureError::Fits,
                        "Die FITS-Datei ist beschädigt: " + What + " (CFITSIO-Status " +
                            std::to_string(Status) + ")",
                        Status);
}

}  // namespace trosk
