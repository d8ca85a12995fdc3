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

void MapFloatStep(const float* __restrict Samples, size_t Count, double Low, uint8_t* __restrict Out) {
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

TROSK_ROW_LOOP
void MapFloatRow(const float* __restrict Samples, size_t Count, const TLinearMap& Map,
                 uint8_t* __restrict Out) {
    if (Map.Step()) {
        MapFloatStep(Samples, Count, Map.Low(), Out);
        return;
    }
    const double Low = Map.Low(), Scale = Map.Scale();
    for (size_t I = 0; I < Count; ++I) Out[I] = MapOne(Samples[I], Low, Scale);
}

void MapFloatRow(const float* Samples, size_t Count, const TLinearMap& Map, uint8_t* Out,
                 float& Low, float& High) {
    // Two loops over a row that stays in the cache: each vectorises alone.
    WidenFiniteRange(Samples, Count, Low, High);
    MapFloatRow(Samples, Count, Map, Out);
}

// Four lanes of running minimum and maximum, written with the compiler's
// vector types: no compiler turns the scalar form into vector code without
// leave to ignore NaN and the sign of zero. Neither matters here: NaN and
// infinities are masked out first, and a range from -0 or +0 shows the
// same bytes.
TROSK_ROW_LOOP
void WidenFiniteRange(const float* Samples, size_t Count, float& Low, float& High) {
    using TFloats = float __attribute__((vector_size(16)));
    using TInts = int32_t __attribute__((vector_size(16)));
    constexpr float Inf = std::numeric_limits<float>::infinity();
    constexpr int32_t Exponent = 0x7F800000;  // all ones: infinite or NaN
    const TInts ExponentBits = {Exponent, Exponent, Exponent, Exponent};
    TFloats Low0 = {Inf, Inf, Inf, Inf}, Low1 = Low0;
    TFloats High0 = -Low0, High1 = High0;
    size_t I = 0;
    for (; I + 8 <= Count; I += 8) {
        TFloats A, B;
        TInts BitsA, BitsB;
        std::memcpy(&A, Samples + I, sizeof A);
        std::memcpy(&B, Samples + I + 4, sizeof B);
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
    for (int J = 0; J < 4; ++J) {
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
void GreyToBgr(const uint8_t* __restrict Grey, size_t Pixels, size_t Step, uint8_t* __restrict Out) {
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
