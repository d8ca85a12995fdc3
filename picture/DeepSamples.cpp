// Self
#include "picture/DeepSamples.h"

// Standard
#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Sixteen bytes or sixteen 16-bit samples in one vector register. The
// pixel loops below move whole registers and reorder their bytes with
// shuffles (one instruction with SSSE3 or AVX2); left to itself the
// compiler spreads a three-byte pixel over several registers and permutes
// across them, five times slower.
using TBytes16 = uint8_t __attribute__((vector_size(16)));
using TWords16 = uint16_t __attribute__((vector_size(32)));

// SixteenToEight on sixteen samples without leaving 16 bits: with
// T = min(V, 65407) + 128, (T - (T >> 8)) >> 8 is (V + 128) / 257 for
// every 16-bit V (above 65407 both give 255; the tests try them all).
inline TBytes16 SixteenToEightLanes(TWords16 V) {
    const TWords16 Top = TWords16{} + uint16_t(65407);
    const TWords16 T = (V < Top ? V : Top) + uint16_t(128);
    return __builtin_convertvector((T - (T >> 8)) >> 8, TBytes16);
}

// The finished pixels go into the picture with streaming stores, past the
// caches: a 24-megapixel picture is 72 MB, written once and not read again
// while loading, and plain stores would first read every line of it and
// push the reader's own buffers out of the caches (a 16-bit FITS file
// loads a sixth faster). Streaming stores need 16-byte alignment, so the
// first pixels of a row up to there and the last few go plainly; the fence
// at a row's end makes the row visible as plain stores would be.
inline void Put(uint8_t* At, TBytes16 V) {
#if defined(__SSE2__) && !defined(TROSK_PLAIN)
    __m128i Bits;
    std::memcpy(&Bits, &V, sizeof Bits);
    _mm_stream_si128(reinterpret_cast<__m128i*>(At), Bits);
#else
    std::memcpy(At, &V, sizeof V);
#endif
}

