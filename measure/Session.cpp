/*
 * Turns a length in a picture, the pixel size and an angular extent into a focal length with its
 * uncertainty, and keeps a list of such results. FKind tells which of the stored stroke, snap and
 * fit is current; mutators update that state and then notify the observer, while headline, outline
 * and measurement are computed from it on demand. A stroke has to be ended before the disc fit,
 * which starts from its ends. Current turns the headline into a list entry, whereas series and
 * plate results become entries directly. One weighted mean serves the axes, the series and the
 * list.
 */
#include "measure/Session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>

#include "measure/StrokeMeter.h"

namespace trosk {

namespace {

constexpr double Pi = 3.14159265358979323846;
// An end the hand placed is where the user meant it within about a pixel.
constexpr double HandPlacedSigmaPx = 1.0;
// The planetary rule: the focal ratio about 3 to 5 times the pixel size in micrometres.
constexpr double SamplingLow = 3.0;
constexpr double SamplingHigh = 5.0;
// Axes that disagree by more than this many sigmas (reduced chi-square
// above its square) are reported in words.
constexpr double DisagreementSigmas = 3.0;
// The outline of the fitted ellipse: a vertex about every few pixels.
constexpr double OutlineStepPx = 6.0;
// At 6 px a vertex, these limits take over for outlines shorter than about 144 px or longer than
// about 4320 px.
constexpr int OutlineMinVertices = 24;
constexpr int OutlineMaxVertices = 720;

// A precise end stands in for its whole-pixel end where it lies within half a
// pixel of it; one that does not belong to it (a point from an earlier pointer
// position, or not a number) is not used.
TPointD PreciseOr(TPointD Whole, TPointD Precise) {
    // The margin admits an end that lies exactly half a pixel away despite rounding. Comparisons
    // with NaN are false and so choose Whole. The coordinates are taken or dropped together: for
    // Whole 10, 10.4 is used and 10.7 is not.
    constexpr double Half = 0.5 + 1e-6;
    return std::abs(Precise.X - Whole.X) <= Half && std::abs(Precise.Y - Whole.Y) <= Half ? Precise
                                                                                          : Whole;
}

int32_t RoundToPixel(double V) {
    const double Limit = std::numeric_limits<int32_t>::max();
    if (!std::isfinite(V)) return 0;
    // Clamped before rounding, because converting a value outside the integer's range has no
    // defined result. Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int32_t>(std::lround(std::clamp(V, -Limit, Limit)));
}

// "3729 ± 3 mm"; the uncertainty shown is at least 1 mm.
std::string FocalWithSigma(double Focal, double Sigma) {
    // Rounded up, so that the shown uncertainty does not understate the computed one: 2.2 shows as
    // 3.
    return FormatFixed(Focal, 0) + " ± " + FormatFixed(std::max(1.0, std::ceil(Sigma)), 0) + " mm";
}

// "A", "A und B", "A, B und C".
std::string JoinNames(const std::vector<std::string>& Names) {
    std::string Out;
    for (size_t I = 0; I < Names.size(); ++I) {
        if (I > 0) Out += I + 1 == Names.size() ? " und " : ", ";
        Out += Names[I];
    }
    return Out;
}

// The weighted mean of several estimates with their sigmas. The sigma of the
// mean is widened by the scatter when the estimates disagree by more than
// their sigmas say (the Birge ratio); Chi2 per degree of freedom comes back
// for the caller's judgement. Unweighted when a sigma is missing.
struct TCombined {
    double Mean = 0, Sigma = 0, ReducedChi2 = 0, Scatter = 0;
    bool Weighted = false;
};

// Two values 1000 and 1040, each ± 10, have the mean 1020 and a first sigma of 7.07. Chi-square is
// 4 + 4 = 8 for one degree of freedom, so the sigma grows by the root of 8 to 20. An empty list
// gives all zeros.
TCombined Combine(const std::vector<std::pair<double, double>>& Values) {
    TCombined C;
    const size_t N = Values.size();
    if (N == 0) return C;
    double Sum = 0;
    for (const auto& V : Values) Sum += V.first;
    const double Plain = Sum / static_cast<double>(N);
    // The scatter is taken about the plain mean, also when the result is weighted.
    if (N > 1) {
        double SumSq = 0;
        for (const auto& V : Values) SumSq += (V.first - Plain) * (V.first - Plain);
        C.Scatter = std::sqrt(SumSq / static_cast<double>(N - 1));
    }
    // One missing sigma makes the whole mean unweighted, since its weight 1 / 0 would swamp the
    // others. ReducedChi2 then stays 0, so the callers' disagreement warnings do not appear.
    C.Weighted = std::all_of(Values.begin(), Values.end(), [](const auto& V) {
        return V.second > 0 && std::isfinite(V.second);
    });
    if (!C.Weighted) {
        C.Mean = Plain;
        C.Sigma = N > 1 ? C.Scatter / std::sqrt(static_cast<double>(N)) : 0;
        return C;
    }
    double W = 0, WX = 0;
    for (const auto& V : Values) {
        const double Wi = 1 / (V.second * V.second);
        W += Wi;
        WX += Wi * V.first;
    }
    C.Mean = WX / W;
    C.Sigma = 1 / std::sqrt(W);
    if (N > 1) {
        double Chi2 = 0;
        for (const auto& V : Values) Chi2 += std::pow((V.first - C.Mean) / V.second, 2);
        C.ReducedChi2 = Chi2 / static_cast<double>(N - 1);
        // Agreement better than expected does not shrink the sigma.
        if (C.ReducedChi2 > 1) C.Sigma *= std::sqrt(C.ReducedChi2);
    }
    return C;
}

std::string EndName(size_t I) { return I == 0 ? "Startende" : "Stoppende"; }

// A tab or line break inside a field would shift the columns or split the row in ListAsTsv.
std::string CleanField(std::string S) {
    for (char& C : S)
        if (C == '\t' || C == '\n' || C == '\r') C = ' ';
    return S;
}

}  // namespace

// Proportional to the length and inverse to the extent: twice the pixels double the result, twice
// the arcseconds halve it. The negated tests turn away NaN as well as zero and negative input, so
// callers need to check only the result with isfinite.
double FocalLengthMm(double LengthPx, double PixelSizeUm, double ExtentArcsec) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    if (!(LengthPx > 0) || !(PixelSizeUm > 0) || !(ExtentArcsec > 0)) return NaN;
    const double F = LengthPx * PixelSizeUm * ArcsecPerRadianMilli / ExtentArcsec;
    return std::isfinite(F) ? F : NaN;
}

