// The TIFF reader: each bit depth, layout and compression against the
// pictures its making script expects (tests/data/tiff), pixel values at
// known places, and each refusal with its message.
#include <gtest/gtest.h>

#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PictureTestSupport.h"
#include "picture/PictureFile.h"
#include "picture/PictureReaders.h"

namespace trosk {
namespace {

std::string Fixture(const std::string& Name) { return test::DataPath("tiff/" + Name + ".tif"); }

class TiffFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(TiffFixture, ShowsTheExpectedPicture) {
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, Fixture(GetParam())));
    EXPECT_EQ(test::ComparePicture(
                  Layer, test::ReadPpm(test::DataPath("tiff/expected/" + GetParam() + ".ppm"))),
              "");
}

TEST_P(TiffFixture, MemoryReaderMatchesFile) {
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture(GetParam()));
    TBitmap24 FromFile, FromMemory;
    LoadLayer(FromFile, Fixture(GetParam()));
    LoadTiffFromMemory(FromMemory, Bytes.data(), Bytes.size());
    EXPECT_TRUE(test::SamePicture(FromFile, FromMemory));
}

INSTANTIATE_TEST_SUITE_P(
    Files, TiffFixture,
    ::testing::Values("rgb16_none", "rgb16_lzw", "rgb16_deflate", "rgb16_packbits",
                      "rgb16_deflate_tiles", "rgba16_none", "grey16_lzw", "grey16_none_tiles",
                      "rgb8_deflate", "grey8_packbits", "grey8_none_tiles", "palette8_packbits",
                      "palette4_lzw", "grey4_none", "grey1_packbits", "float_grey_01",
                      "float_grey_wide", "float_rgb_tiles",
                      // make_hostile.py: tiles of packed samples whose rows
                      // start inside a byte (a heap overflow before), and a
                      // palette with an alpha sample (wrong pixels before).
                      "tiles_1bit_w17", "tiles_2bit_w17", "tiles_4bit_w17", "tiles_1bit_w1",
                      "palette_alpha"),
    [](const ::testing::TestParamInfo<std::string>& Info) { return Info.param; });

// Hand-checked values, independent of the expected pictures: the making
// script puts these samples at the first pixels.
struct TPixelCase {
    const char* Label;
    const char* File;
    int32_t X, Y;
    uint32_t Rgb;  // 0xRRGGBB
};

void PrintTo(const TPixelCase& C, std::ostream* Out) { *Out << C.Label; }

class TiffPixel : public ::testing::TestWithParam<TPixelCase> {};

TEST_P(TiffPixel, ValueAtKnownPlace) {
    const TPixelCase& C = GetParam();
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, Fixture(C.File)));
    ASSERT_EQ(Layer.Width(), 40);
    ASSERT_EQ(Layer.Height(), 24);
    EXPECT_EQ(test::PixelAt(Layer, C.X, C.Y), C.Rgb) << std::hex << test::PixelAt(Layer, C.X, C.Y);
}

