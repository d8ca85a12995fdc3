// The FITS reader: each BITPIX with BZERO/BSCALE, blank values, colour
// cubes, extensions and tile compression against the pictures the making
// scripts expect (tests/data/fits), the orientation, the stretch, refusals;
// the walk over Rice tiles against CFITSIO's decoder and damaged Rice files.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "PictureTestSupport.h"
#include "picture/PictureFile.h"
#include "picture/PictureReaders.h"
#include "picture/RiceCheck.h"

// CFITSIO's own Rice coder and decoder, the reference for the walk. The
// library exports them; its internal header declares them without C
// linkage for C++.
extern "C" {
int fits_rcomp(int a[], int nx, unsigned char* c, int clen, int nblock);
int fits_rcomp_short(short a[], int nx, unsigned char* c, int clen, int nblock);
int fits_rcomp_byte(signed char a[], int nx, unsigned char* c, int clen, int nblock);
int fits_rdecomp(unsigned char* c, int clen, unsigned int array[], int nx, int nblock);
int fits_rdecomp_short(unsigned char* c, int clen, unsigned short array[], int nx, int nblock);
int fits_rdecomp_byte(unsigned char* c, int clen, unsigned char array[], int nx, int nblock);
}

namespace trosk {
namespace {

std::string Fixture(const std::string& Name) { return test::DataPath("fits/" + Name + ".fits"); }

void MakePrevious(TBitmap24& Picture) {
    Picture.SetSize(2, 2);
    for (int32_t Y = 0; Y < 2; ++Y)
        for (size_t I = 0; I < 6; ++I) Picture.ScanLine(Y)[I] = uint8_t(7 * I + Y + 1);
}

bool IsPrevious(const TBitmap24& Picture) {
    TBitmap24 Want;
    MakePrevious(Want);
    return test::SamePicture(Picture, Want);
}

uint32_t PixelAt(const TBitmap24& Picture, int32_t X, int32_t Y) {
    const uint8_t* P = Picture.ScanLine(Y) + 3 * X;
    return uint32_t(P[2]) << 16 | uint32_t(P[1]) << 8 | P[0];
}

class FitsFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(FitsFixture, ShowsTheExpectedPicture) {
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, Fixture(GetParam())));
    EXPECT_EQ(test::ComparePicture(
                  Layer, test::ReadPpm(test::DataPath("fits/expected/" + GetParam() + ".ppm"))),
              "");
}

TEST_P(FitsFixture, MemoryReaderMatchesFile) {
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture(GetParam()));
    TBitmap24 FromFile, FromMemory;
    LoadLayer(FromFile, Fixture(GetParam()));
    LoadFitsFromMemory(FromMemory, Bytes.data(), Bytes.size());
    EXPECT_TRUE(test::SamePicture(FromFile, FromMemory));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FitsFixture,
    ::testing::Values("uint16_bzero", "uint16_topdown", "uint8", "int16_blank", "int32_bscale",
                      "float32_nan", "float64", "rgb_cube", "two_planes", "image_extension",
                      "rice_compressed", "flat", "rice_mixed_blocks", "rice_uint8", "rice_int32",
                      "rice_tiles_20", "rice_cube", "rice_second_plane_damaged", "gzip_cube",
                      "gzip2_int16", "plio_int16"),
    [](const ::testing::TestParamInfo<std::string>& Info) { return Info.param; });

// Hand-checked places. The file's first pixel holds the brightest value
// (the marker), the sky is black after the stretch, the disc bright.
struct TPlaceCase {
    const char* Label;
    const char* File;
    int32_t X, Y;  // in the picture, rows top-down
    uint32_t Rgb;  // 0xRRGGBB
};

void PrintTo(const TPlaceCase& C, std::ostream* Out) { *Out << C.Label; }

