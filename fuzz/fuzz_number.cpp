// Fuzz target: the two typed inputs (ReadNumber), the focal-length text
// (FocalText) and the stroke meter driven by press, move, release and reset
// at any 32-bit coordinates.
//
// Input: "<pixel size text>\n<extent text>\n<events>". Each event is nine
// bytes: a kind byte, then X and Y as little-endian 32-bit integers. Texts
// without a second newline leave no events.
//
// Besides the sanitizers, every result is checked against a plain reference:
//  - a text inside the number grammar must read as the correctly rounded
//    double that strtod (C locale) gives for it;
//  - FocalText must be "ERR" exactly when P or E is not greater than 0, and
//    otherwise the rounded focal length whenever that fits 32 bits;
//  - the stroke meter's points, texts, redraw and scroll requests must follow
//    the reference model below at every step.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "measure/StrokeMeter.h"

namespace {

using trosk::TScrollAxis;
using trosk::TScrollState;
using trosk::TStrokeMeter;

[[noreturn]] void Fail(const char* What, const std::string& Detail) {
    std::fprintf(stderr, "fuzz_number: %s: %s\n", What, Detail.c_str());
    std::abort();
}

// Does Text follow the number grammar (blanks, sign, digits with at most one
// point, optional exponent, nothing after)? Counts the mantissa digits.
bool InGrammar(const std::string& Text, size_t& MantissaDigits, bool& HasExponent) {
    size_t I = 0;
    const size_t N = Text.size();
    MantissaDigits = 0;
    HasExponent = false;
    while (I < N && Text[I] == ' ') ++I;
    if (I < N && (Text[I] == '+' || Text[I] == '-')) ++I;
    bool Point = false;
    while (I < N) {
        if (Text[I] >= '0' && Text[I] <= '9') {
            ++MantissaDigits;
        } else if (Text[I] == '.' && !Point) {
            Point = true;
        } else {
            break;
        }
        ++I;
    }
    if (I < N && (Text[I] == 'e' || Text[I] == 'E')) {
        ++I;
        if (I < N && (Text[I] == '+' || Text[I] == '-')) ++I;
        size_t ExpDigits = 0;
        while (I < N && Text[I] >= '0' && Text[I] <= '9') {
            ++ExpDigits;
            ++I;
        }
        if (ExpDigits == 0) return false;
        HasExponent = true;
    }
    return I == N;
}

std::string Quote(const std::string& Text) {
    std::string Out = "\"";
    for (unsigned char C : Text) {
        if (C >= 0x20 && C < 0x7F && C != '"' && C != '\\') {
            Out += static_cast<char>(C);
        } else {
            char Buf[8];
            std::snprintf(Buf, sizeof Buf, "\\x%02X", C);
            Out += Buf;
        }
    }
    return Out + "\"";
}

void CheckReadNumber(const std::string& Text) {
    const double Value = TStrokeMeter::ReadNumber(Text);
    size_t Digits = 0;
    bool HasExponent = false;
    if (!InGrammar(Text, Digits, HasExponent)) return;  // open: only must not crash
    if (Digits == 0) {
        // Empty, blanks only, a lone sign, a lone point read as 0. With an
        // exponent but no digit the text is no number of the grammar's kind.
        if (!HasExponent && Value != 0.0) Fail("ReadNumber of an empty mantissa", Quote(Text));
        return;
    }
    size_t Start = Text.find_first_not_of(' ');
    errno = 0;
    char* End = nullptr;
    const double Expected = std::strtod(Text.c_str() + Start, &End);
    if (std::isinf(Expected)) return;  // beyond the range of a double: open
    if (!(Value == Expected)) {
        char Buf[96];
        std::snprintf(Buf, sizeof Buf, " read %.17g, expected %.17g", Value, Expected);
        Fail("ReadNumber", Quote(Text) + Buf);
    }
}

void CheckFocalText(int32_t L, double P, double E) {
    const std::string Text = TStrokeMeter::FocalText(L, P, E);
    if (!(P > 0) || !(E > 0)) {
        if (Text != "ERR") Fail("FocalText of a non-positive input", Text);
        return;
    }
    const long double F = (static_cast<long double>(L) * static_cast<long double>(P)) * 206.0L /
                          static_cast<long double>(E);
    if (std::isnan(F)) return;
    const long double R = std::nearbyintl(F);  // ties to even
    if (R < static_cast<long double>(std::numeric_limits<int32_t>::min()) ||
        R > static_cast<long double>(std::numeric_limits<int32_t>::max())) {
        if (Text.empty()) Fail("FocalText out of range", "empty text");
        return;  // beyond 32 bits: what to show is open
    }
    const std::string Expected = std::to_string(static_cast<int32_t>(R));
    if (Text != Expected) {
        char Buf[160];
        std::snprintf(Buf, sizeof Buf, "L=%d P=%.17g E=%.17g gave %s, expected %s", L, P, E,
                      Text.c_str(), Expected.c_str());
        Fail("FocalText", Buf);
    }
}

// The owner side: records what the stroke meter asks for.
class TRecordingView : public trosk::IMeasureView {
public:
    bool Picture = true;
    std::string Start, Current, Length, Focal = "(unset)";
    std::string Extent, PixelSize;
    TScrollState Scroll[2];
    int Redraws = 0;
    int Markers = 0;
    int32_t MarkerX = 0, MarkerY = 0;
    std::vector<std::pair<int, int32_t>> ScrollRequests;

