// Self
#include "measure/Series.h"

// Standard
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

namespace trosk {

namespace {

// MAD of a normal distribution times this is its sigma.
constexpr double MadToSigma = 1.4826;
// A MAD below this many pixels is taken as this: a series of identical
// frames must not make a hundredth of a pixel an outlier.
constexpr double SmallestMadPx = 0.05;

// V must not be empty. nth_element leaves nothing greater than the upper middle value in front of
// it, so for an even count the largest of that part is the lower middle. {1, 9, 3, 5} gives (5 +
// 3) / 2 = 4.
double Median(std::vector<double> V) {
    const size_t N = V.size();
    std::nth_element(V.begin(), V.begin() + long(N / 2), V.end());
    const double Upper = V[N / 2];
    if (N % 2 == 1) return Upper;
    return (Upper + *std::max_element(V.begin(), V.begin() + long(N / 2))) / 2;
}

struct TRobustBand {
    double Centre = 0, HalfWidth = 0;
    bool Holds(double V) const { return std::fabs(V - Centre) <= HalfWidth; }
};

// Median and MAD barely move when a few frames are far off, unlike mean and deviation. Axes of
// 400, 401 and 402 px at 4 sigmas give 401 ± 5.93; identical frames still get ± 0.30.
TRobustBand Band(const std::vector<double>& V, double Sigmas) {
    const double M = Median(V);
    std::vector<double> Deviations;
    Deviations.reserve(V.size());
    for (double X : V) Deviations.push_back(std::fabs(X - M));
    const double Mad = std::max(Median(Deviations), SmallestMadPx);
    return {M, Sigmas * MadToSigma * Mad};
}

// Needs at least one value; a single one has no spread and gets zero for both errors.
TAxisStatistics Statistics(const std::vector<double>& V) {
    TAxisStatistics S;
    const double N = double(V.size());
    for (double X : V) S.Mean += X;
    S.Mean /= N;
    double Sum = 0;
    for (double X : V) Sum += (X - S.Mean) * (X - S.Mean);
    S.Scatter = V.size() > 1 ? std::sqrt(Sum / (N - 1)) : 0;
    S.StandardError = S.Scatter / std::sqrt(N);
    return S;
}

std::string Decimal(double V, int Digits) {
    char Text[48];
    std::snprintf(Text, sizeof Text, "%.*f", Digits, V);
    std::string S = Text;
    std::replace(S.begin(), S.end(), '.', ',');
    return S;
}

}  // namespace

std::vector<int32_t> SeriesFrames(int32_t Count, int32_t Max) {
    std::vector<int32_t> Frames;
    if (Count <= 0 || Max <= 0) return Frames;
    if (Count <= Max) {
        for (int32_t I = 0; I < Count; ++I) Frames.push_back(I);
        return Frames;
    }
    // The even spacing below divides by Max - 1.
    if (Max == 1) return {0};
    // Count 11 and Max 4 give 0, 3, 7, 10. Count exceeds Max here, so the spacing is above 1 and
    // no frame comes twice. The product is formed in double, where it cannot overflow an int32_t.
    for (int32_t K = 0; K < Max; ++K)
        Frames.push_back(static_cast<int32_t>(std::llround(double(K) * (Count - 1) / (Max - 1))));
    return Frames;
}

TSeriesResult FitSeries(int32_t FrameCount, const TSeriesFrameReader& Read, TPointD A, TPointD B,
                        const TSeriesOptions& Options, const TSeriesProgress& Progress) {
    TSeriesResult R;
    R.FramesInVideo = FrameCount;
    const std::vector<int32_t> Frames = SeriesFrames(FrameCount, Options.MaxFrames);
    struct TFit {
        int32_t Frame;
        double Major, Minor;
    };
    std::vector<TFit> Fits;
    // The disc drifts with the seeing and the mount: the stroke follows the
    // last disc found.
    const TPointD StrokeCentre{(A.X + B.X) / 2, (A.Y + B.Y) / 2};
    // Measured from the drawn stroke's centre, not added up from frame to frame, so errors do not
    // accumulate. A failed frame leaves it as it was.
    TPointD Shift;
    TBitmap24 Frame;
    for (size_t K = 0; K < Frames.size(); ++K) {
        ++R.FramesTried;
        bool Ok = false;
        try {
            Read(Frames[K], Frame);
            const TDiscFit Fit = FitDisc(Frame, {A.X + Shift.X, A.Y + Shift.Y},
                                         {B.X + Shift.X, B.Y + Shift.Y}, Options.Prior);
            // A fit with a non-finite axis counts as failed; a NaN would upset the ordering in
            // Median.
            if (Fit.Found && std::isfinite(Fit.MajorPx) && std::isfinite(Fit.MinorPx)) {
                Fits.push_back({Frames[K], Fit.MajorPx, Fit.MinorPx});
                Shift = {Fit.CentreX - StrokeCentre.X, Fit.CentreY - StrokeCentre.Y};
                Ok = true;
            }
        } catch (const std::exception&) {
            // An unreadable frame is a failed frame; the series goes on.
        }
        if (!Ok) ++R.FramesFailed;
        // Asked after failed frames too. Cancelling returns no statistics, however many discs were
        // already fitted.
        if (Progress && !Progress(double(K + 1) / double(Frames.size()))) {
            R.End = TSeriesEnd::Cancelled;
            R.Message = "Serienmessung abgebrochen";
            return R;
        }
    }
    // Two values lie equally far from their median, so a band could not tell which of them is
    // wrong.
    if (Fits.size() >= 3) {
        std::vector<double> Majors, Minors;
        for (const TFit& F : Fits) Majors.push_back(F.Major), Minors.push_back(F.Minor);
        const TRobustBand MajorBand = Band(Majors, Options.OutlierSigmas);
        const TRobustBand MinorBand = Band(Minors, Options.OutlierSigmas);
        std::vector<TFit> Kept;
        for (const TFit& F : Fits) {
            // Both axes must hold, so that the major and minor statistics come from the same
            // frames.
            if (MajorBand.Holds(F.Major) && MinorBand.Holds(F.Minor))
                Kept.push_back(F);
            else
                ++R.FramesOutliers;
        }
        Fits.swap(Kept);
    }
    if (Fits.size() < 2) {
        R.End = TSeriesEnd::TooFewFrames;
        R.Message = "Zu wenige Bilder mit erkennbarer Scheibe für eine Serie (" +
                    std::to_string(Fits.size()) + " von " + std::to_string(R.FramesTried) + ")";
        return R;
    }
    // Every frame tried is by now counted once as used, failed or outlier.
    std::vector<double> Majors, Minors;
    for (const TFit& F : Fits) {
        Majors.push_back(F.Major);
        Minors.push_back(F.Minor);
        R.UsedFrames.push_back(F.Frame);
    }
    R.FramesUsed = static_cast<int32_t>(Fits.size());
    R.Major = Statistics(Majors);
    R.Minor = Statistics(Minors);
    return R;
}

TSeriesSummary SummariseSeries(const TSeriesResult& R) {
    TSeriesSummary S;
    // Other ends carry no statistics, so the texts stay empty.
    if (R.End != TSeriesEnd::Done) return S;
    S.MajorPx = R.Major.Mean;
    S.MajorSigmaPx = R.Major.StandardError;
    S.Lengths = Decimal(R.Major.Mean, 1) + " ± " + Decimal(R.Major.StandardError, 2) + " × " +
                Decimal(R.Minor.Mean, 1) + " ± " + Decimal(R.Minor.StandardError, 2) + " px";
    S.Basis = "aus Serie: " + std::to_string(R.FramesUsed) + " von " + std::to_string(R.FramesTried) +
              " Bildern (" + std::to_string(R.FramesFailed) + " ohne Scheibe, " +
              std::to_string(R.FramesOutliers) + " Ausreißer; Streuung je Bild " +
              Decimal(R.Major.Scatter, 2) + " / " + Decimal(R.Minor.Scatter, 2) + " px)";
    return S;
}

}  // namespace trosk
