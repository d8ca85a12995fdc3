// The JPEG corpus (tests/data/jpeg) and the JPEG failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>

#include "PictureTestSupport.h"
#include "picture/PictureFile.h"
#include "picture/PicturePreview.h"
#include "picture/PictureReaders.h"

namespace trosk {
namespace {

class JpegCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(JpegCorpus, ByteExactAgainstDjpeg) {
    const std::string Base = test::DataPath("jpeg/" + GetParam());
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, Base + ".jpg"));
    EXPECT_EQ(test::ComparePicture(Layer, test::ReadPpm(Base + ".expected.ppm")), "");
}

TEST_P(JpegCorpus, MemoryReaderMatchesFile) {
    const std::string Path = test::DataPath("jpeg/" + GetParam() + ".jpg");
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Path);
    TBitmap24 FromFile, FromMemory;
    LoadLayer(FromFile, Path);
    LoadJpegFromMemory(FromMemory, Bytes.data(), Bytes.size());
    EXPECT_TRUE(test::SamePicture(FromFile, FromMemory));
}

INSTANTIATE_TEST_SUITE_P(Files, JpegCorpus,
                         ::testing::Values("baseline_444", "baseline_420", "baseline_422",
                                           "grayscale", "progressive_420", "restart_5mcu",
                                           "arithmetic_420", "optimized_huffman", "truncated_420",
                                           "truncated_progressive"),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });

TEST(JpegReader, GrayscaleGivesThreeEqualBytes) {
    TBitmap24 Layer;
    LoadLayer(Layer, test::DataPath("jpeg/grayscale.jpg"));
    for (int32_t Y = 0; Y < Layer.Height(); ++Y)
        for (int32_t X = 0; X < Layer.Width(); ++X) {
            const uint8_t* P = Layer.ScanLine(Y) + X * 3;
            ASSERT_TRUE(P[0] == P[1] && P[1] == P[2]) << X << ", " << Y;
        }
}

// ImageMagick's CMYK file (Adobe marker, YCCK-coded, inverted CMYK) against
// the 4:4:4 decoding of the same source picture. A CMYK round trip loses a
// little; reading the inks the wrong way round would be off by about half
// the range.
TEST(JpegReader, CmykCloseToSourcePicture) {
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadLayer(Layer, test::DataPath("jpeg/cmyk.jpg")));
    ASSERT_EQ(Layer.Width(), 211);
    ASSERT_EQ(Layer.Height(), 131);
    const test::TDifference D =
        Difference(Layer, test::ReadPpm(test::DataPath("jpeg/baseline_444.expected.ppm")));
    EXPECT_LT(D.Mean, 3.0);
    EXPECT_LE(D.Largest, 96);
}

struct TJpegFault {
    const char* Name;
    const char* Message;
    int32_t Code;
};

void PrintTo(const TJpegFault& C, std::ostream* Out) { *Out << C.Name; }

class JpegFault : public ::testing::TestWithParam<TJpegFault> {};

TEST_P(JpegFault, RefusedWithLibraryCode) {
    TBitmap24 Layer;
    try {
        LoadLayer(Layer, test::DataPath(std::string("jpeg/") + GetParam().Name));
        FAIL() << "read";
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Jpeg);
        EXPECT_STREQ(E.what(), GetParam().Message);
        EXPECT_EQ(E.Code(), GetParam().Code);
    }
    EXPECT_TRUE(Layer.Empty());
}

// The numbers are libjpeg-turbo's (jpeg62 ABI), as the corpus notes give them.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegFault,
    ::testing::Values(TJpegFault{"empty.jpg", "JPEG-Fehler #42", JERR_INPUT_EMPTY},
                      TJpegFault{"x.jpg", "JPEG-Fehler #53", JERR_NO_SOI},
                      TJpegFault{"png_renamed.jpg", "JPEG-Fehler #53", JERR_NO_SOI}),
    [](const ::testing::TestParamInfo<TJpegFault>& Info) {
        std::string Name = Info.param.Name;
        std::replace(Name.begin(), Name.end(), '.', '_');
        return Name;
    });

// Offset of the first marker FF <Code> at or after From.
size_t FindMarker(const std::vector<uint8_t>& Bytes, uint8_t Code, size_t From = 2) {
    for (size_t I = From; I + 1 < Bytes.size(); ++I)
        if (Bytes[I] == 0xFF && Bytes[I + 1] == Code) return I;
    return std::string::npos;
}