class FitsPlace : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(FitsPlace, ValueAtKnownPlace) {
    const TPlaceCase& C = GetParam();
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, Fixture(C.File)));
    ASSERT_EQ(Layer.Width(), 64);
    ASSERT_EQ(Layer.Height(), 48);
    EXPECT_EQ(PixelAt(Layer, C.X, C.Y), C.Rgb) << std::hex << PixelAt(Layer, C.X, C.Y);
}

INSTANTIATE_TEST_SUITE_P(
    Places, FitsPlace,
    ::testing::Values(
        // First row at the bottom: the marker shows bottom left.
        TPlaceCase{"marker_bottom_left", "uint16_bzero", 0, 47, 0xFFFFFF},
        // Sky of the lowest value, 10, at file column 5 of the last file row.
        TPlaceCase{"top_row_sky_black", "uint16_bzero", 5, 0, 0x000000},
        // ROWORDER = 'TOP-DOWN': the marker shows top left.
        TPlaceCase{"topdown_marker_top_left", "uint16_topdown", 0, 0, 0xFFFFFF},
        TPlaceCase{"topdown_bottom_row_sky_black", "uint16_topdown", 5, 47, 0x000000},
        // Blank values (BLANK, NaN) are black, also in the middle of sky
        // rows; file row 6 is picture row 42.
        TPlaceCase{"blank_keyword_black", "int16_blank", 4, 42, 0x000000},
        TPlaceCase{"nan_black", "float32_nan", 4, 42, 0x000000},
        TPlaceCase{"bscale_marker", "int32_bscale", 0, 47, 0xFFFFFF},
        TPlaceCase{"float64_marker", "float64", 0, 47, 0xFFFFFF},
        TPlaceCase{"extension_marker", "image_extension", 0, 47, 0xFFFFFF},
        TPlaceCase{"rice_marker", "rice_compressed", 0, 47, 0xFFFFFF},
        // Colour cube: red, green, blue planes of v, v / 2, v / 4 under one
        // stretch (black 2, white 594: the disc's top red value), so the
        // marker (1000, 500, 250) is white in red only: green
        // (500 - 2) * 255 / 592 = 214.5 -> 215, blue 248 * 255 / 592 = 106.8 -> 107.
        TPlaceCase{"cube_marker_red_first", "rgb_cube", 0, 47, 0xFFD76B},
        // One value but the marker: minimum black, maximum white.
        TPlaceCase{"flat_min_black", "flat", 5, 5, 0x000000},
        TPlaceCase{"flat_max_white", "flat", 0, 47, 0xFFFFFF}),
    [](const ::testing::TestParamInfo<TPlaceCase>& Info) { return std::string(Info.param.Label); });

// The stretch makes a dark planet plain to see: its raw values are below 1 %
// of the 16-bit range, but its disc shows bright on a black sky.
TEST(FitsReader, DarkPlanetPlainToSee) {
    TBitmap24 Layer;
    LoadLayer(Layer, Fixture("uint16_bzero"));
    // Disc centre (40, 20) in file rows, picture row 47 - 20 = 27.
    int32_t DiscDark = 0, SkyBright = 0;
    for (int32_t Y = 0; Y < 48; ++Y)
        for (int32_t X = 0; X < 64; ++X) {
            const int32_t FileY = 47 - Y;
            const bool Disc = (X - 40) * (X - 40) + (FileY - 20) * (FileY - 20) <= 144;
            const uint8_t Grey = Layer.ScanLine(Y)[3 * X];
            if (Disc && Grey < 80) ++DiscDark;
            if (!Disc && !(X == 0 && FileY == 0) && Grey > 10) ++SkyBright;
        }
    EXPECT_EQ(DiscDark, 0);
    EXPECT_EQ(SkyBright, 0);
}

struct TRefusalCase {
    const char* Label;
    const char* File;
    TPictureError Kind;
    const char* Message;
};

void PrintTo(const TRefusalCase& C, std::ostream* Out) { *Out << C.Label; }

