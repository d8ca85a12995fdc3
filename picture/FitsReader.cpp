// FITS reader on CFITSIO: the first HDU holding an image of two or more axes
// (the primary array or an IMAGE extension, tile-compressed ones included),
// BITPIX 8, 16, 32, -32 or -64 with BZERO and BSCALE applied. A third axis of
// 3 gives red, green and blue planes; any other third axis shows its first
// plane. Blank values (BLANK, NaN) show black. Astronomy viewers put the
// first row at the bottom; so do we, unless ROWORDER says 'TOP-DOWN'.
//
// Camera data is linear and mostly dark, so it is stretched for the eye:
// black at the 0.1 % quantile, white at the 99.9 % quantile of the valid
// samples, linear in between, one rule for all channels so that a colour
// picture keeps its balance. The quantiles come from a sample (every n-th
// row, every m-th column, a few hundred thousand values), read in a first
// short pass; the second pass converts row by row. No deep copy of the
// picture is ever held.
//
// CFITSIO reports by status codes; ours is thrown after it has returned.

// Self
#include "picture/PictureReaders.h"

// Local
#include "picture/DeepSamples.h"
#include "picture/PlioCheck.h"
#include "picture/RiceCheck.h"

// System
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

// CFITSIO
#include <fitsio.h>
#include <zlib.h>

namespace trosk {

namespace {

// A file of thousands of empty extensions would keep us reading headers.
constexpr int MaxHdus = 1000;
// The stretch's sample: about this many rows and values a row.
constexpr int64_t SampleRows = 256;
constexpr int64_t SampleColumns = 2048;
constexpr double BlackQuantile = 0.001;
constexpr double WhiteQuantile = 0.999;
// About the bytes of float rows read in one call (at least one row).
constexpr uint64_t BatchBytes = uint64_t(512) << 10;

struct TFitsFile {
    fitsfile* File = nullptr;