std::string FormatFixed(double Value, int Decimals) {
    if (!std::isfinite(Value)) return "–";
    // The largest double has 309 digits before the point; this leaves room for the sign, the point
    // and some 80 decimals. If the text does not fit, to_chars reports an error and the dash is
    // returned.
    char Buffer[400];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value,
                                      std::chars_format::fixed, std::max(0, Decimals));
    if (Result.ec != std::errc()) return "–";
    std::string Text(Buffer, Result.ptr);
    // No "-0" for a value that rounds to zero.
    if (!Text.empty() && Text[0] == '-' &&
        Text.find_first_not_of("-0.") == std::string::npos)
        Text.erase(0, 1);
    // The German decimal comma, as in the series and plate texts and what a
    // German spreadsheet reads from the clipboard.
    std::replace(Text.begin(), Text.end(), '.', ',');
    return Text;
}

std::string FormatUtc(double UnixSeconds) {
    // Years 1 to 9999 only.
    if (!std::isfinite(UnixSeconds) || UnixSeconds < -62135596800.0 ||
        UnixSeconds > 253402300799.0)
        return {};
    // Rounds down also before 1970: -0.5 is 23:59:59 of the day before the epoch, where a plain
    // cast would give 00:00:00.
    const std::time_t T = static_cast<std::time_t>(std::floor(UnixSeconds));
    std::tm Tm{};
    if (!gmtime_r(&T, &Tm)) return {};
    char Buffer[32];
    const size_t N = std::strftime(Buffer, sizeof Buffer, "%Y-%m-%d %H:%M:%S", &Tm);
    return std::string(Buffer, N);
}

// Mutators call this last, because the observer runs at once and may read the session back.
// Setters notify even when the value is the same.
void TMeasureSession::Changed() {
    if (FObserver) FObserver();
}

void TMeasureSession::SetPixelSizeUm(double PixelSizeUm) {
    FPixelSizeUm = PixelSizeUm;
    Changed();
}

// A typed extent describes one length only, so the body goes: polar and ring sizes no longer shape
// the prior or add axes to the fit's headline.
void TMeasureSession::SetExtentTyped(double ExtentArcsec) {
    FExtentArcsec = ExtentArcsec;
    FSource = TSizeSource::Typed;
    FBody.reset();
    Changed();
}