class FitsRefusal : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(FitsRefusal, RefusedAndLayerKept) {
    const TRefusalCase& C = GetParam();
    TBitmap24 Layer;
    MakePrevious(Layer);
    try {
        LoadLayer(Layer, Fixture(C.File));
        FAIL() << "read " << C.File;
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), C.Kind) << E.what();
        EXPECT_STREQ(E.what(), C.Message);
    }
    EXPECT_TRUE(IsPrevious(Layer));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FitsRefusal,
    ::testing::Values(TRefusalCase{"bitpix_64", "refuse_int64", TPictureError::Unsupported,
                                   "FITS-Datei wird nicht unterstützt: BITPIX 64"},
                      TRefusalCase{
                          "no_image", "refuse_no_image", TPictureError::Unsupported,
                          "FITS-Datei wird nicht unterstützt: die Datei enthält kein Bild mit "
                          "mindestens zwei Achsen"},
                      // CFITSIO's HCOMPRESS decoder overran its tile on a
                      // damaged stream (found by fuzzing).
                      TRefusalCase{"hcompress", "hcompress_int16", TPictureError::Unsupported,
                                   "FITS-Datei wird nicht unterstützt: HCOMPRESS-komprimiertes "
                                   "Bild"}),
    [](const ::testing::TestParamInfo<TRefusalCase>& Info) {
        return std::string(Info.param.Label);
    });

struct TCutCase {
    const char* Label;
    const char* File;
    size_t Keep;
    const char* Message;
};

void PrintTo(const TCutCase& C, std::ostream* Out) { *Out << C.Label; }

class FitsBroken : public ::testing::TestWithParam<TCutCase> {};

TEST_P(FitsBroken, StatusCodeAndLayerKept) {
    const TCutCase& C = GetParam();
    std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture(C.File));
    ASSERT_LT(C.Keep, Bytes.size());
    Bytes.resize(C.Keep);
    test::TTempDir Dir;
    const std::string Path = Dir.File("cut.fits");
    test::WriteFileBytes(Path, Bytes);
    TBitmap24 Layer;
    MakePrevious(Layer);
    try {
        LoadLayer(Layer, Path);
        FAIL() << "read " << C.Label;
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Fits) << E.what();
        EXPECT_EQ(std::string(E.what()), C.Message);
    }
    EXPECT_TRUE(IsPrevious(Layer));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FitsBroken,
    ::testing::Values(
        TCutCase{"empty", "uint16_bzero", 0,
                 "Die FITS-Datei ist abgeschnitten (CFITSIO-Status 107)"},
        TCutCase{"in_header", "uint16_bzero", 400,
                 "Die FITS-Datei ist abgeschnitten (CFITSIO-Status 108)"},
        // Refused before the picture is allocated, with the first row missing.
        TCutCase{"in_data", "uint16_bzero", 2880 + 3000,
                 "Die FITS-Datei ist abgeschnitten: die Bilddaten fehlen ab Zeile 24 "
                 "(CFITSIO-Status 107)"},
        TCutCase{"in_compressed_tiles", "rice_compressed", 2880 * 2 + 600,
                 "Die FITS-Datei ist abgeschnitten (CFITSIO-Status 108)"}),
    [](const ::testing::TestParamInfo<TCutCase>& Info) { return std::string(Info.param.Label); });

// Sides whose product wraps around 64 bits: refused as too large before
// anything is allocated (a 2,880-byte file made the reader clear a row of
// gigabytes for half a minute).
TEST(FitsReader, WrappingSizeRefusedAtOnce) {
    for (const char* Name : {"size_wraps_2_31_by_2_33", "size_wraps_negative"}) {
        TBitmap24 Layer;
        MakePrevious(Layer);
        EXPECT_THROW(LoadLayer(Layer, Fixture(Name)), EPictureFile) << Name;
        EXPECT_TRUE(IsPrevious(Layer)) << Name;
    }
    TBitmap24 Layer;
    try {
        LoadLayer(Layer, Fixture("size_wraps_2_31_by_2_33"));
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::TooLarge) << E.what();
    }
}

