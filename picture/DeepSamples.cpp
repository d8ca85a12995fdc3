// Self
#include "picture/DeepSamples.h"

// Standard
#include <algorithm>
#include <cstring>
#include <limits>

// The row loops below are plain loops that GCC and Clang turn into vector
// code (picture/CMakeLists.txt builds this file at -O3, without trapping
// floating-point comparisons, which changes no result). On x86-64 each also
// comes as an AVX2 copy, chosen at start-up where the processor has it: the
// byte shuffles of B, G, R pixels need more than the baseline SSE2, and the
// double-precision map does twice the samples an instruction. Neither
// contracts into fused multiply-adds (-ffp-contract=off), so all copies give
// the same bytes.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TROSK_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TROSK_ROW_LOOP
#define TROSK_ROW_LOOP
#endif

namespace trosk {

namespace {

struct TSixteenToEight {
    uint8_t Value[65536];
    TSixteenToEight() {
        for (uint32_t V = 0; V < 65536; ++V) Value[V] = SixteenToEight(V);
    }
};

// TLinearMap's operator() without branches: the maximum takes NaN and
// everything at or below Low to 0, the minimum everything at or above 255
// to 255, and truncating S + 0.5 rounds the rest as the map does. The same
// double operations in the same order, so the same byte for every float.
inline uint8_t MapOne(float V, double Low, double Scale) {
    double S = (static_cast<double>(V) - Low) * Scale;
    S = S > 0.0 ? S : 0.0;
    S = S < 255.0 ? S : 255.0;
    return static_cast<uint8_t>(static_cast<int32_t>(S + 0.5));
}

void MapFloatStep(const float* __restrict Samples, size_t Count, double Low,
                  uint8_t* __restrict Out) {
    for (size_t I = 0; I < Count; ++I)
        Out[I] = static_cast<double>(Samples[I]) >= Low ? uint8_t(255) : uint8_t(0);
}

}  // namespace

const uint8_t* SixteenToEightTable() {
    static const TSixteenToEight Table;  // thread-safe first use
    return Table.Value;
}

TROSK_ROW_LOOP
void SixteenToEightRow(const uint16_t* __restrict Samples, size_t Count, uint8_t* __restrict Out) {
    for (size_t I = 0; I < Count; ++I) Out[I] = SixteenToEightArithmetic(Samples[I]);
}

namespace {

// The map in single precision, where that gives the same byte. With Low a
// float (the readers' black points are float samples) and the scale
// between 2^-100 and 2^100, the float result differs from the double one
// by three roundings of at most 2^-24 each: 4.6e-5 below 256, and far less
// than Doubt. A value further than Doubt from every step k + 0.5 therefore
// rounds the same way in both; only the rare values nearer a step (about
// one in two thousand of random data, none of 16-bit data scaled to 0..1)
// are mapped again in double precision. Overflow and NaN clip as in double:
// a difference that overflows a float is far beyond 255 at such a scale.
struct TSingleMap {
    float Low = 0;
    float Scale = 0;
    bool Use = false;
};

TSingleMap SingleForm(const TLinearMap& Map) {
    TSingleMap Single;
    const double Low = Map.Low(), Scale = Map.Scale();
    constexpr double Limit = 0x1p100;
    Single.Use = !Map.Step() && std::fabs(Low) <= Limit &&
                 static_cast<double>(static_cast<float>(Low)) == Low && Scale >= 1 / Limit &&
                 Scale <= Limit;
    Single.Low = static_cast<float>(Low);
    Single.Scale = static_cast<float>(Scale);
    return Single;
}

constexpr float Doubt = 0x1p-12f;

// One sample in single precision, clipped to 0..255 (NaN to 0), and whether
// it lies within Doubt of a step.
inline float SingleStep(float V, float Low, float Scale, bool& Close) {
    float S = (V - Low) * Scale;
    S = S > 0.0f ? S : 0.0f;
    S = S < 255.0f ? S : 255.0f;
    const auto Whole = static_cast<int32_t>(S);  // S >= 0: its floor
    const float Off = S - (static_cast<float>(Whole) + 0.5f);
    Close = Off < Doubt && Off > -Doubt;
    return S;
}

// Maps Count samples in single precision; returns how many lay within Doubt
// of a step.
TROSK_ROW_LOOP
uint32_t MapSingle(const float* __restrict Samples, size_t Count, float Low, float Scale,
                   uint8_t* __restrict Out) {
    uint32_t Doubtful = 0;
    for (size_t I = 0; I < Count; ++I) {
        bool Close = false;
        const float S = SingleStep(Samples[I], Low, Scale, Close);
        Out[I] = static_cast<uint8_t>(static_cast<int32_t>(S + 0.5f));
        Doubtful += Close ? 1u : 0u;
    }
    return Doubtful;
}

// The samples within Doubt of a step again, in double precision.
TROSK_ROW_LOOP
void MapDoubtful(const float* __restrict Samples, size_t Count, const TSingleMap& Single,
                 double Low, double Scale, uint8_t* __restrict Out) {
    for (size_t I = 0; I < Count; ++I) {
        bool Close = false;
        SingleStep(Samples[I], Single.Low, Single.Scale, Close);
        const uint8_t Exact = MapOne(Samples[I], Low, Scale);
        Out[I] = Close ? Exact : Out[I];
    }
}

TROSK_ROW_LOOP
void MapDouble(const float* __restrict Samples, size_t Count, double Low, double Scale,
               uint8_t* __restrict Out) {
    for (size_t I = 0; I < Count; ++I) Out[I] = MapOne(Samples[I], Low, Scale);
}

constexpr size_t Piece = 512;

}  // namespace

void MapFloatRow(const float* Samples, size_t Count, const TLinearMap& Map, uint8_t* Out) {
    if (Map.Step()) {
        MapFloatStep(Samples, Count, Map.Low(), Out);
        return;
    }
    const TSingleMap Single = SingleForm(Map);
    if (!Single.Use) {
        MapDouble(Samples, Count, Map.Low(), Map.Scale(), Out);
        return;
    }
    for (size_t First = 0; First < Count; First += Piece) {
        const size_t N = std::min(Piece, Count - First);
        if (MapSingle(Samples + First, N, Single.Low, Single.Scale, Out + First) > 0)
            MapDoubtful(Samples + First, N, Single, Map.Low(), Map.Scale(), Out + First);
    }
}

void MapFloatRow(const float* Samples, size_t Count, const TLinearMap& Map, uint8_t* Out,
                 float& Low, float& High) {
    // Two loops over a row that stays in the cache: each vectorises alone.
    WidenFiniteRange(Samples, Count, Low, High);
    MapFloatRow(Samples, Count, Map, Out);
}

// Through bytes on the stack a piece at a time: the two simple loops run
// faster than one that converts and shuffles at once.
void SixteenToBgr(const uint16_t* Samples, size_t Pixels, bool Grey, uint8_t* Out) {
    const size_t Step = Grey ? 1 : 3;
    uint8_t Bytes[Piece * 3];
    for (size_t X = 0; X < Pixels; X += Piece) {
        const size_t N = std::min(Piece, Pixels - X);
        SixteenToEightRow(Samples + X * Step, N * Step, Bytes);
        if (Grey)
            GreyToBgr(Bytes, N, 1, Out + 3 * X);
        else
            RgbToBgr(Bytes, N, 3, Out + 3 * X);
    }
}

void MapFloatToBgr(const float* Samples, size_t Pixels, bool Grey, const TLinearMap& Map,
                   uint8_t* Out) {
    const size_t Step = Grey ? 1 : 3;
    uint8_t Bytes[Piece * 3];
    for (size_t X = 0; X < Pixels; X += Piece) {
        const size_t N = std::min(Piece, Pixels - X);
        MapFloatRow(Samples + X * Step, N * Step, Map, Bytes);
        if (Grey)
            GreyToBgr(Bytes, N, 1, Out + 3 * X);
        else
            RgbToBgr(Bytes, N, 3, Out + 3 * X);
    }
}

// Eight lanes of running minimum and maximum, written with the compiler's
// vector types: no compiler turns the scalar form into vector code without
// leave to ignore NaN and the sign of zero. Neither matters here: NaN and
// infinities are masked out first, and a range from -0 or +0 shows the
// same bytes.
TROSK_ROW_LOOP
void WidenFiniteRange(const float* Samples, size_t Count, float& Low, float& High) {
    using TFloats = float __attribute__((vector_size(32)));
    using TInts = int32_t __attribute__((vector_size(32)));
    constexpr float Inf = std::numeric_limits<float>::infinity();
    constexpr int32_t Exponent = 0x7F800000;  // all ones: infinite or NaN
    const TInts ExponentBits = {Exponent, Exponent, Exponent, Exponent,
                               Exponent, Exponent, Exponent, Exponent};
    TFloats Low0 = {Inf, Inf, Inf, Inf, Inf, Inf, Inf, Inf}, Low1 = Low0;
    TFloats High0 = -Low0, High1 = High0;
    size_t I = 0;
    for (; I + 16 <= Count; I += 16) {
        TFloats A, B;
        TInts BitsA, BitsB;
        std::memcpy(&A, Samples + I, sizeof A);
        std::memcpy(&B, Samples + I + 8, sizeof B);
        std::memcpy(&BitsA, &A, sizeof A);
        std::memcpy(&BitsB, &B, sizeof B);
        const TInts FiniteA = (BitsA & ExponentBits) != ExponentBits;
        const TInts FiniteB = (BitsB & ExponentBits) != ExponentBits;
        Low0 = FiniteA && A < Low0 ? A : Low0;
        High0 = FiniteA && A > High0 ? A : High0;
        Low1 = FiniteB && B < Low1 ? B : Low1;
        High1 = FiniteB && B > High1 ? B : High1;
    }
    float L = Low, H = High;
    for (int J = 0; J < 8; ++J) {
        L = std::min({L, Low0[J], Low1[J]});
        H = std::max({H, High0[J], High1[J]});
    }
    for (; I < Count; ++I) {
        const float V = Samples[I];
        if (std::isfinite(V)) {
            L = std::min(L, V);
            H = std::max(H, V);
        }
    }
    Low = L;
    High = H;
}

TROSK_ROW_LOOP
void GreyToBgr(const uint8_t* __restrict Grey, size_t Pixels, size_t Step,
               uint8_t* __restrict Out) {
    if (Step == 1) {
        for (size_t X = 0; X < Pixels; ++X) {
            Out[3 * X] = Grey[X];
            Out[3 * X + 1] = Grey[X];
            Out[3 * X + 2] = Grey[X];
        }
        return;
    }
    for (size_t X = 0; X < Pixels; ++X) {
        const uint8_t G = Grey[X * Step];
        Out[3 * X] = G;
        Out[3 * X + 1] = G;
        Out[3 * X + 2] = G;
    }
}

TROSK_ROW_LOOP
void RgbToBgr(const uint8_t* __restrict Rgb, size_t Pixels, size_t Step, uint8_t* __restrict Out) {
    if (Step == 3) {
        for (size_t X = 0; X < Pixels; ++X) {
            Out[3 * X] = Rgb[3 * X + 2];
            Out[3 * X + 1] = Rgb[3 * X + 1];
            Out[3 * X + 2] = Rgb[3 * X];
        }
        return;
    }
    for (size_t X = 0; X < Pixels; ++X) {
        const uint8_t* S = Rgb + X * Step;
        Out[3 * X] = S[2];
        Out[3 * X + 1] = S[1];
        Out[3 * X + 2] = S[0];
    }
}

TROSK_ROW_LOOP
void PlanesToBgr(const uint8_t* __restrict Red, const uint8_t* __restrict Green,
                 const uint8_t* __restrict Blue, size_t Pixels, uint8_t* __restrict Out) {
    for (size_t X = 0; X < Pixels; ++X) {
        Out[3 * X] = Blue[X];
        Out[3 * X + 1] = Green[X];
        Out[3 * X + 2] = Red[X];
    }
}

}  // namespace trosk