    TFitsFile() = default;
    TFitsFile(const TFitsFile&) = delete;
    TFitsFile& operator=(const TFitsFile&) = delete;
    ~TFitsFile() {
        int Status = 0;
        if (File != nullptr) fits_close_file(File, &Status);
    }
};

// Row: the picture row (file order, from 0) being read, or -1 before them.
void Check(int Status, int64_t Row = -1) {
    if (Status != 0) throw EPictureFile::FitsError(Status, Row);
}

[[noreturn]] void Refuse(const std::string& Reason) {
    throw EPictureFile::Unsupported("FITS", Reason);
}

struct TFitsImage {
    int64_t Width = 0;
    int64_t Height = 0;
    int Planes = 1;  // 3: red, green, blue
    int Axes = 2;
    bool TopDown = false;
};

// Code: the CFITSIO status the fault stands nearest to.
[[noreturn]] void RefuseValue(int Code, const std::string& Key) {
    throw EPictureFile::FitsDamage(Code, "ungültiger Wert für " + Key);
}

[[noreturn]] void RefuseHeaderValue(const std::string& Key) {
    RefuseValue(DATA_DECOMPRESSION_ERR, Key + " im komprimierten Bild");
}

std::string Trimmed(const std::string& Text) {
    const size_t First = Text.find_first_not_of(' ');
    if (First == std::string::npos) return "";
    return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
}

// A whole number of at least 1, written plainly (no fraction, exponent,
// logical or string, which CFITSIO would also turn into a number).
bool PlainPositive(const std::string& Value) {
    std::string Digits = Trimmed(Value);
    if (!Digits.empty() && Digits[0] == '+') Digits.erase(0, 1);
    if (Digits.empty() || Digits.size() > 18 ||
        Digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::stoll(Digits) >= 1;
}

std::string Upper(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

// The number after Prefix in Key ("ZTILE12": 12), or -1.
int KeyIndex(const std::string& Key, const char* Prefix) {
    const size_t Length = std::strlen(Prefix);
    if (Key.size() <= Length || Key.size() > Length + 3 || Key.compare(0, Length, Prefix) != 0 ||
        Key.find_first_not_of("0123456789", Length) != std::string::npos)
        return -1;
    return std::stoi(Key.substr(Length));
}

// The keys of a compressed image that CFITSIO reads as whole numbers while
// it moves to the HDU (not the strings, logicals, scale and zero).
bool WholeNumberKey(const std::string& Key) {
    for (const char* Prefix : {"ZNAXIS", "ZTILE", "ZVAL"})
        if (Key.compare(0, std::strlen(Prefix), Prefix) == 0) return true;
    for (const char* Whole : {"ZBITPIX", "ZPCOUNT", "ZGCOUNT", "ZBLANK", "ZDITHER0"})
        if (Key == Whole) return true;
    return false;
}

// Columns 11 to 30 of a card: the place of a number in fixed format.
constexpr size_t NumberColumns = 20;

// Three faults of CFITSIO 4.2 stop the program while it reads an
// extension's header as it moves there:
// - it works out a compressed image's tiles and its Rice block size and
//   divides by them: a tile size of 0 (or a missing ZTILE1 with ZNAXIS1 =
//   0) or a block size of 0 - or any value it reads as 0, such as F, 0.5
//   or '0' - is a division by zero (it takes a Rice image's block size from
//   ZVAL1 whether or not ZNAME1 names it);
// - it copies a table column's name (TTYPEn) into a field of 70 bytes; a
//   value without quotes fills the whole card and, with its terminating
//   zero, overruns the field (the C library's overflow check aborts);
// - when a compressed image's value it reads as a whole number is not one,
//   its error message takes up to 30 characters of the value into a buffer
//   that has room for fewer (the same check aborts).
// So the header at Start is read here first, with CFITSIO's own card
// parsing: tile and block sizes of a compressed image must be plain whole
// numbers of at least 1, column names must not fill the card unquoted, and
// its values read as whole numbers must fit the 20 columns the standard
// gives a number. Every card of those names counts, in any case: more than
// CFITSIO reads.
void CheckHeader(int Descriptor, LONGLONG Start) {
    bool Compressed = false, HasTile1 = false, Rice = false;
    std::vector<std::pair<std::string, std::string>> Tiles;  // key, value
    std::vector<std::string> Axis1;
    std::vector<int> BlockSizeNames;                  // n of ZNAMEn = 'BLOCKSIZE'
    std::vector<std::pair<int, std::string>> Values;  // n, value of ZVALn
    std::vector<std::string> LongNumbers;
    char Block[2880];
    for (LONGLONG At = Start;; At += LONGLONG(sizeof Block)) {
        // A cut header is CFITSIO's to report.
        if (pread(Descriptor, Block, sizeof Block, static_cast<off_t>(At)) != ssize_t(sizeof Block))
            break;
        bool End = false;
        for (size_t C = 0; C < sizeof Block / 80 && !End; ++C) {
            char Card[FLEN_CARD] = "";
            std::memcpy(Card, Block + 80 * C, 80);
            Card[80] = 0;
            char Name[FLEN_KEYWORD] = "", Value[FLEN_VALUE] = "", Comment[FLEN_COMMENT] = "";
            int Length = 0, Status = 0;
            fits_get_keyname(Card, Name, &Length, &Status);
            if (Status != 0) continue;
            const std::string Key = Upper(Name);
            if (Key == "END") {
                End = true;
                continue;
            }
            fits_parse_value(Card, Value, Comment, &Status);
            if (Status != 0) Value[0] = 0;
            // The longest column name that fits: 68 characters in quotes.
            if (KeyIndex(Key, "TTYPE") >= 0 && Value[0] != '\'' && std::strlen(Value) > 68)
                RefuseValue(NO_QUOTE, Key);
            if (WholeNumberKey(Key) && Trimmed(Value).size() > NumberColumns)
                LongNumbers.push_back(Key);
            if (Key == "ZIMAGE") Compressed = true;
            if (Key == "ZCMPTYPE" && Upper(Value).find("RICE") != std::string::npos) Rice = true;
            if (Key == "ZNAXIS1") Axis1.emplace_back(Value);
            if (KeyIndex(Key, "ZTILE") >= 0) {
                Tiles.emplace_back(Key, Value);
                HasTile1 = HasTile1 || KeyIndex(Key, "ZTILE") == 1;
            }
            if (KeyIndex(Key, "ZNAME") >= 0 && Upper(Value).find("BLOCKSIZE") != std::string::npos)
                BlockSizeNames.push_back(KeyIndex(Key, "ZNAME"));
            if (KeyIndex(Key, "ZVAL") >= 0) Values.emplace_back(KeyIndex(Key, "ZVAL"), Value);
        }
        if (End) break;
    }
    if (!Compressed) return;
    if (!LongNumbers.empty()) RefuseValue(BAD_INTKEY, LongNumbers.front());
    for (const auto& [Key, Value] : Tiles)
        if (!PlainPositive(Value)) RefuseHeaderValue(Key);
    // Without ZTILE1 a tile is a whole row.
    if (!HasTile1 && (Axis1.empty() || !std::all_of(Axis1.begin(), Axis1.end(), PlainPositive)))
        RefuseHeaderValue("ZNAXIS1");
    // A Rice image's block size is ZVAL1 whatever the names say.
    for (const auto& [Index, Value] : Values)
        if ((std::find(BlockSizeNames.begin(), BlockSizeNames.end(), Index) !=
                 BlockSizeNames.end() ||
             (Rice && Index == 1)) &&
            !PlainPositive(Value))
            RefuseHeaderValue("ZVAL" + std::to_string(Index));
}

// Moves to the first HDU with an image of two or more axes, none empty.
TFitsImage FindImage(fitsfile* File, int Descriptor) {
    for (int Hdu = 1; Hdu <= MaxHdus; ++Hdu) {
        int Status = 0, Type = 0;
        if (Hdu > 1) {
            // The next header begins where the current HDU's data ends.
            LONGLONG HeadStart = 0, DataStart = 0, DataEnd = 0;
            fits_get_hduaddrll(File, &HeadStart, &DataStart, &DataEnd, &Status);
            Check(Status);
            CheckHeader(Descriptor, DataEnd);
        }
        fits_movabs_hdu(File, Hdu, &Type, &Status);
        if (Status == END_OF_FILE) Refuse("die Datei enthält kein Bild mit mindestens zwei Achsen");
        Check(Status);
        if (Type != IMAGE_HDU) continue;
        int Axes = 0;
        fits_get_img_dim(File, &Axes, &Status);
        Check(Status);
        if (Axes < 2) continue;
        std::vector<LONGLONG> Size(static_cast<size_t>(Axes), 0);
        fits_get_img_sizell(File, Axes, Size.data(), &Status);
        Check(Status);
        if (std::any_of(Size.begin(), Size.end(), [](LONGLONG N) { return N <= 0; })) continue;
        int BitPix = 0;
        fits_get_img_type(File, &BitPix, &Status);
        Check(Status);
        if (BitPix != BYTE_IMG && BitPix != SHORT_IMG && BitPix != LONG_IMG &&
            BitPix != FLOAT_IMG && BitPix != DOUBLE_IMG)
            Refuse("BITPIX " + std::to_string(BitPix));
        TFitsImage Image;
        Image.Width = Size[0];
        Image.Height = Size[1];
        Image.Axes = Axes;
        Image.Planes = Axes >= 3 && Size[2] == 3 ? 3 : 1;
        char Order[FLEN_VALUE] = "";
        fits_read_key(File, TSTRING, "ROWORDER", Order, nullptr, &Status);
        if (Status == KEY_NO_EXIST || Status == VALUE_UNDEFINED) Status = 0;
        Check(Status);
        Image.TopDown = std::strcmp(Order, "TOP-DOWN") == 0;
        return Image;
    }
    Refuse("die ersten " + std::to_string(MaxHdus) +
           " Teile (HDUs) der Datei enthalten kein Bild mit mindestens zwei Achsen; weitere "
           "werden nicht gelesen");
}

// Reads Count samples of row Y (0-based, file order) of Plane as physical
// values (BZERO, BSCALE applied), blank values as NaN.
class TRowReader {
public:
    // Descriptor: the open file, for plainly stored samples read straight.
    TRowReader(fitsfile* File, const TFitsImage& Image, int Descriptor)
        : FFile(File),
          FFirst(static_cast<size_t>(Image.Axes), 1),
          FCount(Image.Width),
          FHeight(Image.Height),
          FPlainFloats(PlainFloats(File)) {
        FindData(Descriptor);
    }

    // Rows: that many rows from Y on, one after the other in Row.
    void Read(int64_t Y, int Plane, float* Row, int64_t Rows = 1) {
        if (FPlainFloats) {
            // CFITSIO's blank check goes sample by sample; the same values
            // come from the file's bytes and one vectorised pass.
            if (ReadStraight(Y, Plane, FLOAT_IMG, Row, Rows)) {
                BlankBigEndianFloats(Row, static_cast<size_t>(FCount * Rows));
                return;
            }
            ReadRaw(Y, Plane, TFLOAT, Row, Rows, sizeof(float));
            BlankLikeCfitsio(Row, static_cast<size_t>(FCount * Rows));
            return;
        }
        FFirst[1] = Y + 1;
        if (FFirst.size() > 2) FFirst[2] = Plane + 1;
        float Blank = std::numeric_limits<float>::quiet_NaN();
        int AnyBlank = 0, Status = 0;
        fits_read_pixll(FFile, TFLOAT, FFirst.data(), FCount * Rows, &Blank, Row, &AnyBlank,
                        &Status);
        if (Status != 0 && Rows > 1)  // name the row that fails
            for (int64_t R = 0; R < Rows; ++R) Read(Y + R, Plane, Row + R * FCount);
        Check(Status, Y);
    }

    // The samples as CFITSIO gives them for Type, without a blank check;
    // Bytes: a sample's size.
    void ReadRaw(int64_t Y, int Plane, int Type, void* Row, int64_t Rows = 1, size_t Bytes = 2) {
        if (Type == TSHORT && ReadStraight(Y, Plane, SHORT_IMG, Row, Rows)) {
            SwapBytes16(static_cast<uint16_t*>(Row), static_cast<size_t>(FCount * Rows));
            return;
        }
        FFirst[1] = Y + 1;
        if (FFirst.size() > 2) FFirst[2] = Plane + 1;
        int AnyBlank = 0, Status = 0;
        fits_read_pixll(FFile, Type, FFirst.data(), FCount * Rows, nullptr, Row, &AnyBlank,
                        &Status);
        if (Status != 0 && Rows > 1)
            for (int64_t R = 0; R < Rows; ++R)
                ReadRaw(Y + R, Plane, Type,
                        static_cast<uint8_t*>(Row) + static_cast<size_t>(R * FCount) * Bytes);
        Check(Status, Y);
    }

private:
    // A plainly stored image's samples are read from the file as they lie,
    // big-endian, a batch of rows a call: CFITSIO would read them alike and
    // then swap their bytes in a pass of its own, which costs as much as the
    // read; the swap is done in the pass that follows anyway. Only where
    // CFITSIO would hand over the file's values unchanged: 16-bit samples
    // read raw (TSHORT with the scaling turned off) and plain floats.
    void FindData(int Descriptor) {
        if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) return;
        int Status = 0, BitPix = 0;
        fits_get_img_type(FFile, &BitPix, &Status);
        const int Compressed = fits_is_compressed_image(FFile, &Status);
        LONGLONG HeadStart = 0, DataStart = 0, DataEnd = 0;
        fits_get_hduaddrll(FFile, &HeadStart, &DataStart, &DataEnd, &Status);
        if (Status != 0 || Compressed || (BitPix != SHORT_IMG && BitPix != FLOAT_IMG)) return;
        FDescriptor = Descriptor;
        FBitPix = BitPix;
        FDataStart = DataStart;
    }

    // Rows from Y on of Plane straight from the file when the image is
    // stored plainly with BitPix; false when not.
    bool ReadStraight(int64_t Y, int Plane, int BitPix, void* Row, int64_t Rows) {
        if (FDescriptor < 0 || BitPix != FBitPix) return false;
        const auto SampleBytes = static_cast<uint64_t>(std::abs(BitPix) / 8);
        const uint64_t RowBytes = uint64_t(FCount) * SampleBytes;
        const uint64_t First = uint64_t(FDataStart) + (uint64_t(Plane) * uint64_t(FHeight) + uint64_t(Y)) * RowBytes;
        const uint64_t Want = RowBytes * uint64_t(Rows);
        auto* Bytes = static_cast<uint8_t*>(Row);
        for (uint64_t Done = 0; Done < Want;) {
            const ssize_t Got = pread(FDescriptor, Bytes + Done, static_cast<size_t>(Want - Done),
                                      static_cast<off_t>(First + Done));
            // cut short after the check of the file's length: changed under us
            if (Got <= 0) Check(END_OF_FILE, Y + static_cast<int64_t>(Done / RowBytes));
            Done += static_cast<uint64_t>(Got);
        }
        return true;
    }

    // An uncompressed BITPIX -32 image without BSCALE or BZERO: its samples
    // reach us unchanged but for the blank check.
    static bool PlainFloats(fitsfile* File) {
        int Status = 0, BitPix = 0;
        fits_get_img_type(File, &BitPix, &Status);
        const int Compressed = fits_is_compressed_image(File, &Status);
        Check(Status);
        if (BitPix != FLOAT_IMG || Compressed) return false;
        double Scale = 1, Zero = 0;
        for (const auto& [Key, Value] : {std::pair<const char*, double*>{"BSCALE", &Scale},
                                         std::pair<const char*, double*>{"BZERO", &Zero}}) {
            fits_read_key(File, TDOUBLE, Key, Value, nullptr, &Status);
            if (Status == KEY_NO_EXIST) Status = 0;
            if (Status != 0) return false;  // the general path will tell
        }
        return Scale == 1 && Zero == 0;
    }

    fitsfile* FFile;
    std::vector<LONGLONG> FFirst;
    LONGLONG FCount;
    int64_t FHeight;
    bool FPlainFloats;
    int FDescriptor = -1;  // >= 0: samples read straight
    int FBitPix = 0;
    LONGLONG FDataStart = 0;
};

// CFITSIO believes a compressed tile's stored byte count: it allocates that
// much before it reads the bytes (a damaged count in a file of a few
// kilobytes asks for gigabytes) and copies a stored row of uncompressed
// values into a buffer made for the tile's pixels. And its Rice decoder
// reads past a damaged Rice tile's bytes (see RiceCheck.h) and can crash the
// program. So every tile the reading passes will decode is looked at first,
// one at a time, with the block size, bytes per pixel, columns and tile
// shape CFITSIO itself took from the header (its FITSfile fields), so that
// the check and the decoder cannot read the header differently: its bytes
// must fit in the file, a row of uncompressed values in the tile, a GZIP
// stream must end and not inflate beyond the tile, and a Rice stream must be
// walkable.
[[noreturn]] void RefuseTile(bool Rice, int64_t Row) {
    throw EPictureFile::FitsDamage(DATA_DECOMPRESSION_ERR,
                                   std::string("die ") +
                                       (Rice ? "Rice-komprimierte" : "komprimierte") + " Kachel " +
                                       std::to_string(Row) + " ist unlesbar");
}

// The memory CFITSIO needs to decode the largest tile the reading passes
// touch, beyond the picture: the tile's values (at most 8 bytes each) and
// as much again for its stored bytes (fewer in any file worth compressing;
// more is refused tile by tile against the file's size). 0 for an image
// stored plainly. Refuses a kind of compression CFITSIO cannot decode safely.
uint64_t TileBytes(fitsfile* File) {
    int Status = 0;
    const int Compressed = fits_is_compressed_image(File, &Status);
    Check(Status);
    if (!Compressed) return 0;
    const FITSfile& Hdu = *File->Fptr;
    // CFITSIO's HCOMPRESS decoder writes past its tile on a damaged stream
    // (found by fuzzing), and nothing short of decoding tells a damaged
    // stream from a sound one. A lossy survey format, not a camera's or a
    // stacking program's: refused before the picture is allocated.
    if (Hdu.compress_type == HCOMPRESS_1) Refuse("HCOMPRESS-komprimiertes Bild");
    uint64_t Pixels = 1;
    for (int A = 0; A < Hdu.zndim && A < MAX_COMPRESS_DIM; ++A) {
        const uint64_t Extent =
            uint64_t(std::max<LONGLONG>(1, std::min<LONGLONG>(Hdu.tilesize[A], Hdu.znaxis[A])));
        if (__builtin_mul_overflow(Pixels, Extent, &Pixels)) return UINT64_MAX;
    }
    uint64_t Bytes = 0;
    if (__builtin_mul_overflow(Pixels, uint64_t(16), &Bytes)) return UINT64_MAX;
    return Bytes;
}

// Tells whether a GZIP tile's stream (gzip or zlib) inflates to its end within
// Limit bytes. CFITSIO inflates a tile until the stream ends, growing its
// buffer a few kilobytes at a time: a stream of a few kilobytes that
// inflates to many megabytes keeps it copying for minutes, and a stream cut
// before its end makes it grow the buffer without end. The walk inflates
// into a small scratch buffer, stops at the first byte beyond Limit, and
// asks for the stream's end. One stream and scratch buffer serve all tiles
// of a file.
class TGzipWalk {
public:
    TGzipWalk() : FScratch(size_t(1) << 16) {
        if (inflateInit2(&FStream, 15 + 32) != Z_OK) throw std::bad_alloc();
    }
    TGzipWalk(const TGzipWalk&) = delete;
    TGzipWalk& operator=(const TGzipWalk&) = delete;
    ~TGzipWalk() { inflateEnd(&FStream); }

    bool Fits(const uint8_t* Data, size_t Size, uint64_t Limit) {
        inflateReset(&FStream);
        FStream.next_in = const_cast<Bytef*>(Data);
        FStream.avail_in = static_cast<uInt>(Size);
        uint64_t Total = 0;
        int Result = Z_OK;
        while (Result == Z_OK && Total <= Limit) {
            FStream.next_out = FScratch.data();
            FStream.avail_out = static_cast<uInt>(FScratch.size());
            Result = inflate(&FStream, Z_NO_FLUSH);
            Total += FScratch.size() - FStream.avail_out;
        }
        return Result == Z_STREAM_END && Total <= Limit;
    }

private:
    z_stream FStream{};
    std::vector<Bytef> FScratch;
};

void CheckTiles(fitsfile* File, const TFitsImage& Image) {
    int Status = 0;
    const int Compressed = fits_is_compressed_image(File, &Status);
    Check(Status);
    if (!Compressed) return;
    const FITSfile& Hdu = *File->Fptr;
    const bool Rice = Hdu.compress_type == RICE_1;
    const bool Gzip = Hdu.compress_type == GZIP_1 || Hdu.compress_type == GZIP_2;
    const bool Plio = Hdu.compress_type == PLIO_1;
    const int Axes = Hdu.zndim;
    if (Axes != Image.Axes || Axes > MAX_COMPRESS_DIM) RefuseTile(Rice, 1);
    // Tiles along the first two axes, the rows the reading passes read.
    int64_t Across[2] = {0, 0};
    for (int A = 0; A < 2; ++A) {
        if (Hdu.tilesize[A] < 1) RefuseTile(Rice, 1);
        Across[A] = (Hdu.znaxis[A] + Hdu.tilesize[A] - 1) / Hdu.tilesize[A];
    }
    // Along the third axis only the planes shown; further axes at their
    // first tile.
    int64_t Layers = 1;
    if (Axes >= 3) {
        if (Hdu.tilesize[2] < 1) RefuseTile(Rice, 1);
        Layers = (Image.Planes + Hdu.tilesize[2] - 1) / Hdu.tilesize[2];
    }
    // Pixels of a tile beyond the third axis, the same for every tile read.
    int64_t Beyond = 1;
    for (int A = 3; A < Axes; ++A)
        if (Hdu.tilesize[A] < 1 ||
            __builtin_mul_overflow(Beyond, std::min<int64_t>(Hdu.tilesize[A], Hdu.znaxis[A]),
                                   &Beyond))
            RefuseTile(Rice, 1);
    auto Extent = [&Hdu](int A, int64_t Index) {
        return std::min<int64_t>(Hdu.tilesize[A], Hdu.znaxis[A] - Index * Hdu.tilesize[A]);
    };
    // Stored bytes (or values) of a tile in Column; a count beyond the file
    // is damage whatever the column holds.
    auto StoredCount = [&](int Column, int64_t Row) {
        LONGLONG Length = 0, Offset = 0;
        fits_read_descriptll(File, Column, Row, &Length, &Offset, &Status);
        Check(Status);
        if (Length < 0 || Length > std::numeric_limits<int>::max() || Length > Hdu.filesize)
            RefuseTile(Rice, Row);
        return Length;
    };

    std::vector<uint8_t> Bytes;
    std::vector<int16_t> Words;
    auto ReadStored = [&](int Column, int64_t Row, LONGLONG Length) {
        Bytes.resize(static_cast<size_t>(Length));
        unsigned char Null = 0;
        int AnyNull = 0;
        fits_read_col(File, TBYTE, Column, Row, 1, Length, &Null, Bytes.data(), &AnyNull, &Status);
        Check(Status);
    };
    // A tile's values take at most 8 bytes each, however CFITSIO stores them.
    std::unique_ptr<TGzipWalk> GzipWalk;
    auto CheckGzip = [&](int Column, int64_t Row, LONGLONG Length, int64_t Pixels) {
        if (Length == 0) return;
        ReadStored(Column, Row, Length);
        if (!GzipWalk) GzipWalk = std::make_unique<TGzipWalk>();
        if (!GzipWalk->Fits(Bytes.data(), Bytes.size(), uint64_t(Pixels) * 8))
            RefuseTile(Rice, Row);
    };
    for (int64_t Layer = 0; Layer < Layers; ++Layer)
        for (int64_t Y = 0; Y < Across[1]; ++Y)
            for (int64_t X = 0; X < Across[0]; ++X) {
                const int64_t Row = 1 + X + Across[0] * (Y + Across[1] * Layer);
                // CFITSIO hands the decoder the pixel and byte counts as int.
                int64_t Pixels = Extent(0, X) * Extent(1, Y);  // at most the picture's
                if ((Axes >= 3 && __builtin_mul_overflow(Pixels, Extent(2, Layer), &Pixels)) ||
                    __builtin_mul_overflow(Pixels, Beyond, &Pixels) ||
                    Pixels > std::numeric_limits<int>::max())
                    RefuseTile(Rice, Row);
                const LONGLONG Length = StoredCount(Hdu.cn_compressed, Row);
                if (Length == 0) {
                    // A tile stored elsewhere: the fallback columns of
                    // floating-point images; without such a column it has
                    // no pixels.
                    if (Hdu.cn_uncompressed < 1 && Hdu.cn_gzip_data < 1) RefuseTile(Rice, Row);
                    if (Hdu.cn_uncompressed >= 1 && StoredCount(Hdu.cn_uncompressed, Row) > Pixels)
                        RefuseTile(Rice, Row);
                    if (Hdu.cn_gzip_data >= 1)
                        CheckGzip(Hdu.cn_gzip_data, Row, StoredCount(Hdu.cn_gzip_data, Row),
                                  Pixels);
                    continue;
                }
                if (Gzip) CheckGzip(Hdu.cn_compressed, Row, Length, Pixels);
                if (Plio) {
                    // A PLIO tile's column holds 16-bit words; CFITSIO reads
                    // them so and hands them to its decoder.
                    Words.resize(static_cast<size_t>(Length));
                    short Null = 0;
                    int AnyNull = 0;
                    fits_read_col(File, TSHORT, Hdu.cn_compressed, Row, 1, Length, &Null,
                                  Words.data(), &AnyNull, &Status);
                    Check(Status);
                    if (!PlioListFits(Words.data(), Words.size(), Pixels)) RefuseTile(Rice, Row);
                    continue;
                }
                if (!Rice) continue;
                ReadStored(Hdu.cn_compressed, Row, Length);
                if (!RiceStreamFits(Bytes.data(), Bytes.size(), Pixels, Hdu.rice_blocksize,
                                    Hdu.rice_bytepix))
                    RefuseTile(Rice, Row);
            }
}

// The K-th of Values (from 0) in the order Before. Mostly in one pass: a
// heap of the K + 1 first seen so far, its last on top; the quantiles sit
// near the ends of the sample, so the heap stays small and nearly every
// value is turned away by one comparison. Values that arrive in the order
// sought (a sky darkening row by row) would enter the heap one after
// another; then a selection over a copy takes over. Equal values make no
// difference: the K-th value is the same however ties fall.
template <class TBefore>
float KthSmallest(const std::vector<float>& Values, size_t K, TBefore Before) {
    std::vector<float> Heap(Values.begin(), Values.begin() + static_cast<std::ptrdiff_t>(K + 1));
    std::make_heap(Heap.begin(), Heap.end(), Before);
    size_t Entered = 0;
    for (size_t I = K + 1; I < Values.size(); ++I) {
        if (!Before(Values[I], Heap.front())) continue;
        if (++Entered > Values.size() / 16) {
            std::vector<float> Copy(Values);
            const auto At = Copy.begin() + static_cast<std::ptrdiff_t>(K);
            std::nth_element(Copy.begin(), At, Copy.end(), Before);
            return *At;
        }
        std::pop_heap(Heap.begin(), Heap.end(), Before);
        Heap.back() = Values[I];
        std::push_heap(Heap.begin(), Heap.end(), Before);
    }
    return Heap.front();
}

// Black and white points of the stretch, from a sample of the valid values.
TLinearMap Stretch(TRowReader& Reader, const TFitsImage& Image, std::vector<float>& Row,
                   TProgressPacer& Pacer) {
    const int64_t RowStep = std::max<int64_t>(1, Image.Height / SampleRows);
    const int64_t ColumnStep = std::max<int64_t>(1, Image.Width / SampleColumns);
    std::vector<float> Sample;
    Sample.reserve(static_cast<size_t>((Image.Height / RowStep + 1) *
                                       (Image.Width / ColumnStep + 1) * Image.Planes));
    for (int64_t Y = 0; Y < Image.Height; Y += RowStep) {
        for (int Plane = 0; Plane < Image.Planes; ++Plane) {
            Reader.Read(Y, Plane, Row.data());
            for (int64_t X = 0; X < Image.Width; X += ColumnStep) {
                const float V = Row[static_cast<size_t>(X)];
                if (std::isfinite(V)) Sample.push_back(V);
            }
        }
        Pacer.Step(RowStep / 8);  // the sample costs about an eighth of the rows
    }
    if (Sample.empty()) return TLinearMap(0, 1);  // all blank: all black
    auto IndexOf = [&Sample](double Quantile) {
        return static_cast<size_t>(Quantile * double(Sample.size() - 1));
    };
    const double Black = KthSmallest(Sample, IndexOf(BlackQuantile), std::less<float>());
    // The white point counted from the top.
    const double White =
        KthSmallest(Sample, Sample.size() - 1 - IndexOf(WhiteQuantile), std::greater<float>());
    if (White > Black) return TLinearMap(Black, White);
    // Nearly all of one value: the full range of the sample, so that the few
    // other values (a faint object on an even background) still show.
    const auto [Low, High] = std::minmax_element(Sample.begin(), Sample.end());
    return TLinearMap(static_cast<double>(*Low), static_cast<double>(*High));
}

// Uncompressed 8- and 16-bit images, the cameras' own: every raw value the
// file can hold gets its shown value once (BZERO, BSCALE, BLANK and the
// stretch in one table), and the rows are read raw, one look-up a sample.
struct TRawTable {
    bool Use = false;
    int Type = TSHORT;           // CFITSIO type of the raw samples
    std::vector<uint8_t> Value;  // shown value of raw sample V at V - Lowest
    int32_t Lowest = 0;
    // 16-bit samples without BLANK, BSCALE 1 and a whole BZERO (a camera's
    // unsigned samples): raw + Zero is a float exactly, and the map itself
    // gives the table's bytes, in vector registers instead of a look-up a
    // sample.
    bool Linear = false;
    float Zero = 0;
};

bool ReadKey(fitsfile* File, const char* Key, double& Value) {
    int Status = 0;
    fits_read_key(File, TDOUBLE, Key, &Value, nullptr, &Status);
    if (Status == KEY_NO_EXIST) return false;
    Check(Status);
    return true;
}

TRawTable MakeRawTable(fitsfile* File, const TLinearMap& Map) {
    TRawTable Table;
    int Status = 0, BitPix = 0;
    fits_get_img_type(File, &BitPix, &Status);
    Check(Status);
    if (BitPix != BYTE_IMG && BitPix != SHORT_IMG) return Table;
    const int Compressed = fits_is_compressed_image(File, &Status);
    Check(Status);
    if (Compressed) return Table;
    double Scale = 1, Zero = 0, Blank = 0;
    ReadKey(File, "BSCALE", Scale);
    ReadKey(File, "BZERO", Zero);
    const bool HasBlank = ReadKey(File, "BLANK", Blank);
    Table.Lowest = BitPix == BYTE_IMG ? 0 : -32768;
    const int32_t Highest = BitPix == BYTE_IMG ? 255 : 32767;
    Table.Type = BitPix == BYTE_IMG ? TBYTE : TSHORT;
    Table.Value.resize(static_cast<size_t>(Highest - Table.Lowest + 1));
    for (int32_t V = Table.Lowest; V <= Highest; ++V)
        Table.Value[static_cast<size_t>(V - Table.Lowest)] =
            HasBlank && double(V) == Blank ? 0 : Map(static_cast<float>(V * Scale + Zero));
    Table.Linear = Table.Type == TSHORT && !HasBlank && Scale == 1 && Zero == std::floor(Zero) &&
                   std::fabs(Zero) <= 65536;
    Table.Zero = static_cast<float>(Zero);
    fits_set_bscale(File, 1.0, 0.0, &Status);  // from here on, raw samples
    Check(Status);
    Table.Use = true;
    return Table;
}

// One row of raw samples through the table into Out.
template <class TSample>
void LookUpRaw(const TSample* Row, int64_t Width, const TRawTable& Table, uint8_t* Out) {
    const uint8_t* Value = Table.Value.data() - Table.Lowest;
    for (int64_t X = 0; X < Width; ++X) Out[X] = Value[Row[X]];
}

// A plainly stored image must be in the file, at least the planes shown: a
// header of a few bytes claiming a large picture is refused before the
// picture is allocated, naming the first row that is missing.
void CheckDataInFile(fitsfile* File, int Descriptor, const TFitsImage& Image) {
    int Status = 0;
    const int Compressed = fits_is_compressed_image(File, &Status);
    Check(Status);
    if (Compressed) return;  // each tile is weighed against the file (CheckTiles)
    int BitPix = 0;
    fits_get_img_type(File, &BitPix, &Status);
    Check(Status);
    LONGLONG HeadStart = 0, DataStart = 0, DataEnd = 0;
    fits_get_hduaddrll(File, &HeadStart, &DataStart, &DataEnd, &Status);
    Check(Status);
    struct stat Info {};
    if (fstat(Descriptor, &Info) != 0) return;  // CFITSIO will tell
    const uint64_t RowBytes =
        SaturatingProduct({uint64_t(Image.Width), uint64_t(std::abs(BitPix) / 8)});
    const uint64_t Needed = SaturatingSum(
        {uint64_t(DataStart),
         SaturatingProduct({RowBytes, uint64_t(Image.Height), uint64_t(Image.Planes)})});
    if (Needed <= uint64_t(Info.st_size)) return;
    const uint64_t Have =
        uint64_t(Info.st_size) > uint64_t(DataStart) ? uint64_t(Info.st_size) - uint64_t(DataStart) : 0;
    throw EPictureFile::FitsError(END_OF_FILE,
                                  static_cast<int64_t>(std::min<uint64_t>(
                                      Have / std::max<uint64_t>(RowBytes, 1), uint64_t(Image.Height))));
}

void ReadFits(TBitmap24& Picture, TFitsFile& Fits, int Descriptor, ILoadProgress* Progress) {
    fitsfile* File = Fits.File;
    const TFitsImage Image = FindImage(File, Descriptor);
    const uint64_t RowBytes = SaturatingProduct({uint64_t(Image.Width), sizeof(float)});
    const uint64_t SampleBytes = uint64_t(std::min<int64_t>(Image.Height, SampleRows * 2)) *
                                 uint64_t(std::min<int64_t>(Image.Width, SampleColumns * 2)) *
                                 uint64_t(Image.Planes) * sizeof(float);
    CheckPictureSize(
        Image.Width, Image.Height,
        SaturatingSum({RowBytes, 2 * BatchBytes, SampleBytes, TileBytes(File), uint64_t(1) << 20}));
    CheckDataInFile(File, Descriptor, Image);

    TBitmap24 Fresh;
    AllocatePictureToFill(Fresh, static_cast<int32_t>(Image.Width), static_cast<int32_t>(Image.Height));
    // A plainly stored image is read a batch of rows a call: CFITSIO's work
    // for a call outweighs a row's. Tiles are decoded a row at a time.
    int Status = 0;
    const bool Compressed = fits_is_compressed_image(File, &Status) != 0;
    Check(Status);
    const int64_t Batch =
        Compressed ? 1 : std::clamp<int64_t>(int64_t(BatchBytes / RowBytes), 1, Image.Height);
    const auto Width = static_cast<size_t>(Image.Width);
    std::vector<float> Row(Width * static_cast<size_t>(Batch));
    TRowReader Reader(File, Image, Descriptor);
    CheckTiles(File, Image);
    TProgressPacer Pacer(Progress, Image.Height + Image.Height / 8);
    const TLinearMap Map = Stretch(Reader, Image, Row, Pacer);
    const TRawTable Table = MakeRawTable(File, Map);
    std::vector<int16_t> RawRow(Table.Use ? Width * static_cast<size_t>(Batch) : 0);
    // A row's shown bytes, plane after plane, before they become pixels.
    std::vector<uint8_t> Bytes(Width * static_cast<size_t>(Image.Planes));

    for (int64_t Y0 = 0; Y0 < Image.Height; Y0 += Batch) {
        const int64_t Rows = std::min(Batch, Image.Height - Y0);
        // One plane's rows of the batch; several planes go a row at a time.
        if (Image.Planes == 1) {
            if (Table.Use)
                Reader.ReadRaw(Y0, 0, Table.Type, RawRow.data(), Rows, Table.Type == TBYTE ? 1 : 2);
            else
                Reader.Read(Y0, 0, Row.data(), Rows);
        }
        for (int64_t Y = Y0; Y < Y0 + Rows; ++Y) {
            const int64_t Target = Image.TopDown ? Y : Image.Height - 1 - Y;
            uint8_t* Out = Fresh.ScanLine(static_cast<int32_t>(Target));
            const size_t At = Width * static_cast<size_t>(Y - Y0);
            if (Image.Planes == 1 && Table.Use) {
                if (Table.Type == TBYTE)
                    LookUpRaw(reinterpret_cast<const uint8_t*>(RawRow.data()) + At, Image.Width,
                              Table, Bytes.data());
                else if (Table.Linear)
                    MapShortRow(RawRow.data() + At, Width, Table.Zero, Map, Bytes.data());
                else
                    LookUpRaw(RawRow.data() + At, Image.Width, Table, Bytes.data());
                GreyToBgr(Bytes.data(), Width, 1, Out);
            } else if (Image.Planes == 1) {
                MapFloatToBgr(Row.data() + At, Width, true, Map, Out);
            } else {
                for (int Plane = 0; Plane < Image.Planes; ++Plane) {
                    uint8_t* Shown = Bytes.data() + Width * static_cast<size_t>(Plane);
                    if (Table.Use) {
                        Reader.ReadRaw(Y, Plane, Table.Type, RawRow.data());
                        if (Table.Type == TBYTE)
                            LookUpRaw(reinterpret_cast<const uint8_t*>(RawRow.data()), Image.Width,
                                      Table, Shown);
                        else
                            LookUpRaw(RawRow.data(), Image.Width, Table, Shown);
                    } else {
                        Reader.Read(Y, Plane, Row.data());
                        MapFloatRow(Row.data(), Width, Map, Shown);
                    }
                }
                // red, green, blue planes
                PlanesToBgr(Bytes.data(), Bytes.data() + Width, Bytes.data() + 2 * Width, Width,
                            Out);
            }
            Pacer.Step();
        }
    }
    Picture.Swap(Fresh);
}

}  // namespace

namespace {

// CFITSIO opens files by name only. The name of our own open descriptor
// reaches the same file and is no name a user could choose, so none of
// CFITSIO's name syntax (filters, URLs, "[...]") can come into play.
void ReadFitsDescriptor(TBitmap24& Picture, int Descriptor, ILoadProgress* Progress) {
    // Every FITS file begins with the card SIMPLE = T; anything else (a PNG
    // named .fits) is told as such, not as whatever CFITSIO makes of it.
    char Start[9] = {};
    const ssize_t Got = pread(Descriptor, Start, sizeof Start, 0);
    if (Got == ssize_t(sizeof Start) && std::memcmp(Start, "SIMPLE  =", sizeof Start) != 0)
        throw EPictureFile::FitsError(NO_SIMPLE);
    if (Got >= 0 && Got < ssize_t(sizeof Start)) throw EPictureFile::FitsError(END_OF_FILE);
    const std::string Name = "/proc/self/fd/" + std::to_string(Descriptor);
    TFitsFile Fits;
    int Status = 0;
    fits_open_diskfile(&Fits.File, Name.c_str(), READONLY, &Status);
    if (Status != 0) {
        Fits.File = nullptr;
        throw EPictureFile::FitsError(Status);
    }
    ReadFits(Picture, Fits, Descriptor, Progress);
}

struct TDescriptor {
    int Handle = -1;
    ~TDescriptor() {
        if (Handle >= 0) close(Handle);
    }
};

}  // namespace

void ReadFitsFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress) {
    WithMemoryGuard([&] { ReadFitsDescriptor(Picture, fileno(File), Progress); });
}

void LoadFitsFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                        ILoadProgress* Progress) {
    // CFITSIO's memory driver reads whole 2880-byte records without looking
    // at the buffer's end, so a cut file would be read past it. The bytes go
    // into an anonymous in-memory file instead, read by the same driver as
    // every file on disk.
    WithMemoryGuard([&] {
        TDescriptor Memory;
        Memory.Handle = memfd_create("trosk-fits", MFD_CLOEXEC);
        if (Memory.Handle < 0) ThrowOutOfMemory();
        for (size_t Done = 0; Done < Size;) {
            const ssize_t N = write(Memory.Handle, Data + Done, Size - Done);
            if (N <= 0) ThrowOutOfMemory();
            Done += static_cast<size_t>(N);
        }
        ReadFitsDescriptor(Picture, Memory.Handle, Progress);
    });
}

}  // namespace trosk
