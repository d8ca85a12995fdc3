// What the PNG, TIFF and FITS readers share: deep samples onto 8 bits, and
// a pacer that asks the load's watcher now and then whether to go on.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "picture/PictureReaders.h"

namespace trosk {

// A 16-bit sample over the type's full range onto 0..255, rounded to the
// nearest: round(V * 255 / 65535), which is round(V / 257) and never a tie.
constexpr uint8_t SixteenToEight(uint32_t V) { return static_cast<uint8_t>((V + 128) / 257); }

// SixteenToEight for every 16-bit value, built once.
const uint8_t* SixteenToEightTable();

// The same as plain arithmetic: (V * 255 + 32895) >> 16 equals
// (V + 128) / 257 for every 16-bit V (the tests try them all), and it needs
// no table, so that a row of samples converts in vector registers.
constexpr uint8_t SixteenToEightArithmetic(uint32_t V) {
    return static_cast<uint8_t>(((V << 8) - V + 32895u) >> 16);
}

// A linear map of deep values onto 0..255: Low shows black, High white,
// values between are rounded to the nearest step, values outside are
// clipped; NaN shows black. High <= Low puts everything at or above Low at
// white and the rest at black.
class TLinearMap {
public:
    TLinearMap(double Low, double High)
        : FLow(Low), FScale(High > Low ? 255.0 / (High - Low) : 0.0), FStep(High <= Low) {}

    uint8_t operator()(float V) const { return (*this)(static_cast<double>(V)); }
    uint8_t operator()(double V) const {
        if (!(V == V)) return 0;  // NaN
        if (FStep) return V >= FLow ? 255 : 0;
        const double S = (V - FLow) * FScale;
        if (!(S > 0)) return 0;
        if (S >= 255) return 255;
        return static_cast<uint8_t>(S + 0.5);
    }

    double Low() const { return FLow; }
    double Scale() const { return FScale; }
    bool Step() const { return FStep; }

private:
    double FLow;
    double FScale;
    bool FStep;
};

// Whole rows, as the readers convert them: first each sample onto 8 bits in
// its own place, then the bytes into B, G, R pixels. Every function gives
// exactly the bytes of SixteenToEight or TLinearMap sample by sample; they
// are written as branch-free loops over rows so that the compiler turns
// them into vector code (DeepSamples.cpp is built for that).

// Count 16-bit samples onto 8 bits.
void SixteenToEightRow(const uint16_t* Samples, size_t Count, uint8_t* Out);

// Count float samples through Map onto 8 bits. The second form also widens
// Low and High by the finite samples (infinities and NaN are no data).
void MapFloatRow(const float* Samples, size_t Count, const TLinearMap& Map, uint8_t* Out);
void MapFloatRow(const float* Samples, size_t Count, const TLinearMap& Map, uint8_t* Out,
                 float& Low, float& High);

// Float samples as CFITSIO gives them when asked to check for blanks: every
// NaN and infinity becomes NaN (no data), every zero and denormal +0.
void BlankLikeCfitsio(float* Samples, size_t Count);
// The same for samples as a FITS file stores them, big-endian.
void BlankBigEndianFloats(float* Samples, size_t Count);
// Big-endian 16-bit samples into this machine's order.
void SwapBytes16(uint16_t* Samples, size_t Count);

// Count 16-bit samples plus Zero through Map: Map(float(Raw[I] + Zero)),
// for a whole Zero that keeps every sum a float exactly (|Zero| <= 65536).
void MapShortRow(const int16_t* Raw, size_t Count, float Zero, const TLinearMap& Map,
                 uint8_t* Out);

// Widens Low and High by the finite ones of Count samples.
void WidenFiniteRange(const float* Samples, size_t Count, float& Low, float& High);

// The common layouts, samples into B, G, R pixels: grey (one sample a
// pixel) or R, G, B (three), through bytes on the stack a piece at a time.
void SixteenToBgr(const uint16_t* Samples, size_t Pixels, bool Grey, uint8_t* Out);
void MapFloatToBgr(const float* Samples, size_t Pixels, bool Grey, const TLinearMap& Map,
                   uint8_t* Out);
// The same, widening Low and High by the finite samples as it goes.
void MapFloatToBgr(const float* Samples, size_t Pixels, bool Grey, const TLinearMap& Map,
                   uint8_t* Out, float& Low, float& High);

// Pixels of Step bytes onto B, G, R: grey (the first byte thrice) or colour
// (the first three bytes, R, G, B, reversed).
void GreyToBgr(const uint8_t* Grey, size_t Pixels, size_t Step, uint8_t* Out);
void RgbToBgr(const uint8_t* Rgb, size_t Pixels, size_t Step, uint8_t* Out);
// Three planes of Pixels bytes into B, G, R pixels.
void PlanesToBgr(const uint8_t* Red, const uint8_t* Green, const uint8_t* Blue, size_t Pixels,
                 uint8_t* Out);

// Asks the watcher every Every units of work (rows, mostly) through
// ContinueLoading, with the fraction done.
class TProgressPacer {
public:
    TProgressPacer(ILoadProgress* Progress, int64_t Total, int64_t Every = 16)
        : FProgress(Progress), FTotal(Total > 0 ? Total : 1), FEvery(Every > 0 ? Every : 1) {}

    void Step(int64_t Units = 1) {
        FDone += Units;
        FSince += Units;
        if (FProgress == nullptr || FSince < FEvery) return;
        FSince = 0;
        Ask();
    }
    // Asks now, whatever the count.
    void Ask() {
        if (FProgress == nullptr) return;
        ContinueLoading(FProgress, double(FDone) / double(FTotal));
    }

private:
    ILoadProgress* FProgress;
    int64_t FTotal;
    int64_t FEvery;
    int64_t FDone = 0;
    int64_t FSince = 0;
};

}  // namespace trosk
