// The measuring session: what one measurement is, below the window. It holds
// the inputs with where each came from (pixel size; the extent as typed or
// the apparent sizes of a body from the ephemeris; the optional aperture),
// the picture's name and capture time, the last stroke, its snapped ends,
// the last disc fit and the list of measurements taken over, and it computes
// every figure derived from them. The window only shows what the session
// says and forwards the user's actions. Pure C++, no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "measure/Limb.h"
#include "measure/Series.h"
#include "platform/Graphics.h"

namespace trosk {

// Arcseconds per radian / 1000: a focal length in mm from a length in pixels,
// a pixel size in micrometres and an apparent size in arcseconds. The classic
// stroke meter's focal field keeps its own factor 206.
constexpr double ArcsecPerRadianMilli = 206.265;

// Length × pixel size × 206.265 ÷ extent; NaN when an input is not greater
// than 0 or the result is not finite.
double FocalLengthMm(double LengthPx, double PixelSizeUm, double ExtentArcsec);

struct TMeasurement {
    std::string File;     // file name without folder
    std::string TimeUtc;  // capture time "YYYY-MM-DD HH:MM:SS" UTC, empty when unknown
    std::string Subject;  // German body name ("Jupiter") or "Sternfeld"
    std::string Lengths;  // what was measured, as shown ("405.9 × 380.2 px", "1.234″/px")
    double FocalMm = 0;
    double FocalSigmaMm = 0;  // one sigma; 0 = not known
    std::string Basis;        // "aus Scheibenanpassung, Äquator und Pol", "aus Plattenlösung", ...
};

// Where the apparent size came from.
enum class TSizeSource : int32_t {
    Typed,      // the extent field as the user typed it
    Ephemeris,  // the planet dialog, for a body and a moment
};

// The apparent sizes of a body as the ephemeris gives them (0 = unknown).
struct TBodySizes {
    std::string Body;     // German name, "Jupiter"
    std::string TimeUtc;  // the moment they hold for, "YYYY-MM-DD HH:MM:SS"
    double EquatorialArcsec = 0;
    double PolarArcsec = 0;  // as seen, the tilt of the pole included
    double RingArcsec = 0;   // Saturn's ring across; 0 for the others
};

enum class TResultKind : int32_t {
    None,           // nothing measured on this picture yet, or a stroke under way
    HandStroke,     // a stroke as the hand drew it
    SnappedStroke,  // a stroke whose ends were snapped to the limb
    DiscFit,        // an ellipse fitted to the disc
    NoDisc,         // a fit was asked for and found no disc
};

// One axis of a fit (or the stroke) against its own apparent size.
struct TAxisFocal {
    std::string Name;  // "Äquator", "Pol", "Ring", "Länge"
    double LengthPx = 0, LengthSigmaPx = 0;
    double SizeArcsec = 0;
    double FocalMm = 0, FocalSigmaMm = 0;  // NaN focal when the inputs give none
};

// The one result the window shows, with its basis in words.
struct THeadline {
    TResultKind Kind = TResultKind::None;
    bool HasFocal = false;
    double FocalMm = 0;
    double FocalSigmaMm = 0;    // 0 when a caution stands instead of an uncertainty
    std::string Text;           // "Brennweite: 3729 ± 3 mm"; empty with nothing measured
    std::string Basis;          // "aus Scheibenanpassung, Äquator und Pol"
    std::string Caution;        // German words; empty when the result can be trusted as stated
    std::string Lengths;        // "405.9 × 380.2 px"
    std::vector<TAxisFocal> Axes;
    std::vector<std::string> Details;  // further lines: axes, image scale, focal ratio, sampling
};

// Mean over the list of measurements.
struct TListSummary {
    int32_t Count = 0;
    bool Weighted = false;      // by the entries' sigmas; false when one has none
    double MeanMm = 0;
    double StandardErrorMm = 0;  // of the mean; 0 when it cannot be told (one entry without sigma)
    double ScatterMm = 0;        // sample standard deviation of the entries; 0 below two
    std::string Text;            // "Mittel (gewichtet): 3729 ± 2 mm · Streuung 4 mm · 3 Messungen"
};

class TMeasureSession {
public:
    // Called after every change of an input or a result (not during a stroke's moves).
    void SetObserver(std::function<void()> Observer) { FObserver = std::move(Observer); }

    // Inputs.
    void SetPixelSizeUm(double PixelSizeUm);
    double PixelSizeUm() const { return FPixelSizeUm; }
    // The extent field as typed: the size of whatever a stroke crosses. Drops
    // the sizes from the ephemeris.
    void SetExtentTyped(double ExtentArcsec);
    // The planet dialog's sizes; Extent is what it put into the extent field
    // (the equatorial, polar or ring size as chosen there).
    void SetBodySizes(const TBodySizes& Sizes, double ExtentArcsec);
    double ExtentArcsec() const { return FExtentArcsec; }
    TSizeSource ExtentSource() const { return FSource; }
    const std::optional<TBodySizes>& BodySizes() const { return FBody; }
    // Optional aperture in mm (0 or less: none), for the focal ratio and sampling.
    void SetApertureMm(double ApertureMm);
    // What the ephemeris says of the disc's shape, for the fit.
    TDiscPrior Prior() const;

    // The picture measured on. A new picture forgets the stroke, snap and fit.
    // The picture is not copied: it must stay alive and unchanged while set.
    void SetPicture(const TBitmap24* Picture, const std::string& File, const std::string& TimeUtc);
    const std::string& File() const { return FFile; }
    const std::string& TimeUtc() const { return FTimeUtc; }