// A valid header, then a scan whose progression parameters libjpeg refuses:
// the fatal error comes after the picture was allocated and partly decoded.
TEST(JpegReader, FatalErrorAfterHeaderLeavesPictureUntouched) {
    std::vector<uint8_t> Bytes = test::ReadFileBytes(test::DataPath("jpeg/progressive_420.jpg"));
    const size_t FirstScan = FindMarker(Bytes, 0xDA);
    const size_t SecondScan = FindMarker(Bytes, 0xDA, FirstScan + 2);
    ASSERT_NE(SecondScan, std::string::npos);
    // SOS: FF DA, length (2), Ns (1), Ns x (id, tables), Ss, Se, Ah/Al.
    const size_t Ns = Bytes[SecondScan + 4];
    const size_t Ss = SecondScan + 5 + 2 * Ns;
    Bytes[Ss] = 40;  // Ss > Se: no such spectral band
    TBitmap24 Layer;
    Layer.SetSize(2, 2);
    Layer.ScanLine(1)[5] = 99;
    try {
        LoadJpegFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL() << "read";
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Jpeg);
        EXPECT_EQ(E.Code(), JERR_BAD_PROGRESSION);
        EXPECT_EQ(std::string(E.what()), "JPEG-Fehler #" + std::to_string(JERR_BAD_PROGRESSION));
    }
    EXPECT_EQ(Layer.Width(), 2);
    EXPECT_EQ(Layer.Height(), 2);
    EXPECT_EQ(Layer.ScanLine(1)[5], 99);
}

// Frame header (SOF0) with other dimensions: refused right after the header,
// before anything is decoded or allocated.
std::vector<uint8_t> WithSize(uint16_t Width, uint16_t Height) {
    std::vector<uint8_t> Bytes = test::ReadFileBytes(test::DataPath("jpeg/baseline_420.jpg"));
    const size_t Sof = FindMarker(Bytes, 0xC0);
    // FF C0, length (2), precision (1), height (2), width (2)
    Bytes.at(Sof + 5) = static_cast<uint8_t>(Height >> 8);
    Bytes.at(Sof + 6) = static_cast<uint8_t>(Height);
    Bytes.at(Sof + 7) = static_cast<uint8_t>(Width >> 8);
    Bytes.at(Sof + 8) = static_cast<uint8_t>(Width);
    return Bytes;
}

TEST(JpegReader, TooManyPixelsRefusedAfterHeader) {
    const std::vector<uint8_t> Bytes = WithSize(65000, 65000);
    TBitmap24 Layer;
    try {
        LoadJpegFromMemory(Layer, Bytes.data(), Bytes.size());
        FAIL() << "read";
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::TooLarge);
        EXPECT_STREQ(E.what(),
                     "Das Bild ist zu groß: 65000 × 65000 Pixel, höchstens 1073741824 Pixel sind "
                     "möglich");
    }
    EXPECT_TRUE(Layer.Empty());
}

TEST(JpegReader, LargerHeaderWithShortDataIsReadAsWarning) {
    // 500 x 300 from a file that holds 211 x 131: the rest is decoded from
    // the missing data as the library does for a truncated file.
    const std::vector<uint8_t> Bytes = WithSize(500, 300);
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadJpegFromMemory(Layer, Bytes.data(), Bytes.size()));
    EXPECT_EQ(Layer.Width(), 500);
    EXPECT_EQ(Layer.Height(), 300);
}

// A progressive file that repeats its last scan over and over: each repeat is
// only a warning for libjpeg, but each costs a pass over the picture. There
// is no limit on the count: the watcher of the load bounds its time.
std::vector<uint8_t> ManyScans(int Repeats) {
    const std::vector<uint8_t> Source =
        test::ReadFileBytes(test::DataPath("jpeg/progressive_420.jpg"));
    size_t LastScan = std::string::npos;
    for (size_t At = FindMarker(Source, 0xDA); At != std::string::npos;
         At = FindMarker(Source, 0xDA, At + 2))
        LastScan = At;
    const size_t End = FindMarker(Source, 0xD9, LastScan);
    if (End == std::string::npos) return {};
    std::vector<uint8_t> Bytes(Source.begin(), Source.begin() + static_cast<long>(End));
    for (int I = 0; I < Repeats; ++I)
        Bytes.insert(Bytes.end(), Source.begin() + static_cast<long>(LastScan),
                     Source.begin() + static_cast<long>(End));
    Bytes.insert(Bytes.end(), {0xFF, 0xD9});
    return Bytes;
}