INSTANTIATE_TEST_SUITE_P(
    Places, TiffPixel,
    ::testing::Values(
        // (65535, 0, 128): full white red, 128 / 257 = 0.498 rounds down.
        TPixelCase{"rgb16_full_and_round_down", "rgb16_none", 0, 0, 0xFF0000},
        // (129, 32767, 32768): 129 / 257 = 0.502 rounds up; 32767 -> 127.5 - 1/514 -> 127; 32768 -> 128.
        TPixelCase{"rgb16_round_up_and_middle", "rgb16_deflate", 1, 0, 0x017F80},
        // Last pixel (39, 23): R = 39 * 1601 + 23 * 7 = 62600 -> 243.58 -> 244;
        // G = 23 * 2731 + 39 * 3 = 62930 -> 244.86 -> 245; B = 62 * 997 + 12345 = 74159 mod 65536 = 8623 -> 33.55 -> 34.
        TPixelCase{"rgb16_last_pixel_tiles", "rgb16_deflate_tiles", 39, 23, 0xF4F522},
        TPixelCase{"rgba16_alpha_ignored", "rgba16_none", 39, 23, 0xF4F522},
        // Grey from the red channel: 62600 -> 244.
        TPixelCase{"grey16_last_pixel", "grey16_none_tiles", 39, 23, 0xF4F4F4},
        // 4-bit grey (x + y) % 16 times 17: (3, 2) -> 5 -> 85.
        TPixelCase{"grey4_times_17", "grey4_none", 3, 2, 0x555555},
        TPixelCase{"grey4_white", "grey4_none", 15, 0, 0xFFFFFF},
        // 1-bit: ((x / 3) + (y / 2)) % 2: (3, 0) -> 1 -> white, (0, 0) black.
        TPixelCase{"grey1_white", "grey1_packbits", 3, 0, 0xFFFFFF},
        TPixelCase{"grey1_black", "grey1_packbits", 0, 0, 0x000000},
        // Palette entry 0 of the 4-bit file: (204, 34, 51).
        TPixelCase{"palette4_entry", "palette4_lzw", 0, 0, 0xCC2233},
        // Float 0..1: 0 black, 1 white, exactly half a step rounds up, NaN black.
        TPixelCase{"float_zero", "float_grey_01", 0, 0, 0x000000},
        TPixelCase{"float_one", "float_grey_01", 1, 0, 0xFFFFFF},
        TPixelCase{"float_half_step", "float_grey_01", 2, 0, 0x010101},
        TPixelCase{"float_below_half_step", "float_grey_01", 3, 0, 0x000000},
        TPixelCase{"float_nan_black", "float_grey_01", 4, 0, 0x000000},
        // Data -2..6: its own range, so -2 is black and 6 white.
        TPixelCase{"float_wide_minimum", "float_grey_wide", 0, 0, 0x000000},
        TPixelCase{"float_wide_maximum", "float_grey_wide", 1, 0, 0xFFFFFF},
        TPixelCase{"float_wide_nan_black", "float_grey_wide", 4, 0, 0x000000}),
    [](const ::testing::TestParamInfo<TPixelCase>& Info) { return std::string(Info.param.Label); });

struct TRefusalCase {
    const char* Label;
    const char* File;
    const char* Message;
};

void PrintTo(const TRefusalCase& C, std::ostream* Out) { *Out << C.Label; }

class TiffRefusal : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(TiffRefusal, RefusedWithReasonAndLayerKept) {
    const TRefusalCase& C = GetParam();
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadLayer(Layer, Fixture(C.File));
        FAIL() << "read " << C.File;
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Unsupported);
        EXPECT_STREQ(E.what(), C.Message);
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TiffRefusal,
    ::testing::Values(
        TRefusalCase{"cmyk", "refuse_cmyk", "TIFF-Datei wird nicht unterstützt: CMYK-Farben"},
        TRefusalCase{"jpeg_compressed", "refuse_jpeg",
                     "TIFF-Datei wird nicht unterstützt: Kompression JPEG"},
        TRefusalCase{"separate_planes", "refuse_planar",
                     "TIFF-Datei wird nicht unterstützt: getrennt gespeicherte Farbebenen"},
        TRefusalCase{"uint32", "refuse_uint32",
                     "TIFF-Datei wird nicht unterstützt: 32 Bit je Abtastwert"},
        TRefusalCase{"float64", "refuse_float64",
                     "TIFF-Datei wird nicht unterstützt: Gleitkommawerte mit 64 Bit"},
        TRefusalCase{"signed16", "refuse_signed16",
                     "TIFF-Datei wird nicht unterstützt: vorzeichenbehaftete Werte mit 16 Bit"},
        // 262 bytes claiming rows of 4.3 GB: refused before any row is
        // allocated (it was allocated and cleared for 15 s before).
        TRefusalCase{"samples_65535", "samples_65535",
                     "TIFF-Datei wird nicht unterstützt: 65535 Abtastwerte je Pixel"}),
    [](const ::testing::TestParamInfo<TRefusalCase>& Info) {
        return std::string(Info.param.Label);
    });

