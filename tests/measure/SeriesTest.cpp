// The disc fitted over a series of frames: mean, standard error and scatter
// per axis, frames without a disc and outliers left out and counted.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "SyntheticDisc.h"
#include "measure/Series.h"

namespace trosk {
namespace {

constexpr double TrueMajor = 90, TrueMinor = 84;

// Frame I of a small video: the disc wanders and the seeing changes.
test::TDiscScene Scene(int32_t I) {
    test::TDiscScene S;
    S.Width = S.Height = 140;
    S.CentreX = 70 + 2.0 * std::sin(I * 1.3);
    S.CentreY = 70 + 2.0 * std::cos(I * 0.7);
    S.MajorPx = TrueMajor;
    S.MinorPx = TrueMinor;
    S.LimbDarkening = 0.5;
    // The blur repeats every five frames: I = 0 to 4 gives 1.2, 1.5, 1.8, 1.35 and 1.65 px.
    S.BlurPx = 1.2 + 0.6 * ((I * 7) % 5) / 4.0;
    S.NoiseGrey = 3;
    // Each frame has its own seed, yet every run gets the same pictures.
    S.Seed = uint32_t(100 + I);
    return S;
}

std::array<TPointD, 2> Stroke() { return test::StrokeAcross(Scene(0), 0, 0, 1.5, -1.0); }

TEST(Series, EvenSampleOfTheFrames) {
    EXPECT_EQ(SeriesFrames(4, 300), (std::vector<int32_t>{0, 1, 2, 3}));
    const std::vector<int32_t> F = SeriesFrames(1000, 300);
    ASSERT_EQ(F.size(), 300u);
    EXPECT_EQ(F.front(), 0);
    EXPECT_EQ(F.back(), 999);
    // Finding no neighbour pair with left >= right proves the indices strictly increase, so no
    // frame is sampled twice.
    EXPECT_TRUE(std::adjacent_find(F.begin(), F.end(), std::greater_equal<int32_t>()) == F.end());
    EXPECT_EQ(SeriesFrames(10, 1), (std::vector<int32_t>{0}));
    EXPECT_TRUE(SeriesFrames(0, 300).empty());
}

TEST(Series, MeanErrorAndScatterWithBadFramesCounted) {
    constexpr int32_t Count = 12;
    constexpr int32_t Blank = 4, Larger = 7, Unreadable = 9;
    const auto Read = [](int32_t I, TBitmap24& Picture) {
        // A throwing reader must cost only this frame, not end the series.
        if (I == Unreadable) throw std::runtime_error("Stream-Read-Fehler");
        test::TDiscScene S = Scene(I);
        if (I == Blank) S.DiscLevel = S.SkyLevel;  // clouds: no disc
        if (I == Larger) S.MajorPx = S.MinorPx = 110;  // a frame of another planet, say
        test::RenderDisc(S, Picture);
    };
    const auto [A, B] = Stroke();
    const TSeriesResult R = FitSeries(Count, Read, A, B);
    ASSERT_EQ(R.End, TSeriesEnd::Done) << R.Message;
    EXPECT_EQ(R.FramesTried, Count);
    // Blank and Unreadable; Larger does yield a disc, so it counts as an outlier instead, leaving
    // 12 - 3 = 9 used.
    EXPECT_EQ(R.FramesFailed, 2);
    EXPECT_EQ(R.FramesOutliers, 1);
    EXPECT_EQ(R.FramesUsed, Count - 3);
    EXPECT_EQ(std::count(R.UsedFrames.begin(), R.UsedFrames.end(), Larger), 0);
    EXPECT_NEAR(R.Major.Mean, TrueMajor, 0.6);
    EXPECT_NEAR(R.Minor.Mean, TrueMinor, 0.6);
    EXPECT_GT(R.Major.Scatter, 0.0);
    EXPECT_LT(R.Major.Scatter, 1.0);
    // With nine frames used, the standard error is a third of the scatter.
    EXPECT_NEAR(R.Major.StandardError, R.Major.Scatter / std::sqrt(double(R.FramesUsed)), 1e-12);

    const TSeriesSummary S = SummariseSeries(R);
    EXPECT_NE(S.Basis.find("9 von 12 Bildern (2 ohne Scheibe, 1 Ausreißer"), std::string::npos) << S.Basis;
    EXPECT_NE(S.Lengths.find(" px"), std::string::npos);
}

TEST(Series, CancelStopsAndTooFewFramesSaySo) {
    const auto Read = [](int32_t I, TBitmap24& Picture) { test::RenderDisc(Scene(I), Picture); };
    const auto [A, B] = Stroke();
    int Asked = 0;
    // The callback returns true twice and false on its third call, so the series ends after three
    // of 50 frames.
    const TSeriesResult Stopped =
        FitSeries(50, Read, A, B, {}, [&Asked](double) { return ++Asked < 3; });
    EXPECT_EQ(Stopped.End, TSeriesEnd::Cancelled);
    EXPECT_EQ(Stopped.FramesTried, 3);

    const auto Nothing = [](int32_t I, TBitmap24& Picture) {
        test::TDiscScene S = Scene(I);
        S.DiscLevel = S.SkyLevel;
        test::RenderDisc(S, Picture);
    };
    const TSeriesResult Empty = FitSeries(3, Nothing, A, B);
    EXPECT_EQ(Empty.End, TSeriesEnd::TooFewFrames);
    EXPECT_EQ(Empty.FramesFailed, 3);
    EXPECT_FALSE(Empty.Message.empty());
}

}  // namespace
}  // namespace trosk
