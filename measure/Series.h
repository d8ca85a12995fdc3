// The disc measured in many frames of a video: seeing blurs and bends each
// frame differently, so the spread of the single fits is an honest
// uncertainty of the mean. Pure C++, no Qt, no file: the frames come from a
// reader the caller gives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "measure/Limb.h"
#include "platform/Graphics.h"

namespace trosk {

struct TSeriesOptions {
    // At most this many frames are fitted, spread evenly over the video.
    int32_t MaxFrames = 300;
    // A frame whose axis lies further than this many robust sigmas (1.4826
    // median absolute deviations) from the median is an outlier.
    double OutlierSigmas = 4.0;
    TDiscPrior Prior;
};

struct TAxisStatistics {
    double Mean = 0;
    double StandardError = 0;  // of the mean: Scatter / sqrt(n)
    double Scatter = 0;        // one frame's standard deviation (n - 1)
};

// Why a series ended.
enum class TSeriesEnd { Done, Cancelled, TooFewFrames };

struct TSeriesResult {
    TSeriesEnd End = TSeriesEnd::Done;
    int32_t FramesInVideo = 0;
    int32_t FramesTried = 0;   // frames the series looked at (even sample)
    int32_t FramesUsed = 0;    // in the statistics
    int32_t FramesFailed = 0;  // unreadable, or the fit found no disc
    int32_t FramesOutliers = 0;
    TAxisStatistics Major, Minor;
    std::vector<int32_t> UsedFrames;  // frame numbers (0-based) in the statistics
    std::string Message;              // German, for TooFewFrames and Cancelled
};

// The frames a series fits: all when Count <= Max, else Max frames spread
// evenly from the first to the last.
std::vector<int32_t> SeriesFrames(int32_t Count, int32_t Max);

// Reads frame Index into Picture; may throw (the frame then counts as failed).
using TSeriesFrameReader = std::function<void(int32_t Index, TBitmap24& Picture)>;
// Asked after each frame with the share done (0..1); false stops the series.
using TSeriesProgress = std::function<bool(double Fraction)>;

// Fits the disc in the frames of a video with FrameCount frames. A and B:
// the stroke across the disc as drawn on one frame; it follows the disc's
// drift from frame to frame. At least two frames must remain for a result.
TSeriesResult FitSeries(int32_t FrameCount, const TSeriesFrameReader& Read, TPointD A, TPointD B,
                        const TSeriesOptions& Options = {}, const TSeriesProgress& Progress = {});

// What a series measured, as a measurement list shows it.
struct TSeriesSummary {
    std::string Lengths;  // "405,9 ± 0,3 × 380,2 ± 0,3 px"
    std::string Basis;    // "aus Serie: 187 von 200 Bildern (9 ohne Scheibe, 4 Ausreißer)"
    double MajorPx = 0, MajorSigmaPx = 0;  // mean and its standard error
};
TSeriesSummary SummariseSeries(const TSeriesResult& Result);

}  // namespace trosk
