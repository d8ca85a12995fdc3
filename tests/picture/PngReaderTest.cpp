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

TEST_P(PngSuiteCorrupted, RefusedWithTheLibraryCode) {
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadLayer(Layer, test::DataPath("png/" + GetParam() + ".png"));
        FAIL() << "read " << GetParam();
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Png) << E.what();
        EXPECT_NE(E.Code(), 0);
        EXPECT_EQ(E.what(), "PNG-Fehler #" + std::to_string(E.Code()));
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

struct TCutCase {
    const char* Label;
    size_t Keep;  // bytes of basn2c08.png kept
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
        EXPECT_EQ(E.what(), "PNG-Fehler #" + std::to_string(E.Code()));
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PngTruncated,
    ::testing::Values(TCutCase{"empty", 0}, TCutCase{"in_signature", 5}, TCutCase{"in_header", 20},
                      TCutCase{"in_pixel_data", 120}, TCutCase{"in_pixel_crc", 130}),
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