// Broken files: the cause, then libtiff's own message in brackets.
constexpr size_t Whole = SIZE_MAX;

struct TBrokenCase {
    const char* Label;
    const char* File;
    size_t Keep;     // bytes kept, or Whole
    size_t SmashAt;  // 16 bytes overwritten from here, or Whole for none
    const char* Cause;
};

void PrintTo(const TBrokenCase& C, std::ostream* Out) { *Out << C.Label; }

class TiffBroken : public ::testing::TestWithParam<TBrokenCase> {};

TEST_P(TiffBroken, LibraryMessageAndLayerKept) {
    const TBrokenCase& C = GetParam();
    std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture(C.File));
    if (C.Keep != Whole) Bytes.resize(C.Keep);
    if (C.SmashAt != Whole)
        for (size_t I = C.SmashAt; I < C.SmashAt + 16 && I < Bytes.size(); ++I) Bytes[I] = 0xA5;
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadTiffFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL() << "read " << C.Label;
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Tiff) << E.what();
        // libtiff's reason follows the cause.
        const std::string Message = E.what();
        EXPECT_EQ(Message.rfind(std::string(C.Cause) + " (libtiff: ", 0), 0u) << Message;
        EXPECT_EQ(Message.back(), ')') << Message;
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

// ImageMagick writes the pixels first and the directory at the end.
INSTANTIATE_TEST_SUITE_P(
    Files, TiffBroken,
    ::testing::Values(
        TBrokenCase{"one_byte", "rgb16_none", 1, Whole, "Die Datei ist keine TIFF-Datei"},
        TBrokenCase{"bad_magic", "rgb16_none", Whole, 0, "Die Datei ist keine TIFF-Datei"},
        TBrokenCase{"cut_in_directory", "rgb16_none", 5800, Whole,
                    "Die TIFF-Datei ist abgeschnitten"},
        TBrokenCase{"cut_before_directory", "rgb16_deflate_tiles", 900, Whole,
                    "Die TIFF-Datei ist abgeschnitten"},
        TBrokenCase{"damaged_deflate_tile", "rgb16_deflate_tiles", Whole, 20,
                    "Die Bilddaten der TIFF-Datei sind ab Zeile 1 beschädigt"},
        TBrokenCase{"damaged_lzw_strip", "rgb16_lzw", Whole, 12,
                    "Die Bilddaten der TIFF-Datei sind ab Zeile 1 beschädigt"}),
    [](const ::testing::TestParamInfo<TBrokenCase>& Info) {
        return std::string(Info.param.Label);
    });