inline void Fence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Pixels from Out on until Out + 3 * Pixels is 16-byte aligned (3 * 11 is
// 1 modulo 16).
inline size_t PixelsToAlign(const uint8_t* Out) {
    return ((16 - (reinterpret_cast<uintptr_t>(Out) & 15)) * 11) & 15;
}

// Pixels pixels into Out: One(X) writes pixel X plainly, Sixteen(X) pixels
// X to X + 15 into 16-byte aligned Out + 3 * X.
template <class TOne, class TSixteen>
inline void PutPixels(size_t Pixels, uint8_t* Out, TOne One, TSixteen Sixteen) {
    size_t X = std::min(Pixels, PixelsToAlign(Out));
    for (size_t I = 0; I < X; ++I) One(I);
    for (; X + 16 <= Pixels; X += 16) Sixteen(X);
    for (; X < Pixels; ++X) One(X);
    Fence();
}

// Sixteen grey bytes as sixteen grey pixels at Out. (__builtin_shufflevector
// is GCC's and Clang's alike; the result's byte I is byte Index[I] of the
// two operands side by side.)
inline void PutGrey(TBytes16 Grey, uint8_t* Out) {
    Put(Out, __builtin_shufflevector(Grey, Grey, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5));
    Put(Out + 16,
        __builtin_shufflevector(Grey, Grey, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10));
    Put(Out + 32, __builtin_shufflevector(Grey, Grey, 10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14,
                                          14, 14, 15, 15, 15));
}

// Sixteen R, G, B pixels in A, B, C (48 bytes) as B, G, R pixels at Out.
inline void PutSwapped(TBytes16 A, TBytes16 B, TBytes16 C, uint8_t* Out) {
    // Each output byte of a pixel's first or last place comes from two
    // bytes further or before, across the registers' borders.
    Put(Out, __builtin_shufflevector(A, B, 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 17));
    const TBytes16 Middle =
        __builtin_shufflevector(B, C, 0, 0, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, 16, 15);
    Put(Out + 16, __builtin_shufflevector(Middle, A, 0, 31, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                          13, 14, 15));
    Put(Out + 32, __builtin_shufflevector(B, C, 14, 19, 18, 17, 22, 21, 20, 25, 24, 23, 28, 27,
                                          26, 31, 30, 29));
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
// by three roundings of at most 2^-24 each: 4.6e-5 below 256, less than
// Doubt (6.1e-5). A value further than Doubt from every step k + 0.5
// therefore rounds the same way in both; only the rare values nearer a step
// (about one in eight thousand of random data, none of 16-bit data scaled to
// 0..1) are mapped again in double precision. Overflow and NaN clip as in double:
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

constexpr float Doubt = 0x1p-14f;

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

// Doubtful samples are mapped again a chunk at a time: on data with many
// values near a step (16-bit samples stretched to a quantile range) most
// pieces hold one, few chunks do.
constexpr size_t Chunk = 64;

// Maps Count samples (at most 64 chunks) in single precision; bit K of the
// result tells that chunk K held a sample within Doubt of a step.
TROSK_ROW_LOOP
uint64_t MapSingle(const float* __restrict Samples, size_t Count, float Low, float Scale,
                   uint8_t* __restrict Out) {
    uint64_t Doubtful = 0;
    for (size_t First = 0, K = 0; First < Count; First += Chunk, ++K) {
        const size_t N = std::min(Chunk, Count - First);
        uint32_t Close = 0;
        for (size_t I = First; I < First + N; ++I) {
            bool Near = false;
            const float S = SingleStep(Samples[I], Low, Scale, Near);
            Out[I] = static_cast<uint8_t>(static_cast<int32_t>(S + 0.5f));
            Close += Near ? 1u : 0u;
        }
        Doubtful |= uint64_t(Close != 0) << K;
    }
    return Doubtful;
}

#if defined(__x86_64__)
// MapSingle in AVX2 by hand, 32 samples a turn: the compiler's own vector
// form of the clipping and the doubt test spills registers and costs twice
// as much. The same float operations in the same order (no fused
// multiply-adds), so the same bytes and the same doubtful chunks.
// Ranged: also widens RangeLow and RangeHigh by the finite samples, in the
// same pass (the float TIFF reader needs them and would read the row again).
template <bool Ranged>
__attribute__((target("avx2"))) uint64_t MapSingleAvx2T(const float* __restrict Samples,
                                                         size_t Count, float Low, float Scale,
                                                         uint8_t* __restrict Out,
                                                         float& RangeLow, float& RangeHigh) {
    const __m256 Lows = _mm256_set1_ps(Low), Scales = _mm256_set1_ps(Scale);
    const __m256 Zero = _mm256_setzero_ps(), Top = _mm256_set1_ps(255.0f);
    const __m256 Half = _mm256_set1_ps(0.5f), Doubts = _mm256_set1_ps(Doubt);
    const __m256 NoSign = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256i Order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i Exponent = _mm256_set1_epi32(0x7F800000);  // all ones: infinite or NaN
    const __m256 Inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    __m256 Lowest = Inf, Highest = _mm256_sub_ps(Zero, Inf);
    uint64_t Doubtful = 0;
    for (size_t First = 0, K = 0; First < Count; First += Chunk, ++K) {
        const size_t End = First + std::min(Chunk, Count - First);
        __m256 Close = Zero;
        size_t I = First;
        for (; I + 32 <= End; I += 32) {
            __m256i Bytes[4];
            for (int J = 0; J < 4; ++J) {
                const __m256 V = _mm256_loadu_ps(Samples + I + 8 * J);
                if (Ranged) {
                    const __m256i Bits = _mm256_castps_si256(V);
                    const __m256 NotFinite = _mm256_castsi256_ps(
                        _mm256_cmpeq_epi32(_mm256_and_si256(Bits, Exponent), Exponent));
                    Lowest = _mm256_min_ps(Lowest, _mm256_blendv_ps(V, Inf, NotFinite));
                    Highest = _mm256_max_ps(Highest,
                                            _mm256_blendv_ps(V, _mm256_sub_ps(Zero, Inf), NotFinite));
                }
                // max and min give their second operand for NaN: 0
                __m256 S = _mm256_mul_ps(_mm256_sub_ps(V, Lows), Scales);
                S = _mm256_min_ps(_mm256_max_ps(S, Zero), Top);
                const __m256 Whole = _mm256_round_ps(S, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
                const __m256 Off = _mm256_sub_ps(S, _mm256_add_ps(Whole, Half));
                Close = _mm256_or_ps(Close,
                                     _mm256_cmp_ps(_mm256_and_ps(Off, NoSign), Doubts, _CMP_LT_OQ));
                Bytes[J] = _mm256_cvttps_epi32(_mm256_add_ps(S, Half));
            }
            const __m256i Words01 = _mm256_packus_epi32(Bytes[0], Bytes[1]);
            const __m256i Words23 = _mm256_packus_epi32(Bytes[2], Bytes[3]);
            const __m256i Packed = _mm256_permutevar8x32_epi32(
                _mm256_packus_epi16(Words01, Words23), Order);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + I), Packed);
        }
        bool Near = _mm256_movemask_ps(Close) != 0;
        for (; I < End; ++I) {
            if (Ranged && std::isfinite(Samples[I])) {
                RangeLow = std::min(RangeLow, Samples[I]);
                RangeHigh = std::max(RangeHigh, Samples[I]);
            }
            bool One = false;
            const float S = SingleStep(Samples[I], Low, Scale, One);
            Out[I] = static_cast<uint8_t>(static_cast<int32_t>(S + 0.5f));
            Near = Near || One;
        }
        Doubtful |= uint64_t(Near) << K;
    }
    if (Ranged) {
        alignas(32) float Lanes[2][8];
        _mm256_store_ps(Lanes[0], Lowest);
        _mm256_store_ps(Lanes[1], Highest);
        for (int J = 0; J < 8; ++J) {
            RangeLow = std::min(RangeLow, Lanes[0][J]);
            RangeHigh = std::max(RangeHigh, Lanes[1][J]);
        }
    }
    return Doubtful;
}

__attribute__((target("avx2"))) uint64_t MapSingleAvx2(const float* __restrict Samples,
                                                        size_t Count, float Low, float Scale,
                                                        uint8_t* __restrict Out) {
    float Unused = 0;
    return MapSingleAvx2T<false>(Samples, Count, Low, Scale, Out, Unused, Unused);
}

using TMapSingle = uint64_t (*)(const float*, size_t, float, float, uint8_t*);

TMapSingle ChooseMapSingle() {
    return __builtin_cpu_supports("avx2") ? MapSingleAvx2 : MapSingle;
}
#else
using TMapSingle = uint64_t (*)(const float*, size_t, float, float, uint8_t*);

TMapSingle ChooseMapSingle() { return MapSingle; }
#endif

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
    static const TMapSingle Chosen = ChooseMapSingle();  // thread-safe first use
    for (size_t First = 0; First < Count; First += Piece) {
        const size_t N = std::min(Piece, Count - First);
        uint64_t Doubtful = Chosen(Samples + First, N, Single.Low, Single.Scale, Out + First);
        for (size_t At = First; Doubtful != 0; Doubtful >>= 1, At += Chunk)
            if (Doubtful & 1)
                MapDoubtful(Samples + At, std::min(Chunk, Count - At), Single, Map.Low(),
                            Map.Scale(), Out + At);
    }
}