TEST(JpegReader, ManyScansAreRead) {
    const std::vector<uint8_t> Bytes = ManyScans(600);
    ASSERT_FALSE(Bytes.empty());
    TBitmap24 Layer;
    ASSERT_NO_THROW(LoadJpegFromMemory(Layer, Bytes.data(), Bytes.size()));
    EXPECT_EQ(Layer.Width(), 211);
    EXPECT_EQ(Layer.Height(), 131);
}

struct TJpegProgressCase {
    const char* Label;
    std::function<std::vector<uint8_t>()> Make;
};

void PrintTo(const TJpegProgressCase& C, std::ostream* Out) { *Out << C.Label; }

class JpegProgress : public ::testing::TestWithParam<TJpegProgressCase> {};

TEST_P(JpegProgress, ReportsFractionsAndGivesTheSamePicture) {
    const std::vector<uint8_t> Bytes = GetParam().Make();
    TBitmap24 Plain, Watched;
    LoadJpegFromMemory(Plain, Bytes.data(), Bytes.size());
    test::TWatcher Watcher;
    LoadJpegFromMemory(Watched, Bytes.data(), Bytes.size(), &Watcher);
    EXPECT_TRUE(test::SamePicture(Plain, Watched));
    ASSERT_GE(Watcher.Fractions.size(), 10u);
    for (double F : Watcher.Fractions) {
        EXPECT_GE(F, 0.0);
        EXPECT_LE(F, 1.0);
    }
    EXPECT_GT(Watcher.Fractions.back(), 0.5);
}

TEST_P(JpegProgress, CancelStopsAndKeepsThePicture) {
    const std::vector<uint8_t> Bytes = GetParam().Make();
    TBitmap24 Layer;
    Layer.SetSize(3, 1);
    Layer.ScanLine(0)[4] = 77;
    test::TWatcher Watcher(5);
    try {
        LoadJpegFromMemory(Layer, Bytes.data(), Bytes.size(), &Watcher);
        FAIL() << "not cancelled";
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Cancelled);
        EXPECT_STREQ(E.what(), "Laden abgebrochen");
    }
    EXPECT_EQ(Watcher.Fractions.size(), 5u);  // not asked again after the no
    EXPECT_EQ(Layer.Width(), 3);
    EXPECT_EQ(Layer.ScanLine(0)[4], 77);
}

INSTANTIATE_TEST_SUITE_P(
    Files, JpegProgress,
    ::testing::Values(
        TJpegProgressCase{
            "baseline",
            [] { return test::ReadFileBytes(test::DataPath("jpeg/baseline_420.jpg")); }},
        TJpegProgressCase{
            "progressive",
            [] { return test::ReadFileBytes(test::DataPath("jpeg/progressive_420.jpg")); }},
        TJpegProgressCase{"many_scans", [] { return ManyScans(600); }},
        TJpegProgressCase{"cmyk",
                          [] { return test::ReadFileBytes(test::DataPath("jpeg/cmyk.jpg")); }}),
    [](const ::testing::TestParamInfo<TJpegProgressCase>& Info) { return Info.param.Label; });

// A header of a few bytes that claims 8192 x 8192 pixels: a long decode of
// data that is not there. The watcher stops it early.
TEST(JpegReader, CancelStopsAHugePicture) {
    const std::vector<uint8_t> Bytes = WithSize(8192, 8192);
    TBitmap24 Layer;
    test::TWatcher Watcher(20);
    EXPECT_THROW(LoadJpegFromMemory(Layer, Bytes.data(), Bytes.size(), &Watcher), EPictureFile);
    EXPECT_EQ(Watcher.Fractions.size(), 20u);
    EXPECT_LT(Watcher.Fractions.back(), 0.05);
    EXPECT_TRUE(Layer.Empty());
}

// ---------------------------------------------------------------------------
// Preview: scaled down while decoding, to the smallest scale that fills the room