// ExtentArcsec is what strokes are measured against; a disc fit uses the sizes in Sizes axis by
// axis.
void TMeasureSession::SetBodySizes(const TBodySizes& Sizes, double ExtentArcsec) {
    FExtentArcsec = ExtentArcsec;
    FSource = TSizeSource::Ephemeris;
    FBody = Sizes;
    Changed();
}

void TMeasureSession::SetApertureMm(double ApertureMm) {
    FApertureMm = ApertureMm;
    Changed();
}

// Ratios of the body's sizes, for example 42″ polar to 45″ equatorial gives 0.933. A ratio whose
// size is not known keeps the default of TDiscPrior.
TDiscPrior TMeasureSession::Prior() const {
    TDiscPrior Prior;
    if (FBody && FBody->EquatorialArcsec > 0) {
        if (FBody->PolarArcsec > 0) Prior.PolarToEquatorial = FBody->PolarArcsec / FBody->EquatorialArcsec;
        if (FBody->RingArcsec > 0) Prior.RingToEquatorial = FBody->RingArcsec / FBody->EquatorialArcsec;
    }
    return Prior;
}

void TMeasureSession::SetPicture(const TBitmap24* Picture, const std::string& File,
                                 const std::string& TimeUtc) {
    // Keeps the pointer, not a copy: the picture must stay alive until another is set. The sizes,
    // the classic length and the list carry over to the new picture.
    FPicture = Picture;
    FFile = File;
    FTimeUtc = TimeUtc;
    FKind = TResultKind::None;
    FStroke = {};
    FHandEnds = false;
    FSnap = {};
    FFit = TDiscFit{};
    Changed();
}

// Hides the old result while a new stroke is drawn. The old ends stay in FStroke, but with
// FHandEnds cleared SnapStroke does not take them for the precise ends of the new stroke.
void TMeasureSession::BeginStroke() {
    FKind = TResultKind::None;
    FHandEnds = false;
    FFit = TDiscFit{};
    Changed();
}

void TMeasureSession::EndStroke(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                int32_t ClassicLengthPx) {
    EndStroke(X1, Y1, X2, Y2, ClassicLengthPx, {static_cast<double>(X1), static_cast<double>(Y1)},
              {static_cast<double>(X2), static_cast<double>(Y2)});
}

void TMeasureSession::EndStroke(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                int32_t ClassicLengthPx, TPointD PreciseStart,
                                TPointD PreciseEnd) {
    FStroke = {PreciseOr({static_cast<double>(X1), static_cast<double>(Y1)}, PreciseStart),
               PreciseOr({static_cast<double>(X2), static_cast<double>(Y2)}, PreciseEnd)};
    // Marks FStroke as holding precise hand-placed ends, which the short SnapStroke then uses. The
    // classic length is kept as given, not derived from these ends.
    FHandEnds = true;
    FSnap = {};
    FFit = TDiscFit{};
    FKind = TResultKind::HandStroke;
    FClassicLength = ClassicLengthPx;
    Changed();
}

void TMeasureSession::SetClassicLength(int32_t ClassicLengthPx) {
    FClassicLength = ClassicLengthPx;
    Changed();
}

// Callers that know just whole pixels still get the precise ends of the last hand stroke;
// PreciseOr drops them again where A or B lies elsewhere.
bool TMeasureSession::SnapStroke(TPointD A, TPointD B) {
    if (FHandEnds) return SnapStroke(A, B, FStroke[0], FStroke[1]);
    return SnapStroke(A, B, A, B);
}

bool TMeasureSession::SnapStroke(TPointD A, TPointD B, TPointD PreciseA, TPointD PreciseB) {
    if (!FPicture || FPicture->Empty()) return false;
    const std::array<TSnappedEnd, 2> Ends =
        SnapEndsToLimb(*FPicture, PreciseOr(A, PreciseA), PreciseOr(B, PreciseB));
    // One end on an edge is enough. With none, the current result stays as it is and the observer
    // is not called.
    if (!Ends[0].OnLimb && !Ends[1].OnLimb) return false;
    UseSnap(Ends);
    return true;
}