    bool HasPicture() override { return Picture; }
    void SetStartText(const std::string& Text) override { Start = Text; }
    void SetCurrentText(const std::string& Text) override { Current = Text; }
    void SetLengthText(const std::string& Text) override { Length = Text; }
    void SetFocalText(const std::string& Text) override { Focal = Text; }
    std::string GetExtentText() override { return Extent; }
    std::string GetPixelSizeText() override { return PixelSize; }
    void DrawStartMarker(int32_t X, int32_t Y) override {
        ++Markers;
        MarkerX = X;
        MarkerY = Y;
    }
    void RedrawLine() override { ++Redraws; }
    TScrollState GetScroll(TScrollAxis Axis) override {
        return Scroll[Axis == TScrollAxis::Horizontal ? 0 : 1];
    }
    void SetScroll(TScrollAxis Axis, int32_t Position) override {
        ScrollRequests.emplace_back(Axis == TScrollAxis::Horizontal ? 0 : 1, Position);
    }
};

std::string PointText(const char* Prefix, int32_t X, int32_t Y) {
    return Prefix + std::to_string(X) + " / " + std::to_string(Y) + " px";
}

// Reference length: exact in 64-bit/extended arithmetic; nullopt-like flag
// when it does not fit the 32-bit result (open behaviour).
bool ReferenceLength(int32_t SX, int32_t SY, int32_t X, int32_t Y, int32_t& Out) {
    const int64_t Dx = std::llabs(static_cast<int64_t>(SX) - X);
    const int64_t Dy = std::llabs(static_cast<int64_t>(SY) - Y);
    long double L;
    if (Dx == 0 || Dy == 0) {
        L = static_cast<long double>(Dx + Dy);
    } else {
        // The nearest integer to the exact root of dx² + dy². A root in
        // floating point is only an estimate here (a double cannot hold sums
        // beyond 2^53, and the root may lie a hair from a half), so it is
        // settled by the defining property (2L - 1)² < 4 N < (2L + 1)², in
        // exact integers.
        using TU128 = unsigned __int128;
        const TU128 Sum = static_cast<TU128>(Dx) * Dx + static_cast<TU128>(Dy) * Dy;
        if (Sum > static_cast<TU128>(std::numeric_limits<int64_t>::max())) return false;
        auto Estimate = static_cast<int64_t>(
            std::nearbyintl(std::sqrt(static_cast<long double>(static_cast<int64_t>(Sum)))));
        const TU128 FourN = 4 * Sum;
        auto Odd = [](int64_t V, int Step) {
            const TU128 T = static_cast<TU128>(2 * V + Step);
            return T * T;
        };
        while (Odd(Estimate, 1) < FourN) ++Estimate;
        while (Estimate > 0 && Odd(Estimate, -1) > FourN) --Estimate;
        L = static_cast<long double>(Estimate);
    }
    if (L > static_cast<long double>(std::numeric_limits<int32_t>::max())) return false;
    Out = static_cast<int32_t>(L);
    return true;
}

int32_t ReadLe32(const uint8_t* P) {
    uint32_t V = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
    int32_t Out;
    std::memcpy(&Out, &V, sizeof Out);
    return Out;
}

void RunStrokeMeter(const std::string& PixelSize, const std::string& Extent, const uint8_t* Data,
                    size_t Size) {
    TRecordingView View;
    View.PixelSize = PixelSize;
    View.Extent = Extent;
    TStrokeMeter Meter(View);
    bool Drawing = false;
    int32_t SX = 0, SY = 0, CX = 0, CY = 0;
    const double P = TStrokeMeter::ReadNumber(PixelSize);
    const double E = TStrokeMeter::ReadNumber(Extent);

    for (size_t I = 0; I + 9 <= Size; I += 9) {
        const uint8_t Kind = Data[I];
        const int32_t X = ReadLe32(Data + I + 1);
        const int32_t Y = ReadLe32(Data + I + 5);
        const TRecordingView Before = View;
        View.ScrollRequests.clear();
        switch (Kind % 8) {
            case 0:
            case 1:
                Meter.Press(X, Y);
                if (View.Picture) {
                    if (View.Start != PointText("Start: ", X, Y)) Fail("start text", View.Start);
                    if (!View.Current.empty() || !View.Length.empty())
                        Fail("press", "texts not cleared");
                    if (View.Focal != Before.Focal) Fail("press", "focal text touched");
                    if (View.Markers != Before.Markers + 1 || View.MarkerX != X ||
                        View.MarkerY != Y)
                        Fail("press", "start marker");
                    SX = X;
                    SY = Y;
                    Drawing = true;
                }
                break;
            case 2:
            case 3:
            case 4: {
                // Scroll state for this move, from the kind byte: realistic
                // viewport positions and sizes.
                const int32_t Pos = (Kind >> 3) * 37;
                View.Scroll[0] = TScrollState{(Kind & 0x20) != 0, Pos, 695};
                View.Scroll[1] = TScrollState{(Kind & 0x40) != 0, Pos / 2, 480};
                Meter.Move(X, Y);
                if (View.Picture && Drawing) {
                    CX = X;
                    CY = Y;
                    if (View.Redraws != Before.Redraws + 1) Fail("move", "no single redraw");
                    if (View.Current != PointText("Aktuell: ", X, Y))
                        Fail("current text", View.Current);
                    std::vector<std::pair<int, int32_t>> Want;
                    const int32_t C[2] = {X, Y};
                    for (int Axis = 0; Axis < 2; ++Axis) {
                        const TScrollState& S = View.Scroll[Axis];
                        if (!S.Shown) continue;
                        if (int64_t(C[Axis]) > int64_t(S.Position) + S.ViewSize)
                            Want.emplace_back(Axis, S.Position + 10);
                        else if (C[Axis] < S.Position)
                            Want.emplace_back(Axis, S.Position - 10);
                    }
                    if (View.ScrollRequests != Want) Fail("move", "scroll requests");
                } else if (View.Redraws != Before.Redraws || View.Current != Before.Current ||
                           !View.ScrollRequests.empty()) {
                    Fail("move", "acted without a stroke");
                }
                break;
            }
            case 5:
            case 6: {
                Meter.Release(X, Y);
                if (View.Picture) {
                    if (View.Current != PointText("Stopp: ", X, Y)) Fail("stop text", View.Current);
                    int32_t L = 0;
                    if (ReferenceLength(SX, SY, X, Y, L)) {
                        if (Meter.LineLength(X, Y) != L)
                            Fail("LineLength", std::to_string(Meter.LineLength(X, Y)) +
                                                   " != " + std::to_string(L));
                        if (View.Length != "L\xC3\xA4nge: " + std::to_string(L) + " px")
                            Fail("length text", View.Length);
                        CheckFocalText(L, P, E);
                        if (View.Focal != TStrokeMeter::FocalText(L, P, E))
                            Fail("focal text", View.Focal);
                    }
                    Drawing = false;
                }
                break;
            }
            default:
                if (Kind & 0x80) {
                    // The picture comes and goes (a failed load leaves it).
                    View.Picture = !View.Picture;
                } else {
                    Meter.Reset();
                    Drawing = false;
                    SX = SY = CX = CY = 0;
                }
                break;
        }
        if (!View.Picture && (View.Start != Before.Start || View.Current != Before.Current ||
                              View.Length != Before.Length || View.Focal != Before.Focal ||
                              View.Redraws != Before.Redraws || View.Markers != Before.Markers))
            Fail("event without a picture", "changed something");
        if (Meter.Drawing() != Drawing || Meter.StartX() != SX || Meter.StartY() != SY ||
            Meter.CurrentX() != CX || Meter.CurrentY() != CY)
            Fail("stroke meter state", "differs from the reference");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const char* Begin = reinterpret_cast<const char*>(Data);
    const char* End = Begin + Size;
    const char* Nl1 = static_cast<const char*>(std::memchr(Begin, '\n', Size));
    const std::string PixelSize(Begin, Nl1 ? Nl1 : End);
    std::string Extent;
    const uint8_t* Events = Data + Size;
    if (Nl1) {
        const char* Rest = Nl1 + 1;
        const char* Nl2 = static_cast<const char*>(std::memchr(Rest, '\n', size_t(End - Rest)));
        Extent.assign(Rest, Nl2 ? Nl2 : End);
        if (Nl2) Events = reinterpret_cast<const uint8_t*>(Nl2 + 1);
    }
    CheckReadNumber(PixelSize);
    CheckReadNumber(Extent);
    const double P = TStrokeMeter::ReadNumber(PixelSize);
    const double E = TStrokeMeter::ReadNumber(Extent);
    for (int32_t L : {0, 1, 100, 50000, std::numeric_limits<int32_t>::max()})
        CheckFocalText(L, P, E);
    RunStrokeMeter(PixelSize, Extent, Events, size_t(Data + Size - Events));
    return 0;
}