    // A stroke begins: the last result no longer applies.
    void BeginStroke();
    // A stroke ended between two picture points as the hand put them.
    // ClassicLengthPx is the stroke meter's whole-pixel length, which the
    // classic focal field works from.
    void EndStroke(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t ClassicLengthPx);
    // The same with the ends as precisely as the pointer placed them (between
    // whole pixels when the picture is shown enlarged). Each stands in for its
    // whole-pixel end when it lies within half a pixel of it; otherwise (the
    // pointer went elsewhere since) the whole pixel counts. The classic focal
    // field keeps the whole-pixel length.
    void EndStroke(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t ClassicLengthPx,
                   TPointD PreciseStart, TPointD PreciseEnd);
    // Snaps the ends of a stroke onto the limb of the picture. When an end
    // reached a limb, the snapped stroke becomes the result and true comes
    // back (the window then measures between the rounded ends); otherwise
    // nothing changes. A and B are whole pixels; where they are those of the
    // hand stroke last ended (and no stroke has begun since), its precise
    // ends are snapped from instead.
    bool SnapStroke(TPointD A, TPointD B);
    // The same from precise ends (between whole pixels when the picture is
    // shown enlarged), each used where it lies within half a pixel of its
    // whole-pixel end A or B, as in EndStroke.
    bool SnapStroke(TPointD A, TPointD B, TPointD PreciseA, TPointD PreciseB);
    // The stroke meter's whole-pixel length of the stroke it last measured
    // (a snapped stroke is measured again between its rounded ends).
    void SetClassicLength(int32_t ClassicLengthPx);
    // Fits the disc that the last stroke (snapped, if it was) crossed.
    void FitDisc();
    // The same two steps with ends or a fit found elsewhere.
    void UseSnap(const std::array<TSnappedEnd, 2>& Ends);
    void UseFit(const TDiscFit& Fit);

    // Whether the classic focal field shows a result, and its text now.
    bool HasClassicResult() const { return FClassicLength.has_value(); }
    std::string ClassicFocalText() const;

    TResultKind Kind() const { return FKind; }
    const std::array<TPointD, 2>& StrokeEnds() const { return FStroke; }
    // The stroke's ends rounded to whole pixels (X1, Y1, X2, Y2), as the
    // stroke meter measures and draws a stroke.
    std::array<int32_t, 4> StrokeInPixels() const;
    bool HasSnap() const { return FKind == TResultKind::SnappedStroke; }
    const std::array<TSnappedEnd, 2>& LastSnap() const { return FSnap; }
    bool HasFit() const { return FKind == TResultKind::DiscFit || FKind == TResultKind::NoDisc; }
    const TDiscFit& LastFit() const { return FFit; }
    // The fitted ellipse as a closed polygon of picture pixels (empty without a fit).
    std::vector<std::array<int32_t, 2>> Outline() const;

    // The headline result of what was measured last, from the present inputs.
    THeadline Headline() const;
    // The present result as an entry of the list; nothing without a focal length.
    std::optional<TMeasurement> Current() const;

    // The list of measurements, for the run.
    bool AddCurrent();  // "Messung übernehmen": false when there is nothing to add
    // A disc fitted over a video's frames as an entry of the list, from the
    // present inputs: each axis's mean with its standard error against its own
    // apparent size (the equator against the equatorial size, the pole against
    // the polar one when the planet dialog gave them). Nothing when the series
    // did not end with a result or the inputs give no focal length.
    // File and time are the picture's as set; the caller may name better ones.
    std::optional<TMeasurement> SeriesMeasurement(const TSeriesResult& Series) const;
    void AddMeasurement(const TMeasurement& M);
    void RemoveMeasurement(size_t Index);
    const std::vector<TMeasurement>& Measurements() const { return FList; }
    TListSummary Summary() const;
    // The list as tab-separated text with a header line, for a spreadsheet.
    std::string ListAsTsv() const;

private:
    void Changed();
    THeadline StrokeHeadline() const;
    THeadline FitHeadline() const;
    void AddDerived(THeadline& H) const;

    std::function<void()> FObserver;
    double FPixelSizeUm = 0;
    double FExtentArcsec = 0;
    TSizeSource FSource = TSizeSource::Typed;
    std::optional<TBodySizes> FBody;
    double FApertureMm = 0;

    const TBitmap24* FPicture = nullptr;
    std::string FFile, FTimeUtc;
    TResultKind FKind = TResultKind::None;
    std::array<TPointD, 2> FStroke{};
    std::array<TSnappedEnd, 2> FSnap{};
    // FStroke holds a hand stroke's ends as precisely as the pointer put them.
    bool FHandEnds = false;
    TDiscFit FFit;
    std::optional<int32_t> FClassicLength;

    std::vector<TMeasurement> FList;
};

// A plate solution as an entry of the list: the image scale (″/px) and its
// sigma with the pixel size give the focal length; Stars matched. Nothing when
// the scale or the pixel size is not greater than 0.
std::optional<TMeasurement> PlateMeasurement(double ArcsecPerPixel, double ArcsecPerPixelSigma,
                                             int32_t Stars, double PixelSizeUm,
                                             const std::string& File, const std::string& TimeUtc);

// "YYYY-MM-DD HH:MM:SS" for seconds since 1970 UTC; empty when out of range.
std::string FormatUtc(double UnixSeconds);
// A number with the German decimal comma whatever the locale, Decimals after it.
std::string FormatFixed(double Value, int Decimals);

}  // namespace trosk