void TMeasureSession::UseSnap(const std::array<TSnappedEnd, 2>& Ends) {
    FSnap = Ends;
    // FStroke now holds snapped points, which a later snap must not take for hand-placed ends.
    FHandEnds = false;
    FStroke = {Ends[0].Point, Ends[1].Point};
    FFit = TDiscFit{};
    FKind = TResultKind::SnappedStroke;
    Changed();
}

void TMeasureSession::FitDisc() {
    if (!FPicture || FPicture->Empty()) return;
    // The qualifier is needed: inside the class the plain name finds this member, not the free
    // function. The last stroke's ends, snapped or not, show the fit where the disc is.
    UseFit(trosk::FitDisc(*FPicture, FStroke[0], FStroke[1], Prior()));
}

// A fit that found nothing also replaces the previous result, as NoDisc.
void TMeasureSession::UseFit(const TDiscFit& Fit) {
    FFit = Fit;
    FKind = FFit.Found ? TResultKind::DiscFit : TResultKind::NoDisc;
    Changed();
}

std::string TMeasureSession::ClassicFocalText() const {
    // Works from the whole-pixel length alone, apart from Headline, and is empty until a length
    // was given.
    if (!FClassicLength) return {};
    return TStrokeMeter::FocalText(*FClassicLength, FPixelSizeUm, FExtentArcsec);
}

std::array<int32_t, 4> TMeasureSession::StrokeInPixels() const {
    return {RoundToPixel(FStroke[0].X), RoundToPixel(FStroke[0].Y), RoundToPixel(FStroke[1].X),
            RoundToPixel(FStroke[1].Y)};
}

std::vector<std::array<int32_t, 2>> TMeasureSession::Outline() const {
    std::vector<std::array<int32_t, 2>> Outline;
    if (FKind != TResultKind::DiscFit) return Outline;
    const double Ra = FFit.MajorPx / 2, Rb = FFit.MinorPx / 2;
    if (!std::isfinite(Ra) || !std::isfinite(Rb)) return Outline;
    const double Angle = FFit.AngleDeg * Pi / 180;
    const double Ca = std::cos(Angle), Sa = std::sin(Angle);
    // Pi (Ra + Rb) approximates the perimeter: radii of 100 and 80 px give 565 / 6, so 95
    // vertices. The cap at 1e6 comes before the cast, which a huge ellipse would otherwise
    // overflow.
    const int N = std::clamp(static_cast<int>(std::min(1e6, std::ceil(Pi * (Ra + Rb) / OutlineStepPx))),
                             OutlineMinVertices, OutlineMaxVertices);
    for (int I = 0; I < N; ++I) {
        const double T = 2 * Pi * I / N;
        // A point in the ellipse's own axes, then turned by the fit's angle and moved to its
        // centre. The first vertex is not repeated at the end.
        const double U = Ra * std::cos(T), V = Rb * std::sin(T);
        Outline.push_back({RoundToPixel(FFit.CentreX + U * Ca - V * Sa),
                           RoundToPixel(FFit.CentreY + U * Sa + V * Ca)});
    }
    return Outline;
}

THeadline TMeasureSession::Headline() const {
    THeadline H;
    switch (FKind) {
        case TResultKind::None:
            return H;
        case TResultKind::NoDisc:
            H.Kind = FKind;
            H.Text = "Keine Scheibe gefunden.";
            H.Basis = "Der letzte Strich muss die Scheibe von Rand zu Rand überqueren.";
            return H;
        case TResultKind::HandStroke:
        case TResultKind::SnappedStroke:
            H = StrokeHeadline();
            break;
        case TResultKind::DiscFit:
            H = FitHeadline();
            break;
    }
    if (H.HasFocal) {
        H.Text = H.Caution.empty() ? "Brennweite: " + FocalWithSigma(H.FocalMm, H.FocalSigmaMm)
                                   : "Brennweite: " + FormatFixed(H.FocalMm, 0) + " mm";
        // A cautioned result claims no uncertainty. Through Current the zero reaches the list,
        // where it makes the mean in Summary unweighted.
        if (!H.Caution.empty()) H.FocalSigmaMm = 0;
    } else {
        // A caution already found is kept; otherwise the text names the input that prevents a
        // result, pixel size first.
        H.Text = "Brennweite: –";
        if (H.Caution.empty())
            H.Caution = !(FPixelSizeUm > 0) ? "Die Pixelgröße muss größer als 0 sein."
                                            : "Die Ausdehnung muss größer als 0 sein.";
    }
    AddDerived(H);
    return H;
}