TROSK_ROW_LOOP
void MapShortRow(const int16_t* Raw, size_t Count, float Zero, const TLinearMap& Map,
                 uint8_t* Out) {
    float Floats[Piece];
    for (size_t First = 0; First < Count; First += Piece) {
        const size_t N = std::min(Piece, Count - First);
        for (size_t I = 0; I < N; ++I) Floats[I] = static_cast<float>(Raw[First + I]) + Zero;
        MapFloatRow(Floats, N, Map, Out + First);
    }
}

void MapFloatRow(const float* Samples, size_t Count, const TLinearMap& Map, uint8_t* Out,
                 float& Low, float& High) {
#if defined(__x86_64__)
    static const bool Avx2 = __builtin_cpu_supports("avx2");
    const TSingleMap Single = SingleForm(Map);
    if (Avx2 && Single.Use) {
        for (size_t First = 0; First < Count; First += Piece) {
            const size_t N = std::min(Piece, Count - First);
            uint64_t Doubtful = MapSingleAvx2T<true>(Samples + First, N, Single.Low, Single.Scale,
                                                     Out + First, Low, High);
            for (size_t At = First; Doubtful != 0; Doubtful >>= 1, At += Chunk)
                if (Doubtful & 1)
                    MapDoubtful(Samples + At, std::min(Chunk, Count - At), Single, Map.Low(),
                                Map.Scale(), Out + At);
        }
        return;
    }
#endif
    // Two loops over a row that stays in the cache: each vectorises alone.
    WidenFiniteRange(Samples, Count, Low, High);
    MapFloatRow(Samples, Count, Map, Out);
}

