// Deep samples onto 8 bits: TIFF and FITS pictures whose values sit on and
// beside every rounding step of their linear map (the ties of x.5, one and
// two floats either side), with NaN, infinities, denormals, the float
// extremes and blank values, loaded whole and compared with the pictures the
// readers gave when every sample went through the plain double-precision map
// one at a time (their checksums are recorded below). The pictures are made
// here, byte by byte, so that each case is in plain view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "PictureTestSupport.h"
#include "picture/DeepSamples.h"
#include "picture/PictureFile.h"
#include "picture/PictureReaders.h"

namespace trosk {
namespace {

constexpr float Inf = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float MaxFloat = std::numeric_limits<float>::max();
constexpr float Denormal = std::numeric_limits<float>::denorm_min();

// FNV-1a over size and every byte of the picture.
uint64_t Checksum(const TBitmap24& Picture) {
    uint64_t Hash = 14695981039346656037ull;
    auto Add = [&Hash](uint8_t Byte) {
        Hash ^= Byte;
        Hash *= 1099511628211ull;
    };
    for (int Shift = 0; Shift < 32; Shift += 8) {
        Add(uint8_t(uint32_t(Picture.Width()) >> Shift));
        Add(uint8_t(uint32_t(Picture.Height()) >> Shift));
    }
    for (int32_t Y = 0; Y < Picture.Height(); ++Y)
        for (size_t I = 0; I < Picture.RowBytes(); ++I) Add(Picture.ScanLine(Y)[I]);
    return Hash;
}

// Values on and beside the rounding steps of the map that shows Low black
// and High white: for each step k + 0.5 the float nearest to it and the two
// floats either side, then Extra.
std::vector<float> StepValues(double Low, double High, const std::vector<float>& Extra = {}) {
    std::vector<float> Values;
    const double Scale = 255.0 / (High - Low);
    for (int K = 0; K < 256; ++K) {
        for (const double Step : {K + 0.5, double(K)}) {
            const auto Middle = static_cast<float>(Low + Step / Scale);
            float Below = Middle, Above = Middle;
            Values.push_back(Middle);
            for (int I = 0; I < 2; ++I) {
                Below = std::nextafter(Below, -Inf);
                Above = std::nextafter(Above, Inf);
                Values.push_back(Below);
                Values.push_back(Above);
            }
        }
    }
    Values.insert(Values.end(), Extra.begin(), Extra.end());
    return Values;
}

// ---------------------------------------------------------------------------
// TIFF: little-endian, one uncompressed strip.

void Put16(std::vector<uint8_t>& Out, uint32_t V) {
    Out.push_back(uint8_t(V));
    Out.push_back(uint8_t(V >> 8));
}

void Put32(std::vector<uint8_t>& Out, uint32_t V) {
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

// Samples: Bits wide (16 unsigned or 32 float), Samples a pixel, the file's
// order; Photometric 1 (grey) or 2 (RGB).
std::vector<uint8_t> Tiff(uint32_t Width, uint32_t Height, uint16_t Samples, uint16_t Bits,
                          bool Float, const std::vector<uint8_t>& Data) {
    std::vector<uint8_t> Out = {'I', 'I', 42, 0};
    const uint32_t DataAt = 8;
    const uint32_t BitsAt = DataAt + uint32_t(Data.size());
    const uint32_t IfdAt = BitsAt + 2 * Samples;
    Put32(Out, IfdAt);
    Out.insert(Out.end(), Data.begin(), Data.end());
    for (uint16_t S = 0; S < Samples; ++S) Put16(Out, Bits);
    struct TEntry {
        uint16_t Tag, Type;
        uint32_t Count, Value;
    };
    const std::vector<TEntry> Entries = {
        {256, 4, 1, Width},
        {257, 4, 1, Height},
        {258, 3, Samples, Samples == 1 ? uint32_t(Bits) : BitsAt},
        {259, 3, 1, 1},
        {262, 3, 1, Samples >= 3 ? 2u : 1u},
        {273, 4, 1, DataAt},
        {277, 3, 1, Samples},
        {278, 4, 1, Height},
        {279, 4, 1, uint32_t(Data.size())},
        {284, 3, 1, 1},
        {339, 3, 1, Float ? 3u : 1u},
    };
    Put16(Out, uint32_t(Entries.size()));
    for (const TEntry& E : Entries) {
        Put16(Out, E.Tag);
        Put16(Out, E.Type);
        Put32(Out, E.Count);
        if (E.Type == 3 && E.Count == 1) {
            Put16(Out, E.Value);
            Put16(Out, 0);
        } else {
            Put32(Out, E.Value);
        }
    }
    Put32(Out, 0);
    return Out;
}

// Values fill Width x Height x Samples floats, repeated as needed.
std::vector<uint8_t> FloatTiff(uint32_t Width, uint32_t Height, uint16_t Samples,
                               const std::vector<float>& Values) {
    std::vector<uint8_t> Data;
    for (size_t I = 0; I < size_t(Width) * Height * Samples; ++I) {
        uint32_t Bits = 0;
        std::memcpy(&Bits, &Values[I % Values.size()], 4);
        Put32(Data, Bits);
    }
    return Tiff(Width, Height, Samples, 32, true, Data);
}

// Every 16-bit value once per channel, shifted between channels.
std::vector<uint8_t> SixteenTiff(uint16_t Samples) {
    std::vector<uint8_t> Data;
    for (uint32_t V = 0; V < 65536; ++V)
        for (uint16_t S = 0; S < Samples; ++S) Put16(Data, (V + 4099u * S) & 0xFFFF);
    return Tiff(256, 256, Samples, 16, false, Data);
}

// ---------------------------------------------------------------------------
// FITS: a primary array, cards padded to 80 characters, big-endian data.

std::string Card(const std::string& Key, const std::string& Value) {
    std::string C = Key;
    C.resize(8, ' ');
    C += "= " + std::string(20 - std::min<size_t>(20, Value.size()), ' ') + Value;
    C.resize(80, ' ');
    return C;
}

// Values as BITPIX (-32, -64, 8, 16 or 32), Planes of Width x Height, with
// Extra cards (BZERO, BSCALE, BLANK); repeated as needed.
std::vector<uint8_t> Fits(int BitPix, int64_t Width, int64_t Height, int Planes,
                          const std::vector<double>& Values,
                          const std::vector<std::pair<std::string, std::string>>& Extra = {}) {
    std::string Header = Card("SIMPLE", "T") + Card("BITPIX", std::to_string(BitPix)) +
                         Card("NAXIS", Planes > 1 ? "3" : "2") +
                         Card("NAXIS1", std::to_string(Width)) +
                         Card("NAXIS2", std::to_string(Height));
    if (Planes > 1) Header += Card("NAXIS3", std::to_string(Planes));
    for (const auto& [Key, Value] : Extra) Header += Card(Key, Value);
    Header += std::string("END").append(77, ' ');
    Header.resize((Header.size() + 2879) / 2880 * 2880, ' ');
    std::vector<uint8_t> Out(Header.begin(), Header.end());
    auto PutBig = [&Out](uint64_t Bits, int Bytes) {
        for (int I = Bytes - 1; I >= 0; --I) Out.push_back(uint8_t(Bits >> (8 * I)));
    };
    for (size_t I = 0; I < size_t(Width * Height * Planes); ++I) {
        const double V = Values[I % Values.size()];
        if (BitPix == -32) {
            const auto F = static_cast<float>(V);
            uint32_t Bits = 0;
            std::memcpy(&Bits, &F, 4);
            PutBig(Bits, 4);
        } else if (BitPix == -64) {
            uint64_t Bits = 0;
            std::memcpy(&Bits, &V, 8);
            PutBig(Bits, 8);
        } else {
            PutBig(uint64_t(int64_t(V)), BitPix / 8);
        }
    }
    Out.resize((Out.size() + 2879) / 2880 * 2880, 0);
    return Out;
}

// Values, without the finite ones outside 0..1.
std::vector<float> Within01(const std::vector<float>& Values) {
    std::vector<float> Kept;
    for (const float V : Values)
        if (!std::isfinite(V) || (V >= 0 && V <= 1)) Kept.push_back(V);
    return Kept;
}

std::vector<double> Widened(const std::vector<float>& Values) {
    return std::vector<double>(Values.begin(), Values.end());
}

// A thousand valid values whose 0.1 % and 99.9 % quantiles are the least
// and the second largest (Low, High), the steps between them, and Blanks.
std::vector<double> StretchedValues(float Low, float High, const std::vector<double>& Blanks) {
    std::vector<float> Steps = StepValues(Low, High);
    std::vector<double> Values;
    for (size_t I = 0; Values.size() < 998; I += 7) {
        const float V = Steps[I % Steps.size()];
        if (V > Low && V < High) Values.push_back(V);
    }
    Values.push_back(Low);
    Values.push_back(High);
    Values.push_back(double(High) * 4 + 100);  // the largest, clipped
    Values.insert(Values.end(), Blanks.begin(), Blanks.end());
    return Values;
}

// ---------------------------------------------------------------------------

struct TDeepCase {
    const char* Label;
    bool IsFits;
    std::vector<uint8_t> (*Make)();
    uint64_t Expected;
};

void PrintTo(const TDeepCase& C, std::ostream* Out) { *Out << C.Label; }

const std::vector<float> Specials = {
    NaN, Inf, -Inf, -0.0f, 0.0f, Denormal, -Denormal, 1.0f, std::nextafter(1.0f, 0.0f), 0.5f};

class DeepPicture : public ::testing::TestWithParam<TDeepCase> {};

TEST_P(DeepPicture, SameBytesAsThePlainMap) {
    const TDeepCase& C = GetParam();
    const std::vector<uint8_t> File = C.Make();
    TBitmap24 Layer;
    if (C.IsFits)
        ASSERT_NO_THROW(LoadFitsFromMemory(Layer, File.data(), File.size()));
    else
        ASSERT_NO_THROW(LoadTiffFromMemory(Layer, File.data(), File.size()));
    EXPECT_EQ(Checksum(Layer), C.Expected) << std::hex << "0x" << Checksum(Layer);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DeepPicture,
    ::testing::Values(
        // 0..1 data: one pass over the fixed map; infinities and NaN are no
        // data and do not widen it.
        TDeepCase{"tiff_float_grey_steps_0_1", false,
                  [] { return FloatTiff(67, 23, 1, Within01(StepValues(0, 1, Specials))); },
                  0xe4b696a2f1e52d90ull},
        TDeepCase{"tiff_float_rgb_steps_0_1", false,
                  [] { return FloatTiff(61, 17, 3, Within01(StepValues(0, 1, Specials))); },
                  0x20ec555c0c1a344bull},
        // Outside 0..1: the second pass over the data's own range.
        TDeepCase{"tiff_float_rgb_own_range", false,
                  [] {
                      return FloatTiff(59, 29, 3, StepValues(-3.75, 1234.5, {NaN, Inf, -Inf}));
                  },
                  0x23867987a57c7d85ull},
        TDeepCase{"tiff_float_grey_own_range_tiny", false,
                  [] {
                      return FloatTiff(41, 31, 1, StepValues(1e-7, 3e-7, {NaN, 1e-7f, 3e-7f}));
                  },
                  0x641ff59b5e2e488bull},
        // The alpha sample counts towards the range, as it always has.
        TDeepCase{"tiff_float_rgba_alpha_widens", false,
                  [] {
                      return FloatTiff(37, 19, 4, StepValues(-1, 2, {NaN, 1000.0f}));
                  },
                  0xe50edb6b221f5d7bull},
        TDeepCase{"tiff_float_extremes", false,
                  [] {
                      return FloatTiff(13, 7, 1,
                                       {-MaxFloat, MaxFloat, 0.0f, 1e30f, -1e-30f, Denormal, NaN,
                                        Inf, -Inf, 3.0f, -3.0f, 1e-38f, 65504.0f});
                  },
                  0x71f9b65f309a0097ull},
        // One finite value outside 0..1: everything at it or above white.
        TDeepCase{"tiff_float_constant_5", false,
                  [] {
                      return FloatTiff(9, 5, 1, {5.0f, NaN, 5.0f, -Inf, Inf});
                  },
                  0xee7183d51bf88f62ull},
        TDeepCase{"tiff_sixteen_grey_all", false, [] { return SixteenTiff(1); },
                  0x6ef1e9340935d96full},
        TDeepCase{"tiff_sixteen_rgb_all", false, [] { return SixteenTiff(3); },
                  0x62094dee15c027c3ull},
        TDeepCase{"tiff_sixteen_rgba_all", false, [] { return SixteenTiff(4); },
                  0x62094dee15c027c3ull},
        TDeepCase{"fits_float_mono_steps", true,
                  [] {
                      return Fits(-32, 37, 29, 1, StretchedValues(-2.5f, 7.25f, {NAN, INFINITY}));
                  },
                  0x891f235cca306d3aull},
        TDeepCase{
            "fits_float_rgb_steps", true,
            [] {
                return Fits(-32, 31, 23, 3, StretchedValues(100.0f, 40000.0f, {NAN, -INFINITY}));
            },
            0x196cb5a672b3746eull},
        TDeepCase{"fits_double_steps", true,
                  [] { return Fits(-64, 29, 19, 1, StretchedValues(-1e-3f, 1e-3f, {NAN})); },
                  0x8c00bb585b7d4268ull},
        TDeepCase{"fits_float_extremes", true,
                  [] { return Fits(-32, 11, 7, 1, Widened(Specials)); }, 0xb73cd147c2ebed33ull},
        // Nearly one value: the range of the whole sample.
        TDeepCase{"fits_float_nearly_constant", true,
                  [] {
                      std::vector<double> V(997, 12.5);
                      V.push_back(12.0);
                      V.push_back(13.25);
                      V.push_back(NAN);
                      return Fits(-32, 50, 20, 1, V);
                  },
                  0xffa7dd67357acc97ull},
        // Wider than the sample's columns and taller than its rows.
        TDeepCase{"fits_float_sampled_columns", true,
                  [] { return Fits(-32, 4200, 9, 1, StretchedValues(0.25f, 900.0f, {NAN})); },
                  0x8182a153d9412dc6ull},
        TDeepCase{"fits_float_sampled_rows", true,
                  [] { return Fits(-32, 7, 1100, 1, StretchedValues(-50.0f, 50.0f, {NAN})); },
                  0xfb4d01797fd5a9c0ull},
        TDeepCase{"fits_int16_bzero", true,
                  [] {
                      std::vector<double> V;
                      for (int I = -32768; I < 32768; I += 3) V.push_back(I);
                      return Fits(16, 181, 181, 1, V, {{"BZERO", "32768"}});
                  },
                  0xd9566cc170389cd6ull},
        TDeepCase{"fits_int16_scaled_blank", true,
                  [] {
                      std::vector<double> V;
                      for (int I = -2000; I < 2000; I += 1) V.push_back(I);
                      V.push_back(-999);
                      return Fits(16, 97, 61, 1, V,
                                  {{"BZERO", "-3.0"}, {"BSCALE", "0.5"}, {"BLANK", "-999"}});
                  },
                  0x5982acf26f1b425eull},
        TDeepCase{"fits_int16_rgb", true,
                  [] {
                      std::vector<double> V;
                      for (int I = 0; I < 3000; ++I) V.push_back((I * 37) % 5000 - 100);
                      return Fits(16, 43, 21, 3, V);
                  },
                  0xc32af3e5312f95cbull},
        TDeepCase{"fits_uint8", true,
                  [] {
                      std::vector<double> V;
                      for (int I = 0; I < 256; ++I) V.push_back(I);
                      return Fits(8, 33, 17, 1, V, {{"BSCALE", "2.0"}});
                  },
                  0xa50606acd7b2a8b5ull},
        TDeepCase{"fits_int32_scaled", true,
                  [] {
                      std::vector<double> V;
                      for (int I = 0; I < 1000; ++I) V.push_back(I * 4099 - 2000000);
                      return Fits(32, 47, 13, 1, V, {{"BSCALE", "0.001"}, {"BZERO", "7"}});
                  },
                  0x7c5db597d8ab19cbull}),
    [](const ::testing::TestParamInfo<TDeepCase>& Info) { return std::string(Info.param.Label); });

// ---------------------------------------------------------------------------
// The row loops against the plain per-sample forms.

TEST(DeepSamples, SixteenBitArithmeticMatchesTheRuleForEveryValue) {
    std::vector<uint16_t> All(65536);
    for (uint32_t V = 0; V < 65536; ++V) All[V] = uint16_t(V);
    std::vector<uint8_t> Row(All.size());
    SixteenToEightRow(All.data(), All.size(), Row.data());
    // grey pixels, and R, G, B pixels whose red runs through every value
    std::vector<uint8_t> Grey(3 * All.size()), Rgb(3 * All.size());
    SixteenToBgr(All.data(), All.size(), true, Grey.data());
    std::vector<uint16_t> Triples(3 * All.size());
    for (uint32_t V = 0; V < 65536; ++V) Triples[3 * V] = uint16_t(V);
    SixteenToBgr(Triples.data(), All.size(), false, Rgb.data());
    for (uint32_t V = 0; V < 65536; ++V) {
        ASSERT_EQ(SixteenToEightArithmetic(V), SixteenToEight(V)) << V;
        ASSERT_EQ(Row[V], SixteenToEight(V)) << V;
        ASSERT_EQ(Grey[3 * V + 1], SixteenToEight(V)) << V;
        ASSERT_EQ(Rgb[3 * V + 2], SixteenToEight(V)) << V;
    }
}

// Raw 16-bit FITS samples through the map as the reader's table has them,
// for every raw value, over zero offsets and stretches a camera gives.
TEST(DeepSamples, ShortRowMatchesTheMapForEveryValue) {
    std::vector<int16_t> All(65536);
    for (int32_t V = 0; V < 65536; ++V) All[size_t(V)] = int16_t(V - 32768);
    for (const float Zero : {32768.0f, 0.0f, -1024.0f}) {
        for (const auto& [Low, High] : {std::pair<double, double>{1523, 47110},
                                        std::pair<double, double>{33000, 33517},
                                        std::pair<double, double>{-20, 65535.5},
                                        std::pair<double, double>{100, 100}}) {
            const TLinearMap Map(Low, High);
            std::vector<uint8_t> Row(All.size());
            // from an odd start too, off the vector registers' alignment
            for (const size_t Offset : {size_t(0), size_t(3)}) {
                MapShortRow(All.data() + Offset, All.size() - Offset, Zero, Map, Row.data());
                for (size_t I = 0; I + Offset < All.size(); ++I)
                    ASSERT_EQ(int(Row[I]),
                              int(Map(static_cast<float>(double(All[I + Offset]) + double(Zero)))))
                        << All[I + Offset] << " + " << Zero << " in " << Low << ".." << High;
            }
        }
    }
}

struct TMapCase {
    const char* Label;
    double Low, High;
};

void PrintTo(const TMapCase& C, std::ostream* Out) { *Out << C.Label; }

class FloatRow : public ::testing::TestWithParam<TMapCase> {};

// Every step of the map and its neighbours, the specials and 200 000 random
// values (bit patterns, and values inside the range; fixed seed), from three
// offsets so that the vector loops start at different places.
TEST_P(FloatRow, SameBytesAsTheScalarMap) {
    const TMapCase& C = GetParam();
    const TLinearMap Map(C.Low, C.High);
    std::vector<float> Values = StepValues(C.Low, C.High > C.Low ? C.High : C.Low + 1, Specials);
    for (const float V : {-MaxFloat, MaxFloat, -Denormal, float(C.Low), float(C.High)})
        Values.push_back(V);
    std::mt19937 Random(29);
    for (int I = 0; I < 100000; ++I) {
        const uint32_t Bits = Random();
        float V = 0;
        std::memcpy(&V, &Bits, 4);
        Values.push_back(V);
        // and values inside the range, where the rounding happens
        Values.push_back(float(C.Low + (C.High - C.Low) * (double(Bits) / 4294967296.0)));
    }
    for (const size_t Offset : {size_t(0), size_t(1), size_t(5)}) {
        std::vector<uint8_t> Row(Values.size() - Offset);
        MapFloatRow(Values.data() + Offset, Row.size(), Map, Row.data());
        for (size_t I = 0; I < Row.size(); ++I) {
            const float V = Values[Offset + I];
            ASSERT_EQ(int(Row[I]), int(Map(V))) << std::hexfloat << V << " at " << I;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Maps, FloatRow,
    ::testing::Values(TMapCase{"zero_to_one", 0, 1}, TMapCase{"own_range", -3.75, 1234.5},
                      TMapCase{"camera", 100, 40000}, TMapCase{"tiny", 1e-7, 3e-7},
                      // Not a float, or a scale beyond single precision:
                      // the double loop.
                      TMapCase{"low_not_a_float", 0.1, 0.7}, TMapCase{"denormal_range", 0, 1e-40},
                      TMapCase{"whole_float_range", -3e38, 3e38},
                      // High <= Low: a step at Low.
                      TMapCase{"step", 5, 5}, TMapCase{"step_reversed", 2, -1}),
    [](const ::testing::TestParamInfo<TMapCase>& Info) { return std::string(Info.param.Label); });

TEST(DeepSamples, RangeOfFiniteSamplesAtEveryLength) {
    std::mt19937 Random(5);
    std::vector<float> Values;
    for (int I = 0; I < 300; ++I) {
        const uint32_t Pick = Random() % 8;
        Values.push_back(Pick == 0   ? NaN
                         : Pick == 1 ? Inf
                         : Pick == 2 ? -Inf
                                     : float(int(Random() % 20001) - 10000) / 7);
    }
    for (size_t Count = 0; Count <= Values.size(); ++Count) {
        float Low = Inf, High = -Inf, WantLow = Inf, WantHigh = -Inf;
        for (size_t I = 0; I < Count; ++I)
            if (std::isfinite(Values[I])) {
                WantLow = std::min(WantLow, Values[I]);
                WantHigh = std::max(WantHigh, Values[I]);
            }
        WidenFiniteRange(Values.data(), Count, Low, High);
        ASSERT_EQ(Low, WantLow) << Count;
        ASSERT_EQ(High, WantHigh) << Count;
        // and while mapping, as the float TIFF reader does
        const TLinearMap Map(-700, 900);
        std::vector<uint8_t> Row(Count);
        float MapLow = Inf, MapHigh = -Inf;
        MapFloatRow(Values.data(), Count, Map, Row.data(), MapLow, MapHigh);
        ASSERT_EQ(MapLow, WantLow) << Count;
        ASSERT_EQ(MapHigh, WantHigh) << Count;
        for (size_t I = 0; I < Count; ++I) ASSERT_EQ(Row[I], Map(Values[I])) << I;
    }
}

// Pixels from grey, RGB, RGB with alpha and planes, at lengths around the
// vector widths.
TEST(DeepSamples, PixelLayoutsAtEveryLength) {
    std::vector<uint8_t> Bytes(4 * 130);
    std::vector<uint16_t> Deep(4 * 130);
    std::vector<float> Floats(4 * 130);
    for (size_t I = 0; I < Bytes.size(); ++I) {
        Bytes[I] = uint8_t(I * 37 + 11);
        Deep[I] = uint16_t(I * 2749 + 3);
        Floats[I] = float(I % 97) / 96.0f;
    }
    const TLinearMap Map(0, 1);
    // Every start of the pixels within 16 bytes (the loops store whole
    // aligned registers between a plain head and tail), with guard bytes
    // around them that must stay untouched.
    constexpr size_t Guard = 64, Fill = 0xE7;
    for (size_t Pixels = 1; Pixels <= 130; ++Pixels) {
        for (size_t Start = 0; Start < 16; ++Start) {
            std::vector<uint8_t> Room(Guard + 16 + 3 * Pixels + Guard, Fill);
            const size_t Skew = (16 - reinterpret_cast<uintptr_t>(Room.data() + Guard) % 16) % 16;
            uint8_t* const Out = Room.data() + Guard + (Skew + Start) % 16;
            std::vector<uint8_t> Want(3 * Pixels);
            auto Check = [&](const char* What, auto Source) {
                for (size_t X = 0; X < Pixels; ++X)
                    for (int C = 0; C < 3; ++C) Want[3 * X + C] = Source(X, C);
                ASSERT_EQ(std::vector<uint8_t>(Out, Out + 3 * Pixels), Want)
                    << What << " " << Pixels << " at " << Start;
                ASSERT_TRUE(std::all_of(Room.data(), Out, [](uint8_t B) { return B == Fill; }) &&
                            std::all_of(Out + 3 * Pixels, Room.data() + Room.size(),
                                        [](uint8_t B) { return B == Fill; }))
                    << What << " wrote outside its pixels: " << Pixels << " at " << Start;
                std::fill(Out, Out + 3 * Pixels, uint8_t(Fill));
            };
            uint8_t* const Got = Out;
            for (const size_t Step : {size_t(1), size_t(2)}) {
                GreyToBgr(Bytes.data(), Pixels, Step, Got);
                Check("grey", [&](size_t X, int) { return Bytes[X * Step]; });
            }
            for (const size_t Step : {size_t(3), size_t(4)}) {
                RgbToBgr(Bytes.data(), Pixels, Step, Got);
                Check("rgb", [&](size_t X, int C) { return Bytes[X * Step + 2 - C]; });
            }
            PlanesToBgr(Bytes.data(), Bytes.data() + 130, Bytes.data() + 260, Pixels, Got);
            Check("planes", [&](size_t X, int C) { return Bytes[X + 130 * (2 - C)]; });
            SixteenToBgr(Deep.data(), Pixels, true, Got);
            Check("sixteen grey", [&](size_t X, int) { return SixteenToEight(Deep[X]); });
            SixteenToBgr(Deep.data(), Pixels, false, Got);
            Check("sixteen rgb",
                  [&](size_t X, int C) { return SixteenToEight(Deep[3 * X + 2 - C]); });
            MapFloatToBgr(Floats.data(), Pixels, true, Map, Got);
            Check("float grey", [&](size_t X, int) { return Map(Floats[X]); });
            MapFloatToBgr(Floats.data(), Pixels, false, Map, Got);
            Check("float rgb", [&](size_t X, int C) { return Map(Floats[3 * X + 2 - C]); });
        }
    }
}

}  // namespace
}  // namespace trosk