THeadline TMeasureSession::StrokeHeadline() const {
    THeadline H;
    H.Kind = FKind;
    const double Length = std::hypot(FStroke[1].X - FStroke[0].X, FStroke[1].Y - FStroke[0].Y);
    double Variance = 0;
    std::vector<std::string> Cautions;
    if (FKind == TResultKind::HandStroke) {
        // Two independent ends of 1 px each give a length sigma of 1.41 px. On a 400 px stroke
        // that is 0.35 %, or 7.07 mm at 2000 mm, shown as ± 8 mm.
        Variance = 2 * HandPlacedSigmaPx * HandPlacedSigmaPx;
        H.Basis = "aus Strich von Hand, ± 1 px je Ende";
    } else {
        int OnLimb = 0;
        for (size_t I = 0; I < FSnap.size(); ++I) {
            const TSnappedEnd& End = FSnap[I];
            // Counts ends on the disc's true edge, for the basis text. The variance below asks
            // OnLimb alone: an end on the terminator keeps its measured sigma but earns a caution.
            const bool Limb = End.OnLimb && End.Kind != TEdgeKind::Terminator &&
                              End.Kind != TEdgeKind::Other;
            Variance += End.OnLimb ? End.SigmaPx * End.SigmaPx
                                   : HandPlacedSigmaPx * HandPlacedSigmaPx;
            if (Limb) ++OnLimb;
            // The end's own caution takes precedence over the general ones below.
            if (!End.Caution.empty()) {
                // Both ends usually carry the same word about the disc's edge.
                if (std::find(Cautions.begin(), Cautions.end(), End.Caution) == Cautions.end())
                    Cautions.push_back(End.Caution);
            }
            else if (!End.OnLimb || End.Kind == TEdgeKind::None)
                Cautions.push_back("das " + EndName(I) + " hat keinen Rand erreicht");
            else if (End.Kind == TEdgeKind::Terminator)
                Cautions.push_back("das " + EndName(I) + " liegt am Terminator, nicht am Rand");
            else if (End.Kind == TEdgeKind::Other)
                Cautions.push_back("das " + EndName(I) +
                                   " liegt an einer anderen Kante (Mond, Ring, Krater), nicht am Rand");
        }
        H.Basis = OnLimb == 2 ? "aus eingerastetem Strich" : "aus eingerastetem Strich, ein Ende von Hand";
    }
    if (!Cautions.empty()) {
        // A caution that names its kind already ("Rand unsicher: …") needs no
        // second prefix.
        const bool Named = std::all_of(Cautions.begin(), Cautions.end(), [](const std::string& C) {
            return C.rfind("Rand unsicher", 0) == 0;
        });
        H.Caution = Named ? "" : "Unsicher: ";
        for (size_t I = 0; I < Cautions.size(); ++I) H.Caution += (I ? "; " : "") + Cautions[I];
        H.Caution += ".";
    }
    TAxisFocal Axis;
    Axis.Name = "Länge";
    Axis.LengthPx = Length;
    Axis.LengthSigmaPx = std::sqrt(Variance);
    Axis.SizeArcsec = FExtentArcsec;
    Axis.FocalMm = FocalLengthMm(Length, FPixelSizeUm, FExtentArcsec);
    // The focal length is proportional to the length, so both have the same relative error; pixel
    // size and extent are taken as exact. A zero length gives no finite focal length and so does
    // not reach the division.
    Axis.FocalSigmaMm = std::isfinite(Axis.FocalMm) ? Axis.FocalMm * Axis.LengthSigmaPx / Length : 0;
    H.Axes.push_back(Axis);
    H.Lengths = FormatFixed(Length, FKind == TResultKind::HandStroke ? 1 : 2) + " px";
    H.Details.push_back("Länge genau: " + FormatFixed(Length, 2) + " ± " +
                        FormatFixed(Axis.LengthSigmaPx, 2) + " px ÷ " +
                        FormatFixed(FExtentArcsec, 3) + "″");
    if (std::isfinite(Axis.FocalMm)) {
        H.HasFocal = true;
        H.FocalMm = Axis.FocalMm;
        H.FocalSigmaMm = Axis.FocalSigmaMm;
    }
    return H;
}