#if defined(__x86_64__)
// The R, G, B form of the loop below in AVX2 by hand, sixteen pixels a turn:
// a saturating add keeps SixteenToEightLanes in one instruction less, and
// two registers of results pack into one.
__attribute__((target("avx2"))) inline __m256i SixteenToEightAvx2(__m256i V) {
    const __m256i T = _mm256_adds_epu16(V, _mm256_set1_epi16(128));  // min(V + 128, 65535)
    return _mm256_srli_epi16(_mm256_sub_epi16(T, _mm256_srli_epi16(T, 8)), 8);
}

__attribute__((target("avx2"))) void SixteenRgbToBgrAvx2(const uint16_t* __restrict Samples,
                                                          size_t Pixels,
                                                          uint8_t* __restrict Out) {
    // as PutPixels, written out: the pieces must be built for AVX2 too
    size_t X = std::min(Pixels, PixelsToAlign(Out));
    const size_t Head = X;
    for (; X + 16 <= Pixels; X += 16) {
        const auto* From = reinterpret_cast<const __m256i*>(Samples + 3 * X);
        const __m256i R0 = SixteenToEightAvx2(_mm256_loadu_si256(From));
        const __m256i R1 = SixteenToEightAvx2(_mm256_loadu_si256(From + 1));
        const __m256i R2 = SixteenToEightAvx2(_mm256_loadu_si256(From + 2));
        // packing works within 128-bit halves: put the quarters in order
        const __m256i AB = _mm256_permute4x64_epi64(_mm256_packus_epi16(R0, R1), 0xD8);
        const __m256i CC = _mm256_permute4x64_epi64(_mm256_packus_epi16(R2, R2), 0xD8);
        const __m128i Low = _mm256_castsi256_si128(AB), High = _mm256_extracti128_si256(AB, 1);
        const __m128i Last = _mm256_castsi256_si128(CC);
        TBytes16 A, B, C;
        std::memcpy(&A, &Low, 16);
        std::memcpy(&B, &High, 16);
        std::memcpy(&C, &Last, 16);
        PutSwapped(A, B, C, Out + 3 * X);
    }
    // the pixels before the first aligned one and after the last sixteen
    for (size_t P = 0; P < Head; ++P)
        for (int K = 0; K < 3; ++K) Out[3 * P + K] = SixteenToEight(Samples[3 * P + 2 - K]);
    for (size_t P = X; P < Pixels; ++P)
        for (int K = 0; K < 3; ++K) Out[3 * P + K] = SixteenToEight(Samples[3 * P + 2 - K]);
    Fence();
}
#endif