struct TPreviewCase {
    const char* Label;
    int32_t RoomWidth, RoomHeight;
    int32_t Width, Height;  // of the preview of the 211 x 131 baseline file
};

void PrintTo(const TPreviewCase& C, std::ostream* Out) { *Out << C.Label; }

class JpegPreview : public ::testing::TestWithParam<TPreviewCase> {};

TEST_P(JpegPreview, SmallestScaleThatFillsTheRoom) {
    const TPreviewCase& C = GetParam();
    TBitmap24 Preview;
    TPictureSize Full;
    LoadPreview(Preview, Full, test::DataPath("jpeg/baseline_420.jpg"), C.RoomWidth, C.RoomHeight);
    EXPECT_EQ(Full.Width, 211);
    EXPECT_EQ(Full.Height, 131);
    EXPECT_EQ(Preview.Width(), C.Width);
    EXPECT_EQ(Preview.Height(), C.Height);
    // Close to the mean of its block of the full picture (scaled decoding is
    // not exact, but a wrong row or column would be far off).
    TBitmap24 Whole;
    LoadLayer(Whole, test::DataPath("jpeg/baseline_420.jpg"));
    const int32_t Scale = (211 + C.Width - 1) / C.Width;
    double Sum = 0;
    for (int32_t Y = 0; Y < Preview.Height(); ++Y)
        for (int32_t X = 0; X < Preview.Width(); ++X)
            for (int32_t I = 0; I < 3; ++I) {
                int32_t Block = 0, Count = 0;
                for (int32_t V = Y * Scale; V < std::min((Y + 1) * Scale, 131); ++V)
                    for (int32_t U = X * Scale; U < std::min((X + 1) * Scale, 211); ++U, ++Count)
                        Block += Whole.ScanLine(V)[U * 3 + I];
                Sum += std::abs(Block / double(Count) - Preview.ScanLine(Y)[X * 3 + I]);
            }
    EXPECT_LT(Sum / (Preview.Width() * Preview.Height() * 3), 12.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, JpegPreview,
    ::testing::Values(TPreviewCase{"eighth", 20, 10, 27, 17},
                      TPreviewCase{"quarter", 50, 30, 53, 33},
                      TPreviewCase{"half_for_the_height", 20, 60, 106, 66},
                      TPreviewCase{"full_when_room_is_larger", 300, 300, 211, 131}),
    [](const ::testing::TestParamInfo<TPreviewCase>& Info) { return Info.param.Label; });

// A header of a few bytes that claims 32767 x 32767: the preview decodes at
// an eighth, 4096 x 4096, not the 3 GB picture, and its watcher can stop it.
TEST(JpegPreview, HugePictureDecodedAtAnEighth) {
    test::TTempDir Dir;
    const std::string Path = Dir.File("riesig.jpg");
    test::WriteFileBytes(Path, WithSize(32767, 32767));
    TBitmap24 Preview;
    TPictureSize Full;
    test::TWatcher Watcher(3);
    try {
        LoadPreview(Preview, Full, Path, 180, 180, &Watcher);
        FAIL() << "not cancelled";
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Cancelled);
    }
    EXPECT_EQ(Full.Width, 32767);
    EXPECT_EQ(Full.Height, 32767);
    EXPECT_TRUE(Preview.Empty());
    // At 1/8 the picture is 4096 rows high: a call per row group, so the
    // third call comes after only a few rows.
    EXPECT_LT(Watcher.Fractions.back(), 0.01);
}

TEST(JpegPreview, HugePictureAtAnEighthComplete) {
    test::TTempDir Dir;
    const std::string Path = Dir.File("gross.jpg");
    test::WriteFileBytes(Path, WithSize(16000, 12000));
    TBitmap24 Preview;
    TPictureSize Full;
    ASSERT_NO_THROW(LoadPreview(Preview, Full, Path, 180, 180));
    EXPECT_EQ(Preview.Width(), 2000);
    EXPECT_EQ(Preview.Height(), 1500);
}

TEST(JpegReader, EmptyMemoryIsInputEmpty) {
    TBitmap24 Layer;
    try {
        LoadJpegFromMemory(Layer, nullptr, 0);
        FAIL() << "read";
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Code(), JERR_INPUT_EMPTY);
    }
}

}  // namespace
}  // namespace trosk
