#include "measure/StrokeMeter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

namespace trosk {

namespace {

__extension__ typedef unsigned __int128 TUInt128;

// Arcseconds per radian, as the program has always used it: 206 exactly,
// not 206.265.
constexpr long double ArcsecondsPerRadian = 206;

// How far one move beyond the viewport scrolls it.
constexpr int32_t ScrollStep = 10;

const std::string ErrorText = "ERR";

std::string PointText(const char* Prefix, int32_t X, int32_t Y) {
    return Prefix + std::to_string(X) + " / " + std::to_string(Y) + " px";
}

int32_t SaturateToInt32(int64_t V) {
    if (V > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (V < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(V);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// floor(sqrt(N)), exact.
uint64_t IntegerSqrt(TUInt128 N) {
    auto Root = static_cast<uint64_t>(std::sqrt(static_cast<long double>(N)));
    // The estimate is off by at most a little; settle it with exact squares.
    while (TUInt128(Root) * Root > N) --Root;
    while (TUInt128(Root + 1) * (Root + 1) <= N) ++Root;
    return Root;
}

// Nearest integer, an exact half to the even one; independent of the
// floating-point rounding mode. F - floor(F) is exact in binary floating point.
long double RoundHalfEven(long double F) {
    const long double Floor = std::floor(F);
    const long double Fraction = F - Floor;
    if (Fraction > 0.5L) return Floor + 1;
    if (Fraction < 0.5L) return Floor;
    return std::fmod(Floor, 2.0L) == 0 ? Floor : Floor + 1;
}

// Scrolls by one step when the pointer lies beyond the viewport along Axis.
// The viewport's size is its outer size, so scrolling forward starts only
// past its frame and the other scroll bar; backwards it starts at once.
void AutoScroll(IMeasureView& View, TScrollAxis Axis, int32_t C) {
    const TScrollState S = View.GetScroll(Axis);
    if (!S.Shown) return;
    // 64-bit, so that no position or size near the int32 limits overflows;
    // the owner clamps the request to its range anyway.
    const int64_t Position = S.Position;
    if (C > Position + S.ViewSize)
        View.SetScroll(Axis, SaturateToInt32(Position + ScrollStep));
    else if (C < Position)
        View.SetScroll(Axis, SaturateToInt32(Position - ScrollStep));
}

}  // namespace

// ---------------------------------------------------------------------------
// Events

void TStrokeMeter::Press(int32_t X, int32_t Y) {
    if (!FView.HasPicture()) return;
    FView.SetStartText("");
    FView.SetCurrentText("");
    FView.SetLengthText("");
    FStartX = X;
    FStartY = Y;
    FView.DrawStartMarker(X, Y);
    FView.SetStartText(PointText("Start: ", X, Y));
    FDrawing = true;
}

void TStrokeMeter::Move(int32_t X, int32_t Y) {
    if (!FView.HasPicture()) return;
    if (!FDrawing) return;
    FCurrentX = X;
    FCurrentY = Y;
    FView.RedrawLine();
    FView.SetCurrentText(PointText("Aktuell: ", X, Y));
    AutoScroll(FView, TScrollAxis::Horizontal, X);
    AutoScroll(FView, TScrollAxis::Vertical, Y);
}

void TStrokeMeter::Release(int32_t X, int32_t Y) {
    if (!FView.HasPicture()) return;
    FView.SetCurrentText(PointText("Stopp: ", X, Y));
    const int32_t L = LineLength(X, Y);
    FView.SetLengthText("Länge: " + std::to_string(L) + " px");
    // Both texts are read, the pixel size first, before either is judged.
    const double P = ReadNumber(FView.GetPixelSizeText());
    const double E = ReadNumber(FView.GetExtentText());
    FView.SetFocalText(FocalText(L, P, E));
    FDrawing = false;
}

void TStrokeMeter::Reset() {
    FDrawing = false;
    FStartX = 0;
    FStartY = 0;
    FCurrentX = 0;
    FCurrentY = 0;
}

// ---------------------------------------------------------------------------
// Calculations

int32_t TStrokeMeter::LineLength(int32_t X, int32_t Y) const {
    // Differences of two int32 reach 2^32 - 1: form them in 64 bits.
    const int64_t Dx = std::abs(int64_t(FStartX) - X);
    const int64_t Dy = std::abs(int64_t(FStartY) - Y);
    int64_t Length = 0;
    if (Dx == 0 || Dy == 0) {
        Length = Dx + Dy;
    } else {
        // The sum of squares reaches 2^65: 128-bit, exact. The nearest integer
        // to the root is the floor of the root plus one when N lies above
        // (Root + 1/2)^2 = Root^2 + Root + 1/4, i.e. when N > Root^2 + Root.
        const TUInt128 N = TUInt128(Dx) * TUInt128(Dx) + TUInt128(Dy) * TUInt128(Dy);
        const uint64_t Root = IntegerSqrt(N);
        const uint64_t Rounded = N > TUInt128(Root) * Root + Root ? Root + 1 : Root;
        Length = static_cast<int64_t>(Rounded);  // at most about 6.1e9
    }
    // Only points more than 2^31 pixels apart, far outside any picture, give
    // a length beyond the int32 result; it stays at the largest value.
    return SaturateToInt32(Length);
}

// Blanks, an optional sign, digits with at most one point, an optional
// exponent, blanks. Nothing else is a number: such text reads as NaN, and so
// does a number beyond the range of a double, so that the focal field shows
// "ERR" instead of a value made from part of the text.
double TStrokeMeter::ReadNumber(const std::string& Text) {
    constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();
    const char* P = Text.data();
    const char* End = P + Text.size();
    while (P < End && *P == ' ') ++P;
    while (End > P && End[-1] == ' ') --End;

    bool Negative = false;
    if (P < End && (*P == '+' || *P == '-')) {
        Negative = *P == '-';
        ++P;
    }
    const char* const Mantissa = P;
    bool SeenPoint = false;
    bool NonZeroDigit = false;
    // Decimal position of the leading non-zero digit, before the exponent:
    // the count of integer digits from it on, or minus the count of zeros
    // between the point and it. Tells an overflow from an underflow.
    int64_t LeadPosition = 0;
    bool AnyDigit = false;
    for (; P < End && (IsDigit(*P) || *P == '.'); ++P) {
        if (*P == '.') {
            if (SeenPoint) return NotANumber;
            SeenPoint = true;
            continue;
        }
        AnyDigit = true;
        if (*P != '0') {
            NonZeroDigit = true;
        } else if (!NonZeroDigit && SeenPoint) {
            --LeadPosition;
        }
        if (NonZeroDigit && !SeenPoint) ++LeadPosition;
    }
    int64_t Exponent = 0;
    if (P < End && (*P == 'e' || *P == 'E')) {
        ++P;
        bool NegativeExponent = false;
        if (P < End && (*P == '+' || *P == '-')) {
            NegativeExponent = *P == '-';
            ++P;
        }
        if (P == End || !IsDigit(*P)) return NotANumber;
        for (; P < End && IsDigit(*P); ++P)
            if (Exponent < 1000000000) Exponent = Exponent * 10 + (*P - '0');
        if (NegativeExponent) Exponent = -Exponent;
    }
    if (P != End) return NotANumber;

    // Empty text, blanks, a lone sign or point, or only zeros: zero.
    if (!AnyDigit || !NonZeroDigit) return Negative ? -0.0 : 0.0;

    // The mantissa and exponent, without the sign that from_chars refuses.
    double Value = 0;
    const auto Result = std::from_chars(Mantissa, End, Value, std::chars_format::general);
    if (Result.ec == std::errc::result_out_of_range) {
        // Far above one the number overflows, far below it underflows to zero.
        if (LeadPosition + Exponent > 0) return NotANumber;
        Value = 0;
    } else if (Result.ec != std::errc() || Result.ptr != End) {
        return NotANumber;
    }
    if (std::isinf(Value)) return NotANumber;
    return Negative ? -Value : Value;
}

std::string TStrokeMeter::FocalText(int32_t L, double P, double E) {
    // "Not greater than 0" includes NaN.
    if (!(P > 0)) return ErrorText;
    if (!(E > 0)) return ErrorText;
    // Left to right in extended precision; the length converts exactly.
    const long double F =
        ((static_cast<long double>(L) * static_cast<long double>(P)) * ArcsecondsPerRadian) /
        static_cast<long double>(E);
    const long double Rounded = RoundHalfEven(F);
    // A focal length that no int32 holds (inputs far outside real optics,
    // or an infinite quotient) is no result either.
    if (!(Rounded >= std::numeric_limits<int32_t>::min() &&
          Rounded <= std::numeric_limits<int32_t>::max()))
        return ErrorText;
    return std::to_string(static_cast<int32_t>(Rounded));
}

}  // namespace trosk