// Converted and placed in one pass, a register at a time.
TROSK_ROW_LOOP
void SixteenToBgr(const uint16_t* __restrict Samples, size_t Pixels, bool Grey,
                  uint8_t* __restrict Out) {
    if (Grey) {
        PutPixels(
            Pixels, Out,
            [&](size_t X) { Out[3 * X] = Out[3 * X + 1] = Out[3 * X + 2] = SixteenToEight(Samples[X]); },
            [&](size_t X) {
                TWords16 V;
                std::memcpy(&V, Samples + X, sizeof V);
                PutGrey(SixteenToEightLanes(V), Out + 3 * X);
            });
        return;
    }
#if defined(__x86_64__)
    static const bool Avx2 = __builtin_cpu_supports("avx2");
    if (Avx2) {
        SixteenRgbToBgrAvx2(Samples, Pixels, Out);
        return;
    }
#endif
    PutPixels(
        Pixels, Out,
        [&](size_t X) {
            for (int C = 0; C < 3; ++C) Out[3 * X + C] = SixteenToEight(Samples[3 * X + 2 - C]);
        },
        [&](size_t X) {
            // one register at a time: a copy of all three goes through the
            // stack in halves and stalls the loads
            TWords16 A, B, C;
            std::memcpy(&A, Samples + 3 * X, sizeof A);
            std::memcpy(&B, Samples + 3 * X + 16, sizeof B);
            std::memcpy(&C, Samples + 3 * X + 32, sizeof C);
            PutSwapped(SixteenToEightLanes(A), SixteenToEightLanes(B), SixteenToEightLanes(C),
                       Out + 3 * X);
        });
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

void MapFloatToBgr(const float* Samples, size_t Pixels, bool Grey, const TLinearMap& Map,
                   uint8_t* Out, float& Low, float& High) {
    const size_t Step = Grey ? 1 : 3;
    uint8_t Bytes[Piece * 3];
    for (size_t X = 0; X < Pixels; X += Piece) {
        const size_t N = std::min(Piece, Pixels - X);
        MapFloatRow(Samples + X * Step, N * Step, Map, Bytes, Low, High);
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

namespace {

inline uint32_t BlankBits(uint32_t Bits) {
    constexpr uint32_t Exponent = 0x7F800000;
    constexpr uint32_t QuietNan = 0x7FC00000;
    const uint32_t Top = Bits & Exponent;
    Bits = Top == Exponent ? QuietNan : Bits;
    return Top == 0 ? 0u : Bits;
}

}  // namespace

TROSK_ROW_LOOP
void BlankLikeCfitsio(float* Samples, size_t Count) {
    for (size_t I = 0; I < Count; ++I) {
        uint32_t Bits;
        std::memcpy(&Bits, Samples + I, sizeof Bits);
        Bits = BlankBits(Bits);
        std::memcpy(Samples + I, &Bits, sizeof Bits);
    }
}

TROSK_ROW_LOOP
void BlankBigEndianFloats(float* Samples, size_t Count) {
    for (size_t I = 0; I < Count; ++I) {
        uint32_t Bits;
        std::memcpy(&Bits, Samples + I, sizeof Bits);
        Bits = BlankBits(__builtin_bswap32(Bits));
        std::memcpy(Samples + I, &Bits, sizeof Bits);
    }
}

TROSK_ROW_LOOP
void SwapBytes16(uint16_t* Samples, size_t Count) {
    for (size_t I = 0; I < Count; ++I) Samples[I] = __builtin_bswap16(Samples[I]);
}

TROSK_ROW_LOOP
void GreyToBgr(const uint8_t* __restrict Grey, size_t Pixels, size_t Step,
               uint8_t* __restrict Out) {
    auto One = [&](size_t X) {
        const uint8_t G = Grey[X * Step];
        Out[3 * X] = G;
        Out[3 * X + 1] = G;
        Out[3 * X + 2] = G;
    };
    if (Step != 1) {
        for (size_t X = 0; X < Pixels; ++X) One(X);
        return;
    }
    PutPixels(Pixels, Out, One, [&](size_t X) {
        TBytes16 G;
        std::memcpy(&G, Grey + X, sizeof G);
        PutGrey(G, Out + 3 * X);
    });
}

TROSK_ROW_LOOP
void RgbToBgr(const uint8_t* __restrict Rgb, size_t Pixels, size_t Step, uint8_t* __restrict Out) {
    auto One = [&](size_t X) {
        const uint8_t* S = Rgb + X * Step;
        Out[3 * X] = S[2];
        Out[3 * X + 1] = S[1];
        Out[3 * X + 2] = S[0];
    };
    if (Step != 3) {
        for (size_t X = 0; X < Pixels; ++X) One(X);
        return;
    }
    PutPixels(Pixels, Out, One, [&](size_t X) {
        TBytes16 A, B, C;
        std::memcpy(&A, Rgb + 3 * X, sizeof A);
        std::memcpy(&B, Rgb + 3 * X + 16, sizeof B);
        std::memcpy(&C, Rgb + 3 * X + 32, sizeof C);
        PutSwapped(A, B, C, Out + 3 * X);
    });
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
