// The PNG reader: PngSuite (tests/data/png) against the raw samples, the
// corrupted files refused, size checks, cancelling and all-or-nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "PictureTestSupport.h"
#include "picture/DeepSamples.h"
#include "picture/PictureFile.h"
#include "picture/PictureReaders.h"

namespace trosk {
namespace {

namespace fs = std::filesystem;

// PngSuite names (without ".png") whose first letter is or is not 'x'.
std::vector<std::string> SuiteNames(bool Corrupted) {
    std::vector<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(test::DataPath("png"))) {
        const fs::path& P = Entry.path();
        if (P.extension() != ".png") continue;
        const std::string Name = P.stem().string();
        if ((Name[0] == 'x') == Corrupted) Names.push_back(Name);
    }
    std::sort(Names.begin(), Names.end());
    return Names;
}

TEST(PngSuite, HoldsTheWholeSet) {
    // 161 valid files and 14 corrupted ones; a lost folder must not pass
    // as an empty list of cases.
    EXPECT_EQ(SuiteNames(false).size(), 161u);
    EXPECT_EQ(SuiteNames(true).size(), 14u);
}

class PngSuiteValid : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteValid, RawSamplesExactly) {
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, test::DataPath("png/" + GetParam() + ".png")));
    EXPECT_EQ(test::ComparePicture(
                  Layer, test::ReadPpm(test::DataPath("png/expected/" + GetParam() + ".ppm"))),
              "");
}

TEST_P(PngSuiteValid, MemoryReaderMatchesFile) {
    const std::string Path = test::DataPath("png/" + GetParam() + ".png");
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Path);
    TBitmap24 FromFile, FromMemory;
    LoadLayer(FromFile, Path);
    LoadPngFromMemory(FromMemory, Bytes.data(), Bytes.size());
    EXPECT_TRUE(test::SamePicture(FromFile, FromMemory));
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuiteValid, ::testing::ValuesIn(SuiteNames(false)),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });

class PngSuiteCorrupted : public ::testing::TestWithParam<std::string> {};

// What each broken PngSuite file must be told as: the cause, then libspng's
// code.
std::string CorruptedCause(const std::string& Name) {
    // Signature damaged, also by a line-end conversion.
    if (Name.rfind("xs", 0) == 0 || Name == "xlfn0g04" || Name == "xcrn0g04")
        return "Die Datei ist keine PNG-Datei: die PNG-Kennung am Anfang fehlt";
    if (Name == "xcsn0g01" || Name == "xhdn0g08")  // checksums
        return "Die PNG-Datei ist beschädigt: eine Prüfsumme stimmt nicht";
    if (Name == "xdtn0g01") return "Der Aufbau der PNG-Datei ist beschädigt";  // no IDAT
    return "Der Dateikopf (IHDR) der PNG-Datei ist beschädigt";  // colour type, depth
}

TEST_P(PngSuiteCorrupted, RefusedWithCauseAndLibraryCode) {
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadLayer(Layer, test::DataPath("png/" + GetParam() + ".png"));
        FAIL() << "read " << GetParam();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Png) << E.what();
        EXPECT_NE(E.Code(), 0);
        const std::string Message = E.what();
        EXPECT_EQ(Message.rfind(CorruptedCause(GetParam()), 0), 0u) << Message;
        const std::string Code = "(libspng-Fehler " + std::to_string(E.Code()) + ")";
        EXPECT_EQ(Message.substr(Message.size() - std::min(Message.size(), Code.size())), Code)
            << Message;
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

INSTANTIATE_TEST_SUITE_P(Files, PngSuiteCorrupted, ::testing::ValuesIn(SuiteNames(true)),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });

TEST(DeepSamples, SixteenToEightRoundsToNearest) {
    const uint8_t* Table = SixteenToEightTable();
    for (uint32_t V = 0; V < 65536; ++V) {
        const double Exact = V * 255.0 / 65535.0;
        ASSERT_EQ(Table[V], static_cast<uint8_t>(std::lround(Exact))) << V;
        ASSERT_NE(Exact - std::floor(Exact), 0.5) << "tie at " << V;
    }
}