THeadline TMeasureSession::FitHeadline() const {
    THeadline H;
    H.Kind = FKind;
    // Without a body, the equator is the one axis with a known size.
    const bool FromBody = FSource == TSizeSource::Ephemeris && FBody.has_value();
    const auto AddAxis = [&](const char* Name, double Px, double SigmaPx, double Size) {
        TAxisFocal A;
        A.Name = Name;
        A.LengthPx = Px;
        A.LengthSigmaPx = SigmaPx;
        A.SizeArcsec = Size;
        A.FocalMm = FocalLengthMm(Px, FPixelSizeUm, Size);
        A.FocalSigmaMm = std::isfinite(A.FocalMm) ? A.FocalMm * SigmaPx / Px : 0;
        H.Axes.push_back(A);
    };
    AddAxis("Äquator", FFit.MajorPx, FFit.MajorSigmaPx,
            FromBody ? FBody->EquatorialArcsec : FExtentArcsec);
    if (FromBody && FBody->PolarArcsec > 0)
        AddAxis("Pol", FFit.MinorPx, FFit.MinorSigmaPx, FBody->PolarArcsec);
    // The ring needs both a known size and a ring found in the picture.
    if (FromBody && FBody->RingArcsec > 0 && FFit.RingFound)
        AddAxis("Ring", FFit.RingMajorPx, FFit.RingMajorSigmaPx, FBody->RingArcsec);

    std::vector<std::pair<double, double>> Values;
    std::vector<std::string> Names;
    for (const TAxisFocal& A : H.Axes) {
        H.Details.push_back(A.Name + ": " + FormatFixed(A.LengthPx, 2) + " ± " +
                            FormatFixed(A.LengthSigmaPx, 2) + " px ÷ " +
                            FormatFixed(A.SizeArcsec, 3) + "″ → " +
                            (std::isfinite(A.FocalMm) ? FocalWithSigma(A.FocalMm, A.FocalSigmaMm)
                                                      : std::string("–")));
        // An axis without a focal length is listed in the details but stays out of the mean and
        // the names.
        if (!std::isfinite(A.FocalMm)) continue;
        Values.emplace_back(A.FocalMm, A.FocalSigmaMm);
        Names.push_back(A.Name);
    }
    if (!FromBody)
        H.Details.push_back("Pol: " + FormatFixed(FFit.MinorPx, 2) + " ± " +
                            FormatFixed(FFit.MinorSigmaPx, 2) +
                            " px (ohne Polgröße aus dem Planetendialog nicht verwendet)");
    H.Lengths = FormatFixed(FFit.MajorPx, 1) + " × " + FormatFixed(FFit.MinorPx, 1) + " px";
    if (FFit.RingFound) H.Lengths += ", Ring " + FormatFixed(FFit.RingMajorPx, 1) + " px";
    H.Basis = FromBody ? "aus Scheibenanpassung, " + JoinNames(Names)
                       : "aus Scheibenanpassung, Äquator gegen die eingegebene Ausdehnung";
    std::vector<std::string> Cautions;
    if (!FFit.Caution.empty()) Cautions.push_back(FFit.Caution);
    if (!Values.empty()) {
        const TCombined C = Combine(Values);
        H.HasFocal = true;
        H.FocalMm = C.Mean;
        H.FocalSigmaMm = C.Sigma;
        // Two axes giving 1000 and 1050 mm, each ± 10, have a reduced chi-square of 12.5, above 9,
        // and are reported with "4 σ". As a caution this also makes Headline drop the sigma.
        if (C.ReducedChi2 > DisagreementSigmas * DisagreementSigmas)
            Cautions.push_back(JoinNames(Names) + " passen nicht zueinander (" +
                               FormatFixed(std::sqrt(C.ReducedChi2), 0) +
                               " σ): stimmen Körper und Zeitpunkt?");
    }
    for (size_t I = 0; I < Cautions.size(); ++I) H.Caution += (I ? " " : "") + Cautions[I];
    return H;
}