// All valid values equal: the stretch has no range and shows them white
// (the README says so).
TEST(FitsReader, ConstantPictureShowsWhite) {
    std::string File;
    for (const char* Card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                    3",
                             "NAXIS2  =                    2", "END"})
        File += Card + std::string(80 - std::strlen(Card), ' ');
    File.resize(2880, ' ');
    for (int I = 0; I < 6; ++I) File += std::string("\x01\x2C", 2);  // 300, big-endian
    File.resize(2 * 2880, '\0');
    TBitmap24 Layer;
    ASSERT_NO_THROW(
        LoadFitsFromMemory(Layer, reinterpret_cast<const uint8_t*>(File.data()), File.size()));
    ASSERT_EQ(Layer.Width(), 3);
    for (int32_t Y = 0; Y < 2; ++Y)
        for (int32_t X = 0; X < 3; ++X) EXPECT_EQ(PixelAt(Layer, X, Y), 0xFFFFFFu) << X << Y;
}

// An image behind a thousand empty extensions is not looked for; the
// message says so instead of "no image".
TEST(FitsReader, HduLimitNamed) {
    auto Header = [](std::vector<std::string> Cards) {
        std::string H;
        for (const std::string& C : Cards) H += C + std::string(80 - C.size(), ' ');
        H += "END" + std::string(77, ' ');
        H.resize(2880, ' ');
        return H;
    };
    std::string File = Header({"SIMPLE  =                    T", "BITPIX  =                    8",
                               "NAXIS   =                    0"});
    const std::string Empty =
        Header({"XTENSION= 'IMAGE   '", "BITPIX  =                    8",
                "NAXIS   =                    0", "PCOUNT  =                    0",
                "GCOUNT  =                    1"});
    for (int I = 0; I < 1000; ++I) File += Empty;
    File += Header({"XTENSION= 'IMAGE   '", "BITPIX  =                    8",
                    "NAXIS   =                    2", "NAXIS1  =                    2",
                    "NAXIS2  =                    2", "PCOUNT  =                    0",
                    "GCOUNT  =                    1"});
    File += std::string(2880, '\0');
    TBitmap24 Layer;
    try {
        LoadFitsFromMemory(Layer, reinterpret_cast<const uint8_t*>(File.data()), File.size());
        FAIL();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Unsupported);
        EXPECT_STREQ(E.what(),
                     "FITS-Datei wird nicht unterstützt: die ersten 1000 Teile (HDUs) der Datei "
                     "enthalten kein Bild mit mindestens zwei Achsen; weitere werden nicht gelesen");
    }
}

TEST(FitsReader, NotFitsIsStatusCode) {
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(test::DataPath("png/basn2c08.png"));
    TBitmap24 Layer;
    try {
        LoadFitsFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Fits) << E.what();
    }
}

// CFITSIO gives brackets, "+" and a leading "!" or "-" meaning in file names
// (extensions, filters, overwrite, standard input); a user's file name must
// reach the file as it is.
TEST(FitsReader, FileNameSyntaxNotInterpreted) {
    test::TTempDir Dir;
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture("uint16_bzero"));
    TBitmap24 Want;
    LoadLayer(Want, Fixture("uint16_bzero"));
    for (const char* Name : {"Mond [1] (a).fits", "!x.fits", "-.fits", "m+2.fit", "a[bin 2].fts"}) {
        const std::string Path = Dir.File(Name);
        test::WriteFileBytes(Path, Bytes);
        TBitmap24 Layer;
        ASSERT_NO_THROW(LoadLayer(Layer, Path)) << Name;
        EXPECT_TRUE(test::SamePicture(Layer, Want)) << Name;
    }
}

class TStopAt : public ILoadProgress {
public:
    bool Progress(double) override { return ++Calls < 1; }
    int Calls = 0;
};

