// The FITS reader: each BITPIX with BZERO/BSCALE, blank values, colour
// cubes, extensions and tile compression against the pictures the making
// script expects (tests/data/fits), the orientation, the stretch, refusals.
#include <gtest/gtest.h>

#include <string>

#include "PictureTestSupport.h"
#include "picture/PictureFile.h"
#include "picture/PictureReaders.h"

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

INSTANTIATE_TEST_SUITE_P(Files, FitsFixture,
                         ::testing::Values("uint16_bzero", "uint16_topdown", "uint8", "int16_blank",
                                           "int32_bscale", "float32_nan", "float64", "rgb_cube",
                                           "two_planes", "image_extension", "rice_compressed",
                                           "flat"),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });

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
                          "mindestens zwei Achsen"}),
    [](const ::testing::TestParamInfo<TRefusalCase>& Info) {
        return std::string(Info.param.Label);
    });

struct TCutCase {
    const char* Label;
    const char* File;
    size_t Keep;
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
        EXPECT_EQ(E.what(), "FITS-Fehler #" + std::to_string(E.Code()));
        EXPECT_GT(E.Code(), 0);
    }
    EXPECT_TRUE(IsPrevious(Layer));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FitsBroken,
    ::testing::Values(TCutCase{"empty", "uint16_bzero", 0},
                      TCutCase{"in_header", "uint16_bzero", 400},
                      TCutCase{"in_data", "uint16_bzero", 2880 + 3000},
                      TCutCase{"in_compressed_tiles", "rice_compressed", 2880 * 2 + 600}),
    [](const ::testing::TestParamInfo<TCutCase>& Info) { return std::string(Info.param.Label); });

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

}  // namespace
}  // namespace trosk