// Colour samples of 1, 2 or 4 bits are no layout we show: only their first
// (red) sample would reach the picture, as grey.
TEST(TiffReader, PackedColourSamplesRefused) {
    test::TTempDir Dir;
    for (const uint16_t Bits : {1, 2, 4}) {
        const std::string Path = Dir.File("rgb" + std::to_string(Bits) + ".tif");
        TIFF* Tiff = TIFFOpen(Path.c_str(), "w");
        ASSERT_NE(Tiff, nullptr);
        TIFFSetField(Tiff, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(Tiff, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(Tiff, TIFFTAG_BITSPERSAMPLE, Bits);
        TIFFSetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(Tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(Tiff, TIFFTAG_ROWSPERSTRIP, 2u);
        // Pure blue: no red anywhere.
        std::vector<uint8_t> Row(6, 0);
        const unsigned Max = (1u << Bits) - 1;
        for (unsigned X = 0, Bit = 0; X < 4; ++X, Bit += 3 * Bits) {
            const unsigned At = Bit + 2 * Bits;
            Row[At / 8] = static_cast<uint8_t>(Row[At / 8] | (Max << (8 - Bits - At % 8)));
        }
        for (uint32_t Y = 0; Y < 2; ++Y) ASSERT_EQ(TIFFWriteScanline(Tiff, Row.data(), Y, 0), 1);
        TIFFClose(Tiff);
        TBitmap24 Layer;
        test::MakePrevious(Layer);
        try {
            LoadLayer(Layer, Path);
            FAIL() << "read RGB of " << Bits << " bits as " << std::hex
                   << test::PixelAt(Layer, 0, 0);
        } catch (const EPictureFile& E) {
            EXPECT_EQ(E.Kind(), TPictureError::Unsupported);
            EXPECT_EQ(std::string(E.what()), "TIFF-Datei wird nicht unterstützt: RGB-Farben mit " +
                                                 std::to_string(Bits) + " Bit je Abtastwert");
        }
        EXPECT_TRUE(test::IsPrevious(Layer));
    }
}

// A header claiming more samples than the file can hold is refused before
// the picture is allocated.
TEST(TiffReader, ClaimBeyondTheFileRefused) {
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadLayer(Layer, Fixture("claim_beyond_file"));
        FAIL();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Tiff);
        EXPECT_STREQ(E.what(), "Die TIFF-Datei ist abgeschnitten: sie ist zu kurz für die "
                               "Bildgröße, die sie angibt");
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

TEST(TiffReader, ShortStripRefused) {
    // Pillow writes the directory first and the one strip after it: cutting
    // the tail leaves a readable directory and a strip that is too short.
    std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture("float_grey_01"));
    Bytes.resize(Bytes.size() - 100);
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadTiffFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Tiff) << E.what();
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

TEST(TiffReader, OneHugeStripReadByRowsEqualsSmallStrips) {
    // 8.6 MB of samples in one Deflate strip (read a row at a time) and in
    // strips of 8 rows (read whole).
    TBitmap24 ByRows, ByStrips;
    ASSERT_NO_THROW(LoadLayer(ByRows, Fixture("big_one_strip")));
    ASSERT_NO_THROW(LoadLayer(ByStrips, Fixture("big_small_strips")));
    ASSERT_EQ(ByRows.Width(), 1200);
    EXPECT_TRUE(test::SamePicture(ByRows, ByStrips));
    // (x * 54, y * 54, (x + y) * 27) at (1199, 600): 64746 -> 252, 32400 -> 126, 48573 -> 189.
    EXPECT_EQ(test::PixelAt(ByRows, 1199, 600), 0xFC7EBDu);
}

// Strips of more than 4 MB are read from the file a chunk at a time and
// decoded here as a stream (libtiff would hold each whole). Each case is
// written by libtiff twice, with strips of 700 rows (streamed, the last one
// 300 rows) and with strips of 8 rows (decoded whole by libtiff): the two
// pictures must be the same, byte for byte.
struct TStreamCase {
    const char* Label;
    uint16_t Compression;
    uint16_t Predictor;  // 1: none, 2: horizontal, 3: floating point
    uint16_t Bits;       // 8, 16, or 32 for float
    uint16_t Samples;
    bool BigEndian;
};

void PrintTo(const TStreamCase& C, std::ostream* Out) { *Out << C.Label; }

constexpr uint32_t StreamHeight = 1000;
constexpr uint32_t StreamBigRows = 700;

uint32_t StreamWidth(const TStreamCase& C) { return 6000 / (C.Samples * (C.Bits / 8)); }

// Smooth ramps with noise: Deflate and LZW then write codes of every length
// and the predictor has something to take away. Rows written: Rows.
void WriteStreamCase(const std::string& Path, const TStreamCase& C, uint32_t RowsPerStrip,
                     uint32_t Rows = StreamHeight) {
    TIFF* Tiff = TIFFOpen(Path.c_str(), C.BigEndian ? "wb" : "wl");
    ASSERT_NE(Tiff, nullptr);
    const uint32_t Width = StreamWidth(C);
    TIFFSetField(Tiff, TIFFTAG_IMAGEWIDTH, Width);
    TIFFSetField(Tiff, TIFFTAG_IMAGELENGTH, StreamHeight);
    TIFFSetField(Tiff, TIFFTAG_BITSPERSAMPLE, C.Bits);
    TIFFSetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, C.Samples);
    TIFFSetField(Tiff, TIFFTAG_SAMPLEFORMAT,
                 C.Bits == 32 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(Tiff, TIFFTAG_PHOTOMETRIC,
                 C.Samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(Tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(Tiff, TIFFTAG_COMPRESSION, C.Compression);
    if (C.Predictor != PREDICTOR_NONE) TIFFSetField(Tiff, TIFFTAG_PREDICTOR, C.Predictor);
    if (C.Compression == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(Tiff, TIFFTAG_ZIPQUALITY, 1);
    TIFFSetField(Tiff, TIFFTAG_ROWSPERSTRIP, RowsPerStrip);
    const size_t Count = size_t(Width) * C.Samples;
    std::vector<uint8_t> Row(Count * (C.Bits / 8));
    uint32_t Noise = 12345;
    for (uint32_t Y = 0; Y < Rows; ++Y) {
        for (size_t I = 0; I < Count; ++I) {
            Noise = Noise * 1103515245u + 12345u;
            const uint32_t Value = uint32_t(I * 37 + Y * 11) + (Noise >> 27);
            if (C.Bits == 8) {
                Row[I] = static_cast<uint8_t>(Value);
            } else if (C.Bits == 16) {
                const auto V = static_cast<uint16_t>(Value * 53);
                std::memcpy(&Row[I * 2], &V, 2);
            } else {
                const float V = float(Value % 5000) / 1000.0f - 1.0f;  // -1 .. 4
                std::memcpy(&Row[I * 4], &V, 4);
            }
        }
        ASSERT_EQ(TIFFWriteScanline(Tiff, Row.data(), Y, 0), 1);
    }
    TIFFClose(Tiff);
}

class TiffStream : public ::testing::TestWithParam<TStreamCase> {};

TEST_P(TiffStream, StreamedStripsEqualLibtiffsWholeStrips) {
    const TStreamCase& C = GetParam();
    test::TTempDir Dir;
    WriteStreamCase(Dir.File("big.tif"), C, StreamBigRows);
    WriteStreamCase(Dir.File("small.tif"), C, 8);
    TBitmap24 Streamed, Whole;
    ASSERT_NO_THROW(LoadLayer(Streamed, Dir.File("big.tif")));
    ASSERT_NO_THROW(LoadLayer(Whole, Dir.File("small.tif")));
    ASSERT_EQ(Streamed.Width(), int32_t(StreamWidth(C)));
    ASSERT_EQ(Streamed.Height(), int32_t(StreamHeight));
    EXPECT_TRUE(test::SamePicture(Streamed, Whole));
    // The memory reader streams from its bytes in place.
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Dir.File("big.tif"));
    TBitmap24 FromMemory;
    LoadTiffFromMemory(FromMemory, Bytes.data(), Bytes.size());
    EXPECT_TRUE(test::SamePicture(FromMemory, Whole));
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, TiffStream,
    ::testing::Values(
        TStreamCase{"deflate_rgb16", COMPRESSION_ADOBE_DEFLATE, 1, 16, 3, false},
        TStreamCase{"deflate_rgb16_predictor_big_endian", COMPRESSION_ADOBE_DEFLATE, 2, 16, 3,
                    true},
        TStreamCase{"deflate_grey8_predictor", COMPRESSION_ADOBE_DEFLATE, 2, 8, 1, false},
        TStreamCase{"lzw_rgb8", COMPRESSION_LZW, 1, 8, 3, false},
        TStreamCase{"lzw_rgb16_predictor", COMPRESSION_LZW, 2, 16, 3, false},
        TStreamCase{"lzw_float_predictor_big_endian", COMPRESSION_LZW, 2, 32, 1, true},
        TStreamCase{"deflate_float_rgb_float_predictor", COMPRESSION_ADOBE_DEFLATE, 3, 32, 3,
                    false},
        TStreamCase{"lzw_float_float_predictor_big_endian", COMPRESSION_LZW, 3, 32, 1, true},
        TStreamCase{"packbits_grey16_big_endian", COMPRESSION_PACKBITS, 1, 16, 1, true},
        TStreamCase{"none_rgb8", COMPRESSION_NONE, 1, 8, 3, false}),
    [](const ::testing::TestParamInfo<TStreamCase>& Info) {
        return std::string(Info.param.Label);
    });

// A streamed strip that ends early or whose data is damaged: the row where
// it fails, and the layer kept.
TEST(TiffReader, StreamedStripShortOrDamagedRefused) {
    test::TTempDir Dir;
    const TStreamCase Lzw{"lzw", COMPRESSION_LZW, 2, 16, 3, false};
    const TStreamCase Deflate{"deflate", COMPRESSION_ADOBE_DEFLATE, 1, 8, 3, false};
    // Rows 0 to 449 written of 1000: the first strip ends after 450 rows.
    WriteStreamCase(Dir.File("short.tif"), Lzw, StreamBigRows, 450);
    WriteStreamCase(Dir.File("damaged.tif"), Deflate, StreamBigRows);
    std::vector<uint8_t> Damaged = test::ReadFileBytes(Dir.File("damaged.tif"));
    // The first strip starts after the 8-byte header; its middle smashed.
    for (size_t I = 100000; I < 100064; ++I) Damaged[I] = 0xA5;
    const std::vector<uint8_t> Short = test::ReadFileBytes(Dir.File("short.tif"));
    const std::vector<const std::vector<uint8_t>*> Files{&Short, &Damaged};
    for (const auto* Bytes : Files) {
        TBitmap24 Layer;
        test::MakePrevious(Layer);
        try {
            LoadTiffFromMemory(Layer, Bytes->data(), Bytes->size());
            FAIL();
        } catch (const EPictureFile& E) {
            EXPECT_EQ(E.Kind(), TPictureError::Tiff) << E.what();
            const std::string Message = E.what();
            if (Bytes == &Short)
                EXPECT_EQ(Message.rfind("Die TIFF-Datei ist abgeschnitten: die Bilddaten fehlen ab "
                                        "Zeile 451 (libtiff: Not enough data",
                                        0),
                          0u)
                    << Message;
            else
                EXPECT_NE(Message.find("Decoding error"), std::string::npos) << Message;
        }
        EXPECT_TRUE(test::IsPrevious(Layer));
    }
}

// A float picture outside 0..1 is decoded twice; its fraction counts both
// passes and never runs back (it restarted at 0 for the second pass).
TEST(TiffReader, ProgressNeverRunsBack) {
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture("float_grey_wide"));
    TBitmap24 Layer;
    test::TWatcher Watch;
    // A call every 16 rows: the 24 rows of each pass give one call each.
    LoadTiffFromMemory(Layer, Bytes.data(), Bytes.size(), &Watch);
    ASSERT_GE(Watch.Fractions.size(), 2u);
    for (size_t I = 1; I < Watch.Fractions.size(); ++I)
        EXPECT_GE(Watch.Fractions[I], Watch.Fractions[I - 1]) << I;
}

TEST(TiffReader, CancelKeepsTheLayer) {
    for (const char* Name : {"rgb16_none", "rgb16_deflate_tiles", "float_grey_wide"}) {
        const std::vector<uint8_t> Bytes = test::ReadFileBytes(Fixture(Name));
        TBitmap24 Layer;
        test::MakePrevious(Layer);
        test::TWatcher Stop(1);
        EXPECT_THROW(LoadTiffFromMemory(Layer, Bytes.data(), Bytes.size(), &Stop), EPictureFile)
            << Name;
        EXPECT_EQ(Stop.Fractions.size(), 1u) << Name;
        EXPECT_TRUE(test::IsPrevious(Layer)) << Name;
    }
}

}  // namespace
}  // namespace trosk