TEST(FitsReader, CancelKeepsTheLayer) {
    for (const char* Name : {"uint16_bzero", "rgb_cube", "rice_compressed"}) {
        const std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture(Name));
        TBitmap24 Layer;
        MakePrevious(Layer);
        TStopAt Stop;
        EXPECT_THROW(LoadFitsFromMemory(Layer, Bytes.data(), Bytes.size(), &Stop), EPictureFile)
            << Name;
        EXPECT_EQ(Stop.Calls, 1) << Name;
        EXPECT_TRUE(IsPrevious(Layer)) << Name;
    }
}

// Damaged compressed files (make_rice_fixtures.py): refused before CFITSIO
// allocates what a damaged byte count claims, reads past a tile's bytes or
// divides by a header value, the layer kept. Before the checks, the zero run
// crashed the program inside CFITSIO's decoder and the header values with a
// division by zero.
struct TRiceDamage {
    const char* Label;
    const char* File;
    std::string Message;
};

void PrintTo(const TRiceDamage& C, std::ostream* Out) { *Out << C.Label; }

std::string BadTile(int Tile, const char* Kind = "Rice-komprimierte") {
    return std::string("Die FITS-Datei ist beschädigt: die ") + Kind + " Kachel " +
           std::to_string(Tile) + " ist unlesbar (CFITSIO-Status 414)";
}

std::string BadValue(const char* Key) {
    return std::string("Die FITS-Datei ist beschädigt: ungültiger Wert für ") + Key +
           " im komprimierten Bild (CFITSIO-Status 414)";
}

class FitsRiceDamage : public ::testing::TestWithParam<TRiceDamage> {};

TEST_P(FitsRiceDamage, RefusedAndLayerKept) {
    const TRiceDamage& C = GetParam();
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture(C.File));
    for (const bool FromMemory : {false, true}) {
        TBitmap24 Layer;
        MakePrevious(Layer);
        try {
            if (FromMemory)
                LoadFitsFromMemory(Layer, Bytes.data(), Bytes.size());
            else
                LoadLayer(Layer, Fixture(C.File));
            ADD_FAILURE() << "read " << C.File << (FromMemory ? " from memory" : "");
        } catch (const EPictureFile& E) {
            EXPECT_EQ(E.Kind(), TPictureError::Fits) << E.what();
            EXPECT_EQ(E.what(), C.Message);
            EXPECT_NE(C.Message.find("(CFITSIO-Status " + std::to_string(E.Code()) + ")"),
                      std::string::npos)
                << E.Code();
        }
        EXPECT_TRUE(IsPrevious(Layer));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FitsRiceDamage,
    ::testing::Values(
        // Tile 6: row 6 of the red plane; tile 100: row 4 of the blue one.
        TRiceDamage{"zero_run", "rice_bad_zero_run", BadTile(6)},
        TRiceDamage{"last_run_past_end", "rice_bad_last_run", BadTile(6)},
        TRiceDamage{"cut_short", "rice_bad_cut", BadTile(6)},
        TRiceDamage{"plain_block_past_end", "rice_bad_plain_block", BadTile(6)},
        TRiceDamage{"empty_tile", "rice_bad_empty_tile", BadTile(6)},
        TRiceDamage{"one_byte_tile", "rice_bad_one_byte", BadTile(6)},
        TRiceDamage{"blue_plane", "rice_bad_blue_plane", BadTile(100)},
        // A GZIP tile's byte count of 2.9 GB in a file of 20 kB: CFITSIO
        // allocated it all before reading (found by fuzzing).
        TRiceDamage{"gzip_count_beyond_file", "gzip_bad_count", BadTile(6, "komprimierte")},
        // A GZIP tile of 4 kB that inflates to 4 MB: CFITSIO inflated all of
        // it, copying its growing buffer again and again (a hang when fuzzed).
        TRiceDamage{"gzip_inflates_beyond_tile", "gzip_bad_inflates", BadTile(6, "komprimierte")},
        // Cut before its end: CFITSIO grew its buffer without end (a hang).
        TRiceDamage{"gzip_cut", "gzip_bad_cut", BadTile(6, "komprimierte")},
        // A PLIO line list claiming more words than the tile holds, and
        // one whose last instruction takes a word after the tile: CFITSIO's
        // decoder read past the tile (found by fuzzing).
        TRiceDamage{"plio_length_beyond_tile", "plio_bad_length", BadTile(6, "komprimierte")},
        TRiceDamage{"plio_high_word_beyond_tile", "plio_bad_high_word",
                    BadTile(6, "komprimierte")},
        TRiceDamage{"plio_long_header_start_before_tile", "plio_bad_long_header",
                    BadTile(6, "komprimierte")},
        TRiceDamage{"block_size_zero", "rice_bad_block_size_zero", BadValue("ZVAL1")},
        TRiceDamage{"block_size_logical", "rice_bad_block_size_logical", BadValue("ZVAL1")},
        TRiceDamage{"block_size_unnamed", "rice_bad_block_size_unnamed", BadValue("ZVAL1")},
        TRiceDamage{"tile_size_zero", "rice_bad_tile_zero", BadValue("ZTILE2")},
        TRiceDamage{"row_tiles_of_no_width", "rice_bad_row_tile_empty", BadValue("ZNAXIS1")},
        // Found by fuzzing Rice files, but not theirs alone: CFITSIO overran
        // its column-name field and the buffer of an error message.
        TRiceDamage{"column_name_unquoted", "bad_column_name_unquoted",
                    "Die FITS-Datei ist beschädigt: ungültiger Wert für TTYPE1 (CFITSIO-Status "
                    "205)"},
        TRiceDamage{"whole_number_value_long", "bad_number_value_long",
                    "Die FITS-Datei ist beschädigt: ungültiger Wert für ZVAL2 (CFITSIO-Status "
                    "403)"}),
    [](const ::testing::TestParamInfo<TRiceDamage>& Info) {
        return std::string(Info.param.Label);
    });