void TMeasureSession::AddDerived(THeadline& H) const {
    if (!H.HasFocal) return;
    // The focal length formula solved for the extent of one pixel. HasFocal implies a positive
    // pixel size, so the ratios below can divide by it.
    H.Details.push_back("Maßstab: " + FormatFixed(ArcsecPerRadianMilli * FPixelSizeUm / H.FocalMm, 3) +
                        "″/px");
    if (FApertureMm > 0 && std::isfinite(FApertureMm)) {
        const double Ratio = H.FocalMm / FApertureMm;
        const double PerPixel = Ratio / FPixelSizeUm;
        // 2000 mm at 200 mm aperture is f/10; with 2.9 µm pixels that is 3.4 times the pixel size,
        // "passend". The limits 3 and 5 themselves also count as fitting.
        const char* Verdict = PerPixel < SamplingLow    ? "zu grob"
                              : PerPixel > SamplingHigh ? "zu fein"
                                                        : "passend";
        H.Details.push_back("Öffnungsverhältnis: f/" + FormatFixed(Ratio, 1) + " · Abtastung: " +
                            FormatFixed(PerPixel, 1) + " × Pixel, " + Verdict);
    }
}

std::optional<TMeasurement> TMeasureSession::Current() const {
    const THeadline H = Headline();
    // Nothing to store without a focal length: no result yet, no disc found, or an unusable size.
    if (!H.HasFocal) return std::nullopt;
    TMeasurement M;
    M.File = FFile;
    M.TimeUtc = FTimeUtc;
    if (FSource == TSizeSource::Ephemeris && FBody) M.Subject = FBody->Body;
    M.Lengths = H.Lengths;
    M.FocalMm = H.FocalMm;
    M.FocalSigmaMm = H.FocalSigmaMm;
    M.Basis = H.Basis;
    // The list keeps just this word of the caution.
    if (!H.Caution.empty()) M.Basis += " (unsicher)";
    return M;
}

bool TMeasureSession::AddCurrent() {
    const std::optional<TMeasurement> M = Current();
    if (!M) return false;
    AddMeasurement(*M);
    return true;
}

// Uses the sizes, file and time set in the session at the time of the call, not those from when
// the series ran.
std::optional<TMeasurement> TMeasureSession::SeriesMeasurement(const TSeriesResult& Series) const {
    if (Series.End != TSeriesEnd::Done || Series.FramesUsed < 1) return std::nullopt;
    const bool FromBody = FSource == TSizeSource::Ephemeris && FBody.has_value();
    std::vector<std::pair<double, double>> Values;
    std::vector<std::string> Names;
    const auto AddAxis = [&](const char* Name, const TAxisStatistics& Axis, double Size) {
        const double Focal = FocalLengthMm(Axis.Mean, FPixelSizeUm, Size);
        if (!std::isfinite(Focal)) return;
        // The standard error of the mean, not one frame's scatter, is carried over as a relative
        // error. A finite focal length implies a positive mean.
        Values.emplace_back(Focal, Focal * Axis.StandardError / Axis.Mean);
        Names.push_back(Name);
    };
    AddAxis("Äquator", Series.Major, FromBody ? FBody->EquatorialArcsec : FExtentArcsec);
    if (FromBody && FBody->PolarArcsec > 0) AddAxis("Pol", Series.Minor, FBody->PolarArcsec);
    if (Values.empty()) return std::nullopt;
    const TCombined C = Combine(Values);
    TMeasurement M;
    M.File = FFile;
    M.TimeUtc = FTimeUtc;
    if (FromBody) M.Subject = FBody->Body;
    M.Lengths = FormatFixed(Series.Major.Mean, 1) + " × " + FormatFixed(Series.Minor.Mean, 1) + " px";
    M.FocalMm = C.Mean;
    M.FocalSigmaMm = C.Sigma;
    const int32_t Rejected = Series.FramesFailed + Series.FramesOutliers;
    M.Basis = "aus Serie von " + std::to_string(Series.FramesTried) + " Bildern (" +
              std::to_string(Rejected) + " verworfen), " +
              (FromBody ? JoinNames(Names) : std::string("Äquator gegen die eingegebene Ausdehnung"));
    // Unlike in Headline, the sigma stays in the entry; Combine has already widened it by the
    // disagreement.
    if (C.ReducedChi2 > DisagreementSigmas * DisagreementSigmas) M.Basis += " (unsicher)";
    return M;
}