// PNG chunk CRC, for files changed in the tests.
uint32_t Crc32(const uint8_t* Data, size_t Size) {
    uint32_t Crc = 0xFFFFFFFFu;
    for (size_t I = 0; I < Size; ++I) {
        Crc ^= Data[I];
        for (int K = 0; K < 8; ++K) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
    return ~Crc;
}

void PutBig32(std::vector<uint8_t>& Bytes, size_t At, uint32_t V) {
    for (int I = 0; I < 4; ++I) Bytes[At + size_t(I)] = uint8_t(V >> (24 - 8 * I));
}

// basn2c08 (32 x 32 RGB) with another size in its header, CRC fixed.
std::vector<uint8_t> WithSize(uint32_t Width, uint32_t Height) {
    std::vector<uint8_t> Bytes = test::ReadFileBytes(test::DataPath("png/basn2c08.png"));
    // Signature (8), length (4), "IHDR" (4), then width and height.
    PutBig32(Bytes, 16, Width);
    PutBig32(Bytes, 20, Height);
    PutBig32(Bytes, 29, Crc32(&Bytes[12], 17));
    return Bytes;
}

TEST(PngReader, SizeBeyondThePixelLimitRefusedBeforeDecoding) {
    const std::vector<uint8_t> Bytes = WithSize(60000, 60000);
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadPngFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::TooLarge) << E.what();
        EXPECT_NE(std::string(E.what()).find("60000 × 60000"), std::string::npos) << E.what();
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

// A chunk of Type with Data, its CRC right or wrong.
std::vector<uint8_t> Chunk(const char* Type, const std::string& Data, bool GoodCrc = true) {
    std::vector<uint8_t> Bytes(8);
    PutBig32(Bytes, 0, static_cast<uint32_t>(Data.size()));
    Bytes.insert(Bytes.begin() + 4, Type, Type + 4);
    Bytes.resize(8);
    Bytes.insert(Bytes.end(), Data.begin(), Data.end());
    const uint32_t Crc = Crc32(&Bytes[4], Bytes.size() - 4);
    Bytes.resize(Bytes.size() + 4);
    PutBig32(Bytes, Bytes.size() - 4, GoodCrc ? Crc : ~Crc);
    return Bytes;
}

// Damaged chunks the picture does not need: a text without a keyword, a
// colour profile that is no zlib stream, a time of month 13, a chunk with a
// wrong CRC, one of a type nobody knows, before and after the pixels.
// libspng refused the whole file for each; the picture must show as without
// them.
TEST(PngReader, DamagedAncillaryChunksIgnored) {
    const std::vector<uint8_t> Plain = test::ReadFileBytes(test::DataPath("png/basn2c08.png"));
    constexpr size_t AfterHeader = 8 + 25;  // signature, IHDR chunk
    const size_t BeforeEnd = Plain.size() - 12;  // IEND chunk
    std::vector<uint8_t> Bytes(Plain.begin(), Plain.begin() + AfterHeader);
    for (const auto& C : {Chunk("tEXt", std::string("\0no keyword", 11)),
                          Chunk("iCCP", std::string("Profil\0\0not zlib", 17)),
                          Chunk("tIME", std::string("\x07\xE2\x0D\x01\x00\x00\x00", 7)),
                          Chunk("tEXt", "Comment\0bad crc", false), Chunk("quUx", "?")})
        Bytes.insert(Bytes.end(), C.begin(), C.end());
    Bytes.insert(Bytes.end(), Plain.begin() + AfterHeader, Plain.begin() + BeforeEnd);
    const std::vector<uint8_t> Late = Chunk("zTXt", std::string("Comment\0\0broken", 16));
    Bytes.insert(Bytes.end(), Late.begin(), Late.end());
    Bytes.insert(Bytes.end(), Plain.begin() + BeforeEnd, Plain.end());
    TBitmap24 Want, Got;
    LoadPngFromMemory(Want, Plain.data(), Plain.size());
    ASSERT_NO_THROW(LoadPngFromMemory(Got, Bytes.data(), Bytes.size()));
    EXPECT_TRUE(test::SamePicture(Got, Want));
    // The same through a file.
    test::TTempDir Dir;
    test::WriteFileBytes(Dir.File("a.png"), Bytes);
    TBitmap24 FromFile;
    ASSERT_NO_THROW(LoadLayer(FromFile, Dir.File("a.png")));
    EXPECT_TRUE(test::SamePicture(FromFile, Want));
}

// A damaged critical chunk still refuses the file.
TEST(PngReader, DamagedCriticalChunkRefused) {
    std::vector<uint8_t> Bytes = test::ReadFileBytes(test::DataPath("png/basn2c08.png"));
    const std::string Data(Bytes.begin(), Bytes.end());
    const size_t Idat = Data.find("IDAT");
    ASSERT_NE(Idat, std::string::npos);
    Bytes[Idat + 4 + 5] ^= 0x40;  // a bit of the image data, CRC left as it was
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadPngFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL();
    } catch (const EPictureFile& E) {
        // libspng inflates before it compares the chunk's CRC: the stream's
        // damage is what it reports.
        EXPECT_STREQ(E.what(), "Die Bilddaten der PNG-Datei sind beschädigt (libspng-Fehler 63)");
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

// 4000 x 4000 pixels in a file of a few hundred bytes: more than zlib can
// pack into it, refused before the picture is allocated.
TEST(PngReader, ClaimBeyondTheFileRefused) {
    const std::vector<uint8_t> Bytes = WithSize(4000, 4000);
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadPngFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Png);
        EXPECT_STREQ(E.what(), "Die PNG-Datei ist abgeschnitten: sie ist zu kurz für die "
                               "Bildgröße, die sie angibt (libspng-Fehler -1)");
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

struct TCutCase {
    const char* Label;
    size_t Keep;  // bytes of basn2c08.png kept
    std::string Message;
};

void PrintTo(const TCutCase& C, std::ostream* Out) { *Out << C.Label; }

class PngTruncated : public ::testing::TestWithParam<TCutCase> {};

TEST_P(PngTruncated, RefusedAndLayerKept) {
    std::vector<uint8_t> Bytes = test::ReadFileBytes(test::DataPath("png/basn2c08.png"));
    ASSERT_LT(GetParam().Keep, Bytes.size());
    Bytes.resize(GetParam().Keep);
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadPngFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL() << "read a file cut at " << GetParam().Keep;
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Png) << E.what();
        EXPECT_NE(E.Code(), 0) << E.what();
        EXPECT_EQ(std::string(E.what()), GetParam().Message);
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PngTruncated,
    ::testing::Values(
        TCutCase{"empty", 0, "Die PNG-Datei ist abgeschnitten (libspng-Fehler -1)"},
        TCutCase{"in_signature", 5, "Die PNG-Datei ist abgeschnitten (libspng-Fehler -1)"},
        TCutCase{"in_header", 20, "Die PNG-Datei ist abgeschnitten (libspng-Fehler -1)"},
        TCutCase{"in_pixel_data", 120, "Die PNG-Datei ist abgeschnitten (libspng-Fehler -1)"},
        TCutCase{"in_pixel_crc", 130, "Die PNG-Datei ist abgeschnitten (libspng-Fehler -1)"}),
    [](const ::testing::TestParamInfo<TCutCase>& Info) { return std::string(Info.param.Label); });

TEST(PngReader, CancelKeepsTheLayer) {
    // Interlaced and plain, so that both row orders reach the watcher.
    for (const char* Name : {"basn2c16.png", "basi2c16.png"}) {
        const std::vector<uint8_t> Bytes =
            test::ReadFileBytes(test::DataPath(std::string("png/") + Name));
        TBitmap24 Layer;
        test::MakePrevious(Layer);
        test::TWatcher Stop(1);
        try {
            LoadPngFromMemory(Layer, Bytes.data(), Bytes.size(), &Stop);
            FAIL() << Name;
        } catch (const EPictureFile& E) {
            EXPECT_EQ(E.Kind(), TPictureError::Cancelled) << Name;
        }
        EXPECT_TRUE(test::IsPrevious(Layer)) << Name;
        EXPECT_EQ(Stop.Fractions.size(), 1u) << Name;
    }
}

TEST(PngReader, ProgressRisesAndReadsOn) {
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(test::DataPath("png/basn2c16.png"));
    TBitmap24 Layer;
    test::TWatcher GoOn;
    LoadPngFromMemory(Layer, Bytes.data(), Bytes.size(), &GoOn);
    ASSERT_GE(GoOn.Fractions.size(), 2u);  // 32 rows, asked every 16
    EXPECT_TRUE(std::is_sorted(GoOn.Fractions.begin(), GoOn.Fractions.end()));
    EXPECT_GT(GoOn.Fractions.front(), 0.0);
    EXPECT_LE(GoOn.Fractions.back(), 1.0);
    EXPECT_EQ(
        test::ComparePicture(Layer, test::ReadPpm(test::DataPath("png/expected/basn2c16.ppm"))),
        "");
}

}  // namespace
}  // namespace trosk