// Hand-built streams: the first pixel, then split codes and codes.
struct TStreamCase {
    const char* Label;
    std::vector<uint8_t> Bytes;
    int64_t Pixels;
    int BlockSize;
    int BytePix;
    bool Fits;
};

void PrintTo(const TStreamCase& C, std::ostream* Out) { *Out << C.Label; }

class RiceStream : public ::testing::TestWithParam<TStreamCase> {};

TEST_P(RiceStream, Walk) {
    const TStreamCase& C = GetParam();
    EXPECT_EQ(RiceStreamFits(C.Bytes.data(), C.Bytes.size(), C.Pixels, C.BlockSize, C.BytePix),
              C.Fits);
}

std::vector<uint8_t> FirstThen(int FirstBytes, size_t Zeros) {
    return std::vector<uint8_t>(size_t(FirstBytes) + Zeros, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RiceStream,
    ::testing::Values(
        // Split code 0: a block of equal pixels, 4 bits a block of 32 pixels
        // at two bytes a pixel: 1000 pixels are 32 blocks, 16 bytes.
        TStreamCase{"equal_blocks_fit", FirstThen(2, 16), 1000, 32, 2, true},
        TStreamCase{"equal_blocks_one_byte_short", FirstThen(2, 15), 1000, 32, 2, false},
        // The decoder takes a byte of bits before the first block.
        TStreamCase{"one_pixel_needs_a_bit_byte", FirstThen(2, 0), 1, 32, 2, false},
        TStreamCase{"one_pixel", FirstThen(2, 1), 1, 32, 2, true},
        TStreamCase{"shorter_than_first_pixel", FirstThen(1, 0), 1, 32, 4, false},
        TStreamCase{"block_size_zero", FirstThen(2, 16), 10, 0, 2, false},
        TStreamCase{"no_pixels", FirstThen(2, 16), 0, 32, 2, false},
        // Split code 7 at one byte a pixel: 4 plain 8-bit differences after
        // 3 bits, 35 bits, 5 bytes.
        TStreamCase{"plain_block_fits", {9, 0xE0, 0, 0, 0, 0}, 4, 32, 1, true},
        TStreamCase{"plain_block_past_end", {9, 0xE0, 0, 0, 0}, 4, 32, 1, false},
        // Split code 1 (fs 0): each code a run of zeros closed by a one. Two
        // codes "1" and "0001" after the split code 0001: 9 bits.
        TStreamCase{"runs_closed", {0, 0, 0x1C, 0x80}, 2, 32, 2, true},
        TStreamCase{"run_never_closed", {0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 32, 2, false},
        // A run of 100 zero bits closed in the 14th byte: long runs are
        // followed across the walk's 64-bit window.
        TStreamCase{"long_run_closed",
                    {0, 0, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x08},
                    1,
                    32,
                    2,
                    true},
        // Bytes after the last pixel: CFITSIO warns only.
        TStreamCase{"trailing_bytes", FirstThen(4, 40), 32, 32, 4, true},
        // Any byte count but 1 and 2 takes CFITSIO's 32-bit decoder: split
        // codes of 5 bits, here 20 blocks of 1 pixel in 100 bits.
        TStreamCase{"bytepix_8_as_4", FirstThen(4, 13), 20, 1, 8, true},
        TStreamCase{"bytepix_8_short", FirstThen(4, 12), 20, 1, 8, false}),
    [](const ::testing::TestParamInfo<TStreamCase>& Info) {
        return std::string(Info.param.Label);
    });

// The walk against CFITSIO's decoder: streams from CFITSIO's coder for
// several kinds of data, then cut at every length and with bits flipped.
// The decoder reports an error exactly when it has read at or past the
// stream's end (given room to do so: the copy it reads is padded with one
// bits, so a run of zeros ends in the padding); the walk must say the same.
struct TRiceKind {
    const char* Label;
    int BytePix;
    int BlockSize;
};

void PrintTo(const TRiceKind& C, std::ostream* Out) { *Out << C.Label; }

class RiceAgainstCfitsio : public ::testing::TestWithParam<TRiceKind> {
protected:
    // CFITSIO's verdict on Stream; 0: decoded within the stream.
    int Decode(const std::vector<uint8_t>& Stream, int Pixels) {
        const TRiceKind& K = GetParam();
        std::vector<uint8_t> Padded(Stream);
        Padded.resize(Stream.size() + size_t(Pixels) * 6 + 64, 0xFF);
        Output.assign(size_t(Pixels), 0);
        const int Length = static_cast<int>(Stream.size());
        if (K.BytePix == 1)
            return fits_rdecomp_byte(Padded.data(), Length,
                                     reinterpret_cast<unsigned char*>(Output.data()), Pixels,
                                     K.BlockSize);
        if (K.BytePix == 2)
            return fits_rdecomp_short(Padded.data(), Length,
                                      reinterpret_cast<unsigned short*>(Output.data()), Pixels,
                                      K.BlockSize);
        return fits_rdecomp(Padded.data(), Length, Output.data(), Pixels, K.BlockSize);
    }

    std::vector<uint8_t> Encode(const std::vector<int32_t>& Values) {
        const TRiceKind& K = GetParam();
        const int N = static_cast<int>(Values.size());
        std::vector<uint8_t> Out(Values.size() * 8 + 64);
        int Length = -1;
        if (K.BytePix == 1) {
            std::vector<signed char> V(Values.begin(), Values.end());
            Length = fits_rcomp_byte(V.data(), N, Out.data(), int(Out.size()), K.BlockSize);
        } else if (K.BytePix == 2) {
            std::vector<short> V(Values.begin(), Values.end());
            Length = fits_rcomp_short(V.data(), N, Out.data(), int(Out.size()), K.BlockSize);
        } else {
            std::vector<int> V(Values.begin(), Values.end());
            Length = fits_rcomp(V.data(), N, Out.data(), int(Out.size()), K.BlockSize);
        }
        EXPECT_GT(Length, 0);
        Out.resize(size_t(std::max(Length, 0)));
        return Out;
    }

    // Pixel I of the last decoded stream, as the coder was given it.
    int32_t Decoded(int I) const {
        const int BytePix = GetParam().BytePix;
        if (BytePix == 1) return int8_t(reinterpret_cast<const uint8_t*>(Output.data())[I]);
        if (BytePix == 2) return int16_t(reinterpret_cast<const uint16_t*>(Output.data())[I]);
        return int32_t(Output[size_t(I)]);
    }

    std::vector<unsigned int> Output;  // wide enough for every decoder
};

TEST_P(RiceAgainstCfitsio, SameVerdictAsTheDecoder) {
    const TRiceKind& K = GetParam();
    const int32_t Range = K.BytePix == 1 ? 127 : K.BytePix == 2 ? 32767 : 2000000000;
    std::mt19937 Random(20261215);
    int Accepted = 0, Refused = 0;
    for (int Kind = 0; Kind < 4; ++Kind) {
        // Equal values, small steps, full-range noise, and all three mixed.
        const int Pixels = 97 + 61 * Kind;
        std::vector<int32_t> Values(static_cast<size_t>(Pixels));
        for (int I = 0; I < Pixels; ++I) {
            const int Part = Kind == 3 ? (I / 40) % 3 : Kind;
            const int32_t Small = int32_t(Random() % 9) - 4 + 20;
            const auto Noise = int32_t(int64_t(Random() % (2 * uint64_t(Range))) - Range);
            Values[size_t(I)] = Part == 0 ? 5 : Part == 1 ? Small : Noise;
        }
        const std::vector<uint8_t> Stream = Encode(Values);
        ASSERT_FALSE(Stream.empty());
        ASSERT_EQ(Decode(Stream, Pixels), 0) << Kind;
        for (int I = 0; I < Pixels; ++I)  // the reference decodes what was coded
            ASSERT_EQ(Decoded(I), Values[size_t(I)]) << Kind << ", pixel " << I;
        EXPECT_TRUE(RiceStreamFits(Stream.data(), Stream.size(), Pixels, K.BlockSize, K.BytePix));

        auto Compare = [&](const std::vector<uint8_t>& Bytes, const std::string& What) {
            const bool Walk =
                RiceStreamFits(Bytes.data(), Bytes.size(), Pixels, K.BlockSize, K.BytePix);
            const bool Decoder = Decode(Bytes, Pixels) == 0;
            EXPECT_EQ(Walk, Decoder) << "data kind " << Kind << ", " << What;
            ++(Walk ? Accepted : Refused);
        };
        for (size_t Cut = 0; Cut < Stream.size(); ++Cut)
            Compare(std::vector<uint8_t>(Stream.begin(), Stream.begin() + std::ptrdiff_t(Cut)),
                    "cut to " + std::to_string(Cut));
        for (int Flip = 0; Flip < 400; ++Flip) {
            std::vector<uint8_t> Bytes(Stream);
            const size_t Bit = Random() % (Bytes.size() * 8);
            Bytes[Bit / 8] ^= uint8_t(0x80 >> (Bit % 8));
            // Now and then clear the bytes after the flip too: long runs.
            const bool Clear = Flip % 5 == 0;
            if (Clear) std::fill(Bytes.begin() + std::ptrdiff_t(Bit / 8 + 1), Bytes.end(), 0);
            Compare(Bytes,
                    "bit " + std::to_string(Bit) + (Clear ? " flipped, rest cleared" : " flipped"));
        }
    }
    // Both verdicts occur, so the comparison means something.
    EXPECT_GT(Accepted, 100);
    EXPECT_GT(Refused, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RiceAgainstCfitsio,
    ::testing::Values(TRiceKind{"bytepix_1", 1, 32}, TRiceKind{"bytepix_2", 2, 32},
                      TRiceKind{"bytepix_4", 4, 32}, TRiceKind{"bytepix_2_block_16", 2, 16},
                      TRiceKind{"bytepix_4_block_1", 4, 1}),
    [](const ::testing::TestParamInfo<TRiceKind>& Info) { return std::string(Info.param.Label); });

}  // namespace
}  // namespace trosk