std::optional<TMeasurement> PlateMeasurement(double ArcsecPerPixel, double ArcsecPerPixelSigma,
                                             int32_t Stars, double PixelSizeUm,
                                             const std::string& File, const std::string& TimeUtc) {
    // A pixel spans ArcsecPerPixel on the sky: the focal length of one pixel's length.
    const double Focal = FocalLengthMm(1, PixelSizeUm, ArcsecPerPixel);
    // Past this point the scale is known to be positive, as the logarithm and the division below
    // require.
    if (!std::isfinite(Focal)) return std::nullopt;
    const double Sigma =
        ArcsecPerPixelSigma > 0 && std::isfinite(ArcsecPerPixelSigma) ? ArcsecPerPixelSigma : 0;
    // Enough decimals that the scale's sigma shows with two digits.
    const double Step = Sigma > 0 ? Sigma : ArcsecPerPixel * 1e-4;
    // A sigma of 0.0023 gives 1 + 2.64, rounded up to 4 decimals. Without a sigma, a
    // ten-thousandth of the scale sets the step: 1.2″ gives 5 decimals.
    const int Decimals = std::clamp(static_cast<int>(std::ceil(1 - std::log10(Step))), 0, 6);
    TMeasurement M;
    M.File = File;
    M.TimeUtc = TimeUtc;
    M.Subject = "Sternfeld";
    M.Lengths = FormatFixed(ArcsecPerPixel, Decimals) +
                (Sigma > 0 ? " ± " + FormatFixed(Sigma, Decimals) : std::string()) + "″/px";
    M.FocalMm = Focal;
    // The focal length is inverse to the scale, so the relative error carries over unchanged. An
    // unknown sigma becomes 0, which Combine reads as missing.
    M.FocalSigmaMm = Focal * Sigma / ArcsecPerPixel;
    M.Basis = "aus Plattenlösung, " + std::to_string(Stars) + " Sterne";
    return M;
}

void TMeasureSession::AddMeasurement(const TMeasurement& M) {
    FList.push_back(M);
    Changed();
}

void TMeasureSession::RemoveMeasurement(size_t Index) {
    // An index outside the list changes nothing and does not notify. Removing an entry moves the
    // later ones down by one.
    if (Index >= FList.size()) return;
    FList.erase(FList.begin() + static_cast<std::ptrdiff_t>(Index));
    Changed();
}

TListSummary TMeasureSession::Summary() const {
    TListSummary S;
    S.Count = static_cast<int32_t>(FList.size());
    if (FList.empty()) return S;
    std::vector<std::pair<double, double>> Values;
    for (const TMeasurement& M : FList) Values.emplace_back(M.FocalMm, M.FocalSigmaMm);
    // A single entry with a sigma of 0, such as a cautioned one, makes the mean of the whole list
    // unweighted.
    const TCombined C = Combine(Values);
    S.Weighted = C.Weighted;
    S.MeanMm = C.Mean;
    S.StandardErrorMm = C.Sigma;
    S.ScatterMm = C.Scatter;
    const std::string Count =
        S.Count == 1 ? std::string("1 Messung") : std::to_string(S.Count) + " Messungen";
    // 2000 and 2010 mm, each ± 10, read "Mittel (gewichtet): 2005 ± 8 mm · Streuung 7 mm · 2
    // Messungen". The ± part is left out when there is no error to show, as for one entry without
    // a sigma.
    S.Text = std::string(S.Weighted ? "Mittel (gewichtet): " : "Mittel (ungewichtet): ") +
             FormatFixed(S.MeanMm, 0) +
             (S.StandardErrorMm > 0 ? " ± " + FormatFixed(std::max(1.0, std::ceil(S.StandardErrorMm)), 0)
                                    : std::string()) +
             " mm";
    if (S.Count > 1) S.Text += " · Streuung " + FormatFixed(S.ScatterMm, 0) + " mm";
    S.Text += " · " + Count;
    return S;
}

std::string TMeasureSession::ListAsTsv() const {
    std::string Out =
        "Datei\tZeit (UTC)\tKörper\tLänge\tBrennweite (mm)\tUnsicherheit (mm)\tGrundlage\n";
    for (const TMeasurement& M : FList) {
        // The fields must keep the order of the seven headings above. A missing uncertainty leaves
        // its cell empty, so that it does not read as an exact value.
        Out += CleanField(M.File) + '\t' + CleanField(M.TimeUtc) + '\t' + CleanField(M.Subject) +
               '\t' + CleanField(M.Lengths) + '\t' + FormatFixed(M.FocalMm, 1) + '\t' +
               (M.FocalSigmaMm > 0 ? FormatFixed(M.FocalSigmaMm, 1) : std::string()) + '\t' +
               CleanField(M.Basis) + '\n';
    }
    return Out;
}

}  // namespace trosk
