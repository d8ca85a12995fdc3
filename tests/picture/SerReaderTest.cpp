// SER videos: the first frame through LoadLayer, any frame and its time
// through TSerVideo, and the files that must be refused. The fixtures and
// the rules their pixels follow come from tests/data/ser/make_fixtures.py.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "PictureTestSupport.h"
#include "picture/PictureFormats.h"
#include "picture/SerReader.h"

namespace trosk {
namespace {

using test::DataPath;
using test::PixelAt;

std::string Ser(const std::string& Name) { return DataPath("ser/" + Name); }

constexpr double FixtureStart = 1698845288.5;  // 2023-11-01 13:28:08.5 UTC

uint32_t Grey(uint32_t V) { return V << 16 | V << 8 | V; }
uint32_t Rgb(uint32_t R, uint32_t G, uint32_t B) { return R << 16 | G << 8 | B; }

// Mono fixtures: v = 40 x + 10 y + f, in 8 bits after the reader's mapping.
struct TMonoCase {
    const char* File;
    int (*Expected)(int V);
};

class SerMono : public testing::TestWithParam<TMonoCase> {};

TEST_P(SerMono, FirstFrameHasTheFixturesValues) {
    TBitmap24 Picture;
    LoadLayer(Picture, Ser(GetParam().File));
    ASSERT_EQ(Picture.Width(), 5);
    ASSERT_EQ(Picture.Height(), 4);
    for (int Y = 0; Y < 4; ++Y)
        for (int X = 0; X < 5; ++X)
            EXPECT_EQ(PixelAt(Picture, X, Y), Grey(uint32_t(GetParam().Expected(40 * X + 10 * Y))))
                << X << "," << Y;
}

int Same(int V) { return V; }
// 12 bits in the low bits: 0..4095 spread over 0..255.
int Twelve(int V) { return int(std::lround(V * 16 * 255.0 / 4095.0)); }

INSTANTIATE_TEST_SUITE_P(
    Files, SerMono,
    testing::Values(TMonoCase{"mono8.ser", Same}, TMonoCase{"mono8_no_trailer.ser", Same},
                    TMonoCase{"mono16_little.ser", Same}, TMonoCase{"mono16_big.ser", Same},
                    TMonoCase{"mono12_low.ser", Twelve}, TMonoCase{"mono12_high.ser", Same},
                    TMonoCase{"cut_in_second_frame.ser", Same},
                    TMonoCase{"cut_in_trailer.ser", Same}),
    [](const testing::TestParamInfo<TMonoCase>& I) {
        std::string N = I.param.File;
        return N.substr(0, N.find('.'));
    });

TEST(SerColour, BayerCellsGiveTheirColourToTheirFourPixels) {
    TBitmap24 Picture;
    LoadLayer(Picture, Ser("bayer_rggb8.ser"));
    ASSERT_EQ(Picture.Width(), 4);
    // Cells numbered row by row: B = 20 + cell; G = (100 + 50) / 2 rounded.
    EXPECT_EQ(PixelAt(Picture, 0, 0), Rgb(200, 75, 20));
    EXPECT_EQ(PixelAt(Picture, 1, 1), Rgb(200, 75, 20));
    EXPECT_EQ(PixelAt(Picture, 3, 0), Rgb(200, 75, 21));
    EXPECT_EQ(PixelAt(Picture, 2, 3), Rgb(200, 75, 23));

    LoadLayer(Picture, Ser("bayer_bggr16.ser"));
    EXPECT_EQ(PixelAt(Picture, 0, 0), Rgb(200, 75, 20));
    EXPECT_EQ(PixelAt(Picture, 3, 3), Rgb(200, 75, 23));

    // 5 × 3: the odd last column and row borrow the cell before them.
    LoadLayer(Picture, Ser("bayer_gbrg8_odd.ser"));
    ASSERT_EQ(Picture.Width(), 5);
    ASSERT_EQ(Picture.Height(), 3);
    EXPECT_EQ(PixelAt(Picture, 0, 0), Rgb(200, 75, 20));
    EXPECT_EQ(PixelAt(Picture, 4, 0), Rgb(200, 75, 21));
    EXPECT_EQ(PixelAt(Picture, 1, 2), Rgb(200, 75, 20));
    EXPECT_EQ(PixelAt(Picture, 4, 2), Rgb(200, 75, 21));
}

TEST(SerColour, RgbAndBgrInBothDepthsAndByteOrders) {
    for (const char* File : {"rgb8.ser", "bgr16_big.ser"}) {
        TBitmap24 Picture;
        LoadLayer(Picture, Ser(File));
        ASSERT_EQ(Picture.Width(), 4) << File;
        ASSERT_EQ(Picture.Height(), 3) << File;
        for (int Y = 0; Y < 3; ++Y)
            for (int X = 0; X < 4; ++X)
                EXPECT_EQ(PixelAt(Picture, X, Y), Rgb(50 * X, 60 * Y, 7)) << File << " " << X << "," << Y;
    }
}

TEST(SerVideo, StepsThroughFramesAndTheirTimes) {
    TSerVideo Video(Ser("mono8.ser"));
    EXPECT_EQ(Video.Frames(), 3);
    EXPECT_TRUE(Video.Header().HasTrailer);
    EXPECT_EQ(Video.Header().Telescope, "C14 f/10");
    TBitmap24 Frame;
    Video.ReadFrame(Frame, 2);
    EXPECT_EQ(PixelAt(Frame, 1, 1), Grey(40 + 10 + 2));
    ASSERT_TRUE(Video.FrameTimeUtc(2).has_value());
    EXPECT_NEAR(*Video.FrameTimeUtc(2), FixtureStart + 0.2, 1e-6);
    ASSERT_TRUE(SerStartTimeUtc(Video.Header()).has_value());
    EXPECT_NEAR(*SerStartTimeUtc(Video.Header()), FixtureStart, 1e-6);
    TBitmap24 Kept;
    test::MakePrevious(Kept);
    EXPECT_THROW(Video.ReadFrame(Kept, 3), EPictureFile);
    EXPECT_TRUE(test::IsPrevious(Kept));
}

TEST(SerVideo, ACutCaptureKeepsItsWholeFramesButNoStamps) {
    TSerVideo Cut(Ser("cut_in_second_frame.ser"));
    EXPECT_EQ(Cut.Header().FramesClaimed, 3);
    EXPECT_EQ(Cut.Frames(), 1);
    EXPECT_FALSE(Cut.Header().HasTrailer);
    EXPECT_FALSE(Cut.FrameTimeUtc(0).has_value());

    TSerVideo ShortTrailer(Ser("cut_in_trailer.ser"));
    EXPECT_EQ(ShortTrailer.Frames(), 3);
    EXPECT_FALSE(ShortTrailer.Header().HasTrailer);
}

TEST(SerVideo, CaptureTimeComesFromTrailerThenHeader) {
    TCaptureSource Source = TCaptureSource::None;
    std::optional<double> T = CaptureTimeUtc(Ser("mono8.ser"), Source);
    ASSERT_TRUE(T.has_value());
    EXPECT_NEAR(*T, FixtureStart, 1e-6);
    EXPECT_EQ(Source, TCaptureSource::SerTrailer);

    T = CaptureTimeUtc(Ser("mono8_no_trailer.ser"), Source);
    ASSERT_TRUE(T.has_value());
    EXPECT_NEAR(*T, FixtureStart, 1e-6);
    EXPECT_EQ(Source, TCaptureSource::SerHeader);
}

TEST(SerVideo, TicksOutsideAnyPlausibleDateAreNoTime) {
    EXPECT_FALSE(SerTicksToUnix(0).has_value());
    EXPECT_FALSE(SerTicksToUnix(1).has_value());
    EXPECT_FALSE(SerTicksToUnix(INT64_MAX).has_value());
    EXPECT_FALSE(SerTicksToUnix(INT64_MIN).has_value());
    ASSERT_TRUE(SerTicksToUnix(621355968000000000).has_value());
    EXPECT_EQ(*SerTicksToUnix(621355968000000000), 0.0);
}

struct TRefusal {
    const char* File;
    TPictureError Kind;
    const char* Text;  // part of the German message
};

class SerRefused : public testing::TestWithParam<TRefusal> {};

TEST_P(SerRefused, LeavesTheLayerAndSaysWhy) {
    TBitmap24 Layer;
    test::MakePrevious(Layer);
    try {
        LoadLayer(Layer, Ser(GetParam().File));
        FAIL() << "loaded";
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), GetParam().Kind) << E.what();
        EXPECT_NE(std::string(E.what()).find(GetParam().Text), std::string::npos) << E.what();
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SerRefused,
    testing::Values(
        TRefusal{"cut_in_header.ser", TPictureError::Ser, "Kopf ist unvollständig"},
        TRefusal{"cut_in_first_frame.ser", TPictureError::Ser, "erste Bild ist unvollständig"},
        TRefusal{"refuse_cyym.ser", TPictureError::Unsupported, "Cyan"},
        TRefusal{"refuse_depth0.ser", TPictureError::Ser, "Bittiefe 0"},
        TRefusal{"refuse_no_frames.ser", TPictureError::Ser, "keine Bilder"},
        TRefusal{"refuse_wrong_id.ser", TPictureError::Ser, "LUCAM-RECORDER"},
        TRefusal{"refuse_huge.ser", TPictureError::TooLarge, "zu groß"}),
    [](const testing::TestParamInfo<TRefusal>& I) {
        std::string N = I.param.File;
        return N.substr(0, N.find('.'));
    });

TEST(SerLoad, ReportsProgressAndStopsWhenCancelled) {
    TBitmap24 Layer;
    test::TWatcher Watch;
    LoadLayer(Layer, Ser("rgb8.ser"), &Watch);
    ASSERT_FALSE(Watch.Fractions.empty());
    EXPECT_EQ(Watch.Fractions.back(), 1.0);

    test::MakePrevious(Layer);
    test::TWatcher Stop(1);
    try {
        LoadLayer(Layer, Ser("rgb8.ser"), &Stop);
        FAIL() << "not cancelled";
    } catch (const EPictureFile& E) {
        EXPECT_EQ(E.Kind(), TPictureError::Cancelled);
    }
    EXPECT_TRUE(test::IsPrevious(Layer));
}

TEST(SerLoad, MemoryEntryPointAgreesWithTheFile) {
    const std::vector<uint8_t> Bytes = test::ReadFileBytes(Ser("bgr16_big.ser"));
    TBitmap24 FromMemory, FromFile;
    LoadSerFromMemory(FromMemory, Bytes.data(), Bytes.size());
    LoadLayer(FromFile, Ser("bgr16_big.ser"));
    EXPECT_TRUE(test::SamePicture(FromMemory, FromFile));
}

// The table decides by extension for loading and by content for the time.
TEST(FormatTable, EveryRowIsFoundByItsExtensionsAndItsFirstBytes) {
    for (const TPictureFormat& Format : PictureFormats()) {
        for (const std::string& Extension : Format.Extensions) {
            EXPECT_EQ(PictureFormatOf("a/b" + Extension).Kind, Format.Kind) << Extension;
            std::string Upper = Extension;
            for (char& C : Upper) C = char(std::toupper(static_cast<unsigned char>(C)));
            EXPECT_EQ(PictureFormatOf("B" + Upper).Kind, Format.Kind) << Upper;
        }
        ASSERT_NE(Format.Read, nullptr) << Format.Name;
    }
    EXPECT_EQ(PictureFormatOf("video.SER").Kind, TPictureKind::Ser);
    EXPECT_EQ(PictureFormatOf("kein-format.xyz").Kind, TPictureKind::Jpeg);
    const std::vector<uint8_t> Head = test::ReadFileBytes(Ser("mono8.ser"));
    const TPictureFormat* ByContent = PictureFormatOfContent(Head.data(), HeadBytes);
    ASSERT_NE(ByContent, nullptr);
    EXPECT_EQ(ByContent->Kind, TPictureKind::Ser);
    EXPECT_EQ(PictureFormatOfContent(Head.data(), 3), nullptr);
}

}  // namespace
}  // namespace trosk
