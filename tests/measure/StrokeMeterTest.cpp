// The stroke meter against a window that records every call in order.
#include "measure/StrokeMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace trosk {
namespace {

using TLog = std::vector<std::string>;

// Gives the axis letter used in the log, so the expected lines read "GetScroll H" or "SetScroll V
// 50".
const char* AxisName(TScrollAxis Axis) { return Axis == TScrollAxis::Horizontal ? "H" : "V"; }

// Owner stand-in: answers from its fields and writes one line per call.
class TRecordingView : public IMeasureView {
public:
    // These fields are the answers the meter gets. A test changes them between calls to alter what
    // the next event sees; with the defaults a 100 px stroke gives 100 * 5.625 / 22.10 * 206 =
    // 5243.2, shown as 5243.
    bool Picture = true;
    std::string Extent = "22.10";
    std::string PixelSize = "5.625";
    // A value-initialised state is expected to cause no scrolling. Tests that leave both axes
    // alone therefore see the two GetScroll lines of a move but no SetScroll line.
    TScrollState Horizontal{};
    TScrollState Vertical{};
    // Setters and getters write to the same list, so comparing it with an expected list checks the
    // order of calls across both kinds, and also that no extra call was made.
    TLog Log;

    bool HasPicture() override {
        Log.push_back("HasPicture");
        return Picture;
    }
    // The prefix names the field and the rest is the text passed in. A cleared field is thus
    // logged as a bare "Start=", which keeps it apart from the later "Start=Start: 100 / 50 px".
    void SetStartText(const std::string& Text) override { Log.push_back("Start=" + Text); }
    void SetCurrentText(const std::string& Text) override { Log.push_back("Current=" + Text); }
    void SetLengthText(const std::string& Text) override { Log.push_back("Length=" + Text); }
    void SetFocalText(const std::string& Text) override { Log.push_back("Focal=" + Text); }
    std::string GetExtentText() override {
        Log.push_back("GetExtent");
        return Extent;
    }
    std::string GetPixelSizeText() override {
        Log.push_back("GetPixelSize");
        return PixelSize;
    }
    void DrawStartMarker(int32_t X, int32_t Y) override {
        Log.push_back("Marker " + std::to_string(X) + "," + std::to_string(Y));
    }
    void RedrawLine() override { Log.push_back("Redraw"); }
    TScrollState GetScroll(TScrollAxis Axis) override {
        Log.push_back(std::string("GetScroll ") + AxisName(Axis));
        return Axis == TScrollAxis::Horizontal ? Horizontal : Vertical;
    }
    void SetScroll(TScrollAxis Axis, int32_t Position) override {
        Log.push_back(std::string("SetScroll ") + AxisName(Axis) + " " + std::to_string(Position));
    }

    // The lines written since the last call.
    TLog Take() {
        // Swapping with an empty list hands over the lines and clears the log in one step. Tests
        // call this after their setup events so that the next comparison covers just the event
        // under test.
        TLog Result;
        Result.swap(Log);
        return Result;
    }
    // Only the lines that show something (texts, marker, redraw, scroll).
    TLog Visible() const {
        TLog Result;
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        // "Get" drops GetExtent, GetPixelSize and GetScroll, while SetScroll stays because it
        // changes the window. Unlike Take, this leaves the log as it is, so earlier lines show up
        // again unless they were taken first.
        for (const std::string& Line : Log)
            if (Line != "HasPicture" && Line.rfind("Get", 0) != 0) Result.push_back(Line);
        return Result;
    }
};

class StrokeMeter : public ::testing::Test {
protected:
    TRecordingView View;
    // Must stay declared after View: members are built in order of declaration, and the meter
    // calls back into that view. GoogleTest builds a new fixture for each test, so every test
    // begins with no stroke and with its points at 0, 0.
    TStrokeMeter Meter{View};
};

// ---------------------------------------------------------------------------
// Events and their order

TEST_F(StrokeMeter, AStrokeWritesItsTextsInOrder) {
    Meter.Press(100, 50);
    EXPECT_EQ(View.Take(), (TLog{"HasPicture", "Start=", "Current=", "Length=", "Marker 100,50",
                                 "Start=Start: 100 / 50 px"}));
    EXPECT_TRUE(Meter.Drawing());
    Meter.Move(200, 50);
    EXPECT_EQ(View.Take(), (TLog{"HasPicture", "Redraw", "Current=Aktuell: 200 / 50 px",
                                 "GetScroll H", "GetScroll V"}));
    EXPECT_EQ(Meter.CurrentX(), 200);
    EXPECT_EQ(Meter.CurrentY(), 50);
    Meter.Release(200, 50);
    EXPECT_EQ(View.Take(), (TLog{"HasPicture", "Current=Stopp: 200 / 50 px", "Length=Länge: 100 px",
                                 "GetPixelSize", "GetExtent", "Focal=5243"}));
    EXPECT_FALSE(Meter.Drawing());
}

// The derived view logs what the meter reports as its current point at the moment of the redraw.
// Were the point stored after the redraw, the line would show the old 0,0 instead of -7,12.
TEST_F(StrokeMeter, MoveStoresThePointBeforeTheRedraw) {
    // The owner's redraw reads the current point: it must be the new one.
    struct TPeekingView : TRecordingView {
        // View and meter refer to each other, so this is filled in once the meter exists. It has
        // to be set before the first move, since RedrawLine dereferences it.
        TStrokeMeter* Meter = nullptr;
        void RedrawLine() override {
            Log.push_back("Redraw to " + std::to_string(Meter->CurrentX()) + "," +
                          std::to_string(Meter->CurrentY()));
        }
    } Peek;
    TStrokeMeter M(Peek);
    Peek.Meter = &M;
    M.Press(1, 2);
    M.Move(-7, 12);
    EXPECT_EQ(Peek.Visible(),
              (TLog{"Start=", "Current=", "Length=", "Marker 1,2", "Start=Start: 1 / 2 px",
                    "Redraw to -7,12", "Current=Aktuell: -7 / 12 px"}));
}

TEST_F(StrokeMeter, PressKeepsTheFocalTextAndTheOldCurrentPoint) {
    Meter.Press(5, 5);
    Meter.Move(40, 30);
    Meter.Release(40, 30);
    // Drops the first stroke's lines. Its release wrote a Focal= line, which would otherwise be
    // found by the loop below and fail the test.
    View.Take();
    // A press clears the start, current and length texts but leaves the focal text of the last
    // stroke standing. Likewise it replaces just the stored start point; the current point stays
    // at 40, 30 until a move arrives.
    Meter.Press(8, 9);
    for (const std::string& Line : View.Take())
        EXPECT_EQ(Line.rfind("Focal=", 0), std::string::npos);
    EXPECT_EQ(Meter.StartX(), 8);
    EXPECT_EQ(Meter.StartY(), 9);
    EXPECT_EQ(Meter.CurrentX(), 40) << "until the first move, the last stroke's point";
    EXPECT_EQ(Meter.CurrentY(), 30);
}

// A second press without a release in between behaves like a first one: same calls, same order,
// new start. The release then measures from 20, 30 to 20, 33, which gives 3 px, and not from the
// abandoned start at 1, 1.
TEST_F(StrokeMeter, PressDuringAStrokeStartsAfresh) {
    Meter.Press(1, 1);
    Meter.Move(3, 3);
    View.Take();
    Meter.Press(20, 30);
    EXPECT_EQ(View.Take(), (TLog{"HasPicture", "Start=", "Current=", "Length=", "Marker 20,30",
                                 "Start=Start: 20 / 30 px"}));
    EXPECT_TRUE(Meter.Drawing());
    Meter.Release(20, 33);
    // The log was emptied after the second press, so the visible lines are those of the release
    // alone: index 0 is the stop text and index 1 the length.
    EXPECT_EQ(View.Visible()[1], "Length=Länge: 3 px");
}

// A release uses its own point for the stop text and the length but does not store it. The current
// point remains that of the last move, here 10, 0 and not 50, 50.
TEST_F(StrokeMeter, ReleaseDoesNotStoreItsPoint) {
    Meter.Press(0, 0);
    Meter.Move(10, 0);
    Meter.Release(50, 50);
    EXPECT_EQ(Meter.CurrentX(), 10);
    EXPECT_EQ(Meter.CurrentY(), 0);
    EXPECT_EQ(Meter.StartX(), 0);
}

struct StrokeRow {
    // Becomes the last part of the generated test name, as in the other tables, so it must be
    // unique within its table and hold only characters GoogleTest accepts there, such as letters
    // and digits.
    const char* Name;
    bool Press;  // false: release without a press, measured from the stored start
    // X1 and Y1 are the press point and are not used when Press is false. X2 and Y2 are the
    // release point.
    int32_t X1, Y1, X2, Y2;
    const char* Stop;
    const char* Length;
    const char* Focal;
};

class Strokes : public StrokeMeter, public ::testing::WithParamInterface<StrokeRow> {};

TEST_P(Strokes, ReleaseShowsStopLengthAndFocalLength) {
    const StrokeRow& R = GetParam();
    // When the press is skipped, the start is still the 0, 0 of a new meter. A release does not
    // require a running stroke: it measures from there all the same, so 30, 40 gives 50 px.
    if (R.Press) Meter.Press(R.X1, R.Y1);
    View.Take();
    Meter.Release(R.X2, R.Y2);
    EXPECT_EQ(View.Visible(),
              (TLog{std::string("Current=") + R.Stop, std::string("Length=") + R.Length,
                    std::string("Focal=") + R.Focal}));
    EXPECT_FALSE(Meter.Drawing());
}

// The focal text is computed from the rounded length, not from the exact distance. For 10, 10 to
// 11, 11 the distance 1.41 becomes 1 px, and 1 * 5.625 / 22.10 * 206 = 52.4 shows 52; the
// unrounded distance would give 74. A zero length is a valid result and shows 0, not ERR.
INSTANTIATE_TEST_SUITE_P(
    StrokeMeter, Strokes,
    ::testing::Values(
        StrokeRow{"ThreeFourFive", true, 0, 0, 3, 4, "Stopp: 3 / 4 px", "Länge: 5 px", "262"},
        StrokeRow{"RootTwoRoundsToOne", true, 10, 10, 11, 11, "Stopp: 11 / 11 px", "Länge: 1 px",
                  "52"},
        StrokeRow{"SamePointIsZeroNotErr", true, 7, 7, 7, 7, "Stopp: 7 / 7 px", "Länge: 0 px", "0"},
        StrokeRow{"LongShallowStroke", true, 0, 0, 50000, 1, "Stopp: 50000 / 1 px",
                  "Länge: 50000 px", "2621606"},
        StrokeRow{"ReleaseWithoutPressFromOrigin", false, 0, 0, 30, 40, "Stopp: 30 / 40 px",
                  "Länge: 50 px", "2622"},
        StrokeRow{"NegativeCoordinatesCount", true, 5, 12, -7, 12, "Stopp: -7 / 12 px",
                  "Länge: 12 px", "629"},
        StrokeRow{"BothNegative", true, -3, -4, -6, -8, "Stopp: -6 / -8 px", "Länge: 5 px", "262"}),
    [](const ::testing::TestParamInfo<StrokeRow>& Info) { return std::string(Info.param.Name); });

// Both input texts are fetched on every release, pixel size first, even if the first one already
// rules out a result. Stop text and length appear regardless; only the focal text turns into ERR.
TEST_F(StrokeMeter, ReleaseReadsBothInputsPixelSizeFirstEvenWhenOneIsBad) {
    struct Row {
        const char* PixelSize;
        const char* Extent;
        const char* Focal;
    };
    for (const Row& R :
         {Row{"0", "22.10", "ERR"}, Row{"5.625", "0", "ERR"}, Row{"abc", "abc", "ERR"},
          Row{"", "", "ERR"}, Row{"19.257", "1619.16", "4925"}}) {
        // The texts are changed before each stroke on the same meter, so the rows also show that
        // the inputs are read afresh at each release and that an ERR does not linger into the next
        // stroke.
        View.PixelSize = R.PixelSize;
        View.Extent = R.Extent;
        Meter.Press(0, 0);
        View.Take();
        Meter.Release(2010, 0);
        EXPECT_EQ(View.Take(),
                  (TLog{"HasPicture", "Current=Stopp: 2010 / 0 px", "Length=Länge: 2010 px",
                        "GetPixelSize", "GetExtent", std::string("Focal=") + R.Focal}))
            << R.PixelSize << " / " << R.Extent;
    }
}

// Without a picture each event ends after asking HasPicture: no text, no stored point, no scroll.
// The stroke made beforehand leaves 4, 4 and 9, 9 behind, so an event that slipped through would
// show as a changed point.
TEST_F(StrokeMeter, WithoutAPictureNothingHappens) {
    Meter.Press(4, 4);
    Meter.Move(9, 9);
    Meter.Release(9, 9);
    View.Take();
    View.Picture = false;
    // With this state, a move to X = -100 within a running stroke would request a scroll, as it
    // lies left of position 0. That makes the missing SetScroll line meaningful.
    View.Horizontal = {true, 0, 5};
    for (int I = 0; I < 3; ++I) {
        if (I == 0) Meter.Press(100, 100);
        if (I == 1) Meter.Move(-100, 500);
        if (I == 2) Meter.Release(200, 200);
        EXPECT_EQ(View.Take(), (TLog{"HasPicture"})) << I;
    }
    EXPECT_EQ(Meter.StartX(), 4);
    EXPECT_EQ(Meter.CurrentX(), 9);
    EXPECT_FALSE(Meter.Drawing());
    // A press does not start a stroke either.
    View.Picture = true;
    // With the picture back, a move would redraw if the earlier press had started a stroke. A lone
    // HasPicture line proves that it had not.
    Meter.Move(1, 1);
    EXPECT_EQ(View.Take(), (TLog{"HasPicture"}));
}

TEST_F(StrokeMeter, MovesWithoutAPressChangeNothingAndNeverScroll) {
    View.Horizontal = {true, 100, 50};
    View.Vertical = {true, 100, 50};
    // This point is outside the range 100 to 150 on both axes, so in a running stroke it would
    // request scrolling on each. Without a stroke the scroll state is not even asked for.
    Meter.Move(1000, -1000);
    Meter.Move(0, 0);
    EXPECT_EQ(View.Take(), (TLog{"HasPicture", "HasPicture"}));
    EXPECT_EQ(Meter.CurrentX(), 0);
    // Not after a release either.
    Meter.Press(1, 1);
    Meter.Release(2, 2);
    View.Take();
    Meter.Move(1000, -1000);
    EXPECT_EQ(View.Take(), (TLog{"HasPicture"}));
}

// Reset clears both points and ends the stroke without a single call to the view, not even
// HasPicture. Texts already on show are therefore left for the owner to deal with.
TEST_F(StrokeMeter, ResetClearsPointsAndStrokeWithoutTouchingTheWindow) {
    Meter.Press(12, 13);
    Meter.Move(14, 15);
    View.Take();
    Meter.Reset();
    EXPECT_TRUE(View.Take().empty());
    EXPECT_FALSE(Meter.Drawing());
    EXPECT_EQ(Meter.StartX(), 0);
    EXPECT_EQ(Meter.StartY(), 0);
    EXPECT_EQ(Meter.CurrentX(), 0);
    EXPECT_EQ(Meter.CurrentY(), 0);
    Meter.Move(5, 5);  // no stroke after a reset
    EXPECT_EQ(View.Take(), (TLog{"HasPicture"}));
}

// ---------------------------------------------------------------------------
// Auto-scroll

struct ScrollRow {
    const char* Name;
    // The values are: bar shown, scroll position, viewport size. An axis scrolls when its bar is
    // shown and the coordinate is below the position or above position plus size; both edges
    // themselves count as inside. With position 40 and size 300, 39 and 341 scroll while 40 and
    // 340 do not.
    TScrollState Horizontal, Vertical;
    int32_t X, Y;
    TLog Expected;  // the scroll requests
};

class AutoScroll : public StrokeMeter, public ::testing::WithParamInterface<ScrollRow> {};

TEST_P(AutoScroll, OneStepPerAxisHorizontalFirst) {
    const ScrollRow& R = GetParam();
    View.Horizontal = R.Horizontal;
    View.Vertical = R.Vertical;
    // Scrolling needs a running stroke. The press lines are then taken away, so the indices used
    // below count from the first call of the move.
    Meter.Press(300, 300);
    View.Take();
    Meter.Move(R.X, R.Y);
    TLog Requests;
    TLog Log = View.Take();
    for (const std::string& Line : Log)
        if (Line.rfind("SetScroll", 0) == 0) Requests.push_back(Line);
    EXPECT_EQ(Requests, R.Expected);
    // Both axes are asked, horizontal first, after the current text.
    ASSERT_GE(Log.size(), 5u);
    EXPECT_EQ(Log[2].rfind("Current=", 0), 0u);
    EXPECT_EQ(Log[3], "GetScroll H");
}

constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();

// The step is 10 however far away the point is, and the target stops at the int32 limits: Max - 3
// plus 10 gives Max, Min + 3 less 10 gives Min. The edge needs a wider type too: in the top row
// the vertical edge is Max + Max, which in 32 bits would wrap to -2 and make Y = Max look outside,
// whereas no vertical request is expected.
INSTANTIATE_TEST_SUITE_P(
    StrokeMeter, AutoScroll,
    ::testing::Values(
        ScrollRow{"PastTheOuterRightEdge", {true, 0, 695}, {}, 696, 10, {"SetScroll H 10"}},
        ScrollRow{"OnTheOuterRightEdge", {true, 0, 695}, {}, 695, 10, {}},
        ScrollRow{"LeftOfTheFirstColumn", {true, 0, 695}, {}, -1, 10, {"SetScroll H -10"}},
        ScrollRow{"BarHidden", {false, 0, 695}, {false, 0, 500}, 696, -1, {}},
        ScrollRow{"Vertical", {}, {true, 40, 300}, 5, 341, {"SetScroll V 50"}},
        ScrollRow{"VerticalUp", {}, {true, 40, 300}, 5, 39, {"SetScroll V 30"}},
        ScrollRow{"InsideTheViewport", {true, 40, 300}, {true, 40, 300}, 40, 340, {}},
        ScrollRow{"BothAxesHorizontalFirst",
                  {true, 20, 100},
                  {true, 50, 100},
                  121,
                  49,
                  {"SetScroll H 30", "SetScroll V 40"}},
        ScrollRow{"FarAwayStillTenPixels",
                  {true, 0, 10},
                  {true, 1000, 10},
                  Max,
                  Min,
                  {"SetScroll H 10", "SetScroll V 990"}},
        ScrollRow{"NoOverflowAtTheTop",
                  {true, Max - 3, 1},
                  {true, Max, Max},
                  Max,
                  Max,
                  {"SetScroll H 2147483647"}},
        ScrollRow{
            "NoOverflowAtTheBottom", {true, Min + 3, 0}, {}, Min, 0, {"SetScroll H -2147483648"}}),
    [](const ::testing::TestParamInfo<ScrollRow>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Reading numbers

struct NumberRow {
    const char* Name;
    const char* Text;
    double Value;  // NaN: not a number
};

class ReadNumber : public ::testing::TestWithParam<NumberRow> {};

TEST_P(ReadNumber, Reads) {
    const NumberRow& R = GetParam();
    const double Value = TStrokeMeter::ReadNumber(R.Text);
    // NaN compares unequal to everything, itself included, so rows that expect it need this
    // separate check. The other rows compare exactly, without tolerance, because the result must
    // be the nearest double. Zero and negative zero compare equal, so the sign of a zero is not
    // checked.
    if (std::isnan(R.Value))
        EXPECT_TRUE(std::isnan(Value)) << '"' << R.Text << "\" gave " << Value;
    else
        EXPECT_EQ(Value, R.Value) << '"' << R.Text << '"';
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Kept at namespace scope because the table row stores only a pointer to its characters, which
// must stay valid while the tests run. The value is close to 1e400, beyond the largest double of
// about 1.8e308.
const std::string FourHundredNines(400, '9');

// Text with no digits, such as a lone sign or point, reads as 0, while text that breaks the
// grammar gives NaN. Too large a value also gives NaN rather than infinity, but too small a one
// gives 0. The halfway row is 2^53 + 1, midway between the doubles ending in 992 and 994: the tie
// goes to the even 992, and one further digit far behind the point must tip it to 994.
INSTANTIATE_TEST_SUITE_P(
    StrokeMeter, ReadNumber,
    ::testing::Values(
        // The grammar itself.
        NumberRow{"Plain", "5.625", 5.625}, NumberRow{"StartExtent", "22.10", 22.1},
        NumberRow{"Integer", "42", 42}, NumberRow{"LeadingPlus", "+5.625", 5.625},
        NumberRow{"Negative", "-3.5", -3.5}, NumberRow{"LeadingBlanks", "   5.625", 5.625},
        NumberRow{"TrailingPoint", "5.", 5}, NumberRow{"LeadingPoint", ".5", 0.5},
        NumberRow{"Exponent", "1e1", 10}, NumberRow{"CapitalExponent", "2.5E-3", 0.0025},
        NumberRow{"SignedExponent", "-.5e+2", -50}, NumberRow{"LeadingZeros", "007.50", 7.5},
        NumberRow{"Empty", "", 0}, NumberRow{"BlanksOnly", "    ", 0},
        NumberRow{"LoneMinus", "-", 0}, NumberRow{"LonePlus", "+", 0},
        NumberRow{"LonePoint", ".", 0}, NumberRow{"SignedPoint", "-.", 0},
        NumberRow{"Zero", "0", 0}, NumberRow{"ZeroWithHugeExponent", "0e999999999999", 0},
        // Correctly rounded, whatever the length: the nearest double.
        NumberRow{"ManyDigits", "0.1000000000000000055511151231257827021181583404541015625", 0.1},
        NumberRow{"HalfwayRoundsToEven", "9007199254740993", 9007199254740992.0},
        NumberRow{"JustAboveHalfway", "9007199254740993.0000000000000000001", 9007199254740994.0},
        NumberRow{"LargestDouble", "1.7976931348623157e308", std::numeric_limits<double>::max()},
        NumberRow{"SmallestDenormal", "4.9406564584124654e-324",
                  std::numeric_limits<double>::denorm_min()},
        NumberRow{"UnderflowIsZero", "1e-400", 0},
        NumberRow{"FarUnderflowIsZero", "0.000001e-99999999999999999999", 0},
        // Mends: blanks after the number are ignored, anything else is no number.
        NumberRow{"TrailingBlank", "5.6 ", 5.6}, NumberRow{"BlanksAround", "  -2e1  ", -20},
        NumberRow{"SecondPoint", "1.2.3", NaN}, NumberRow{"SignAfterDigit", "5-", NaN},
        NumberRow{"InnerBlank", "5 6", NaN}, NumberRow{"BlankAfterSign", "- 5", NaN},
        NumberRow{"Comma", "5,6", NaN}, NumberRow{"Letters", "abc", NaN},
        NumberRow{"TrailingLetter", "5x", NaN}, NumberRow{"ExponentWithoutDigits", "1e", NaN},
        NumberRow{"ExponentSignOnly", "1e+", NaN}, NumberRow{"TwoSigns", "+-5", NaN},
        NumberRow{"Tab", "\t5", NaN}, NumberRow{"Infinity", "inf", NaN},
        NumberRow{"NanText", "nan", NaN}, NumberRow{"Hex", "0x10", NaN},
        NumberRow{"MicroSign", "5\xC2\xB5", NaN}, NumberRow{"OverflowBeyondDouble", "1.8e308", NaN},
        NumberRow{"OverflowByExponent", "1e400", NaN},
        NumberRow{"OverflowByDigits", FourHundredNines.c_str(), NaN},
        NumberRow{"NegativeOverflow", "-1e99999999999999999999", NaN}),
    [](const ::testing::TestParamInfo<NumberRow>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Focal length

struct FocalRow {
    const char* Name;
    int32_t L;
    // P is the pixel size and E the extent. The result is L * P / E * 206, rounded to a whole
    // number with ties going to the even neighbour.
    double P, E;
    const char* Text;
};

// Needs no meter or view, since the function under test is static and works on its arguments
// alone.
class FocalText : public ::testing::TestWithParam<FocalRow> {};

TEST_P(FocalText, Gives) {
    const FocalRow& R = GetParam();
    EXPECT_EQ(TStrokeMeter::FocalText(R.L, R.P, R.E), R.Text);
}

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double DoubleMax = std::numeric_limits<double>::max();

// The ties are exact in binary: 1.5 / 2 * 206 = 154.5 goes to 154, and 2.5 / 2 * 206 = 257.5 goes
// to 258. P and E must both be above zero, and the result must fit int32: 1000 * 10424 * 206 =
// 2147344000 fits, 10425 gives 2147550000 and so ERR. A negative length is accepted, and an
// infinite pixel size gives ERR even when the length is 0.
INSTANTIATE_TEST_SUITE_P(
    StrokeMeter, FocalText,
    ::testing::Values(FocalRow{"Planet", 100, 5.625, 22.10, "5243"},
                      FocalRow{"TieRoundsDownToEven", 1, 1.5, 2, "154"},
                      FocalRow{"TieRoundsUpToEven", 1, 2.5, 2, "258"},
                      FocalRow{"NegativeTieRoundsToEven", -1, 1.5, 2, "-154"},
                      FocalRow{"NegativeTieRoundsAwayToEven", -1, 2.5, 2, "-258"},
                      FocalRow{"JustBelowTie", 1, 1.4999999999999998, 2, "154"},
                      FocalRow{"JustAboveTie", 1, 1.5000000000000002, 2, "155"},
                      // In doubles the product is exactly 4924.5 and would round to 4924;
                      // the exact value lies just above the half.
                      FocalRow{"ExtendedPrecisionDecides", 2010, 19.257, 1619.16, "4925"},
                      FocalRow{"ZeroLength", 0, 5.625, 22.1, "0"},
                      FocalRow{"PixelSizeZero", 100, 0, 22.1, "ERR"},
                      FocalRow{"PixelSizeNegative", 100, -5.625, 22.1, "ERR"},
                      FocalRow{"PixelSizeNaN", 100, NaN, 22.1, "ERR"},
                      FocalRow{"ExtentZero", 100, 5.625, 0, "ERR"},
                      FocalRow{"ExtentNegativeZero", 100, 5.625, -0.0, "ERR"},
                      FocalRow{"ExtentNegative", 100, 5.625, -22.1, "ERR"},
                      FocalRow{"ExtentNaN", 100, 5.625, NaN, "ERR"},
                      FocalRow{"BothBad", 100, NaN, NaN, "ERR"},
                      FocalRow{"LargestInt32", Max, 1, 206, "2147483647"},
                      FocalRow{"JustBeyondInt32", Max, 1, 205.99999, "ERR"},
                      FocalRow{"FarBeyondOptics", 1000, 10425, 1, "ERR"},
                      FocalRow{"JustInsideOptics", 1000, 10424, 1, "2147344000"},
                      FocalRow{"InfiniteQuotient", 1000, DoubleMax, 1e-300, "ERR"},
                      FocalRow{"InfinitePixelSize", 1, Inf, 1, "ERR"},
                      FocalRow{"InfiniteTimesZeroLength", 0, Inf, 1, "ERR"},
                      // L x P x 206 leaves the double range but not the extended one.
                      FocalRow{"NoOverflowInTheProduct", 1, DoubleMax, DoubleMax, "206"},
                      FocalRow{"TinyQuotientRoundsToZero", 1, 1e-300, 1e300, "0"},
                      FocalRow{"NegativeLengthLowestInt32", Min, 1, 206, "-2147483648"}),
    [](const ::testing::TestParamInfo<FocalRow>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Length

struct LengthRow {
    const char* Name;
    int32_t X1, Y1, X2, Y2;
    // The distance rounded to the nearest whole pixel and capped at the largest int32.
    int32_t Length;
};

class LineLength : public StrokeMeter, public ::testing::WithParamInterface<LengthRow> {};

TEST_P(LineLength, Measures) {
    const LengthRow& R = GetParam();
    Meter.Press(R.X1, R.Y1);
    // Measures from the stored start to the point passed in, so a press is enough and no move or
    // release is needed. The second press below swaps the roles of the two points.
    EXPECT_EQ(Meter.LineLength(R.X2, R.Y2), R.Length);
    // Symmetric in its two points.
    Meter.Press(R.X2, R.Y2);
    EXPECT_EQ(Meter.LineLength(R.X1, R.Y1), R.Length);
}

// Differences reach 2^32 - 1, too wide for int32, and the sum of two such squares is nearly 2^65,
// too wide for 64 bits. The half cases use 46001^2 = 2116092001: with that same number n as the
// width, the sum is n^2 + n, just under (n + 0.5)^2 = n^2 + n + 0.25, so the result is n. With a
// width one smaller, m, the sum is m^2 + m + 1, just over the half, so it rounds up to m + 1.
INSTANTIATE_TEST_SUITE_P(
    StrokeMeter, LineLength,
    ::testing::Values(
        LengthRow{"Zero", 3, 3, 3, 3, 0}, LengthRow{"Horizontal", 100, 50, 200, 50, 100},
        LengthRow{"Vertical", 7, -20, 7, 20, 40}, LengthRow{"ThreeFourFive", 0, 0, 3, 4, 5},
        LengthRow{"RootTwo", 10, 10, 11, 11, 1}, LengthRow{"RootFiveRoundsDown", 0, 0, 1, 2, 2},
        LengthRow{"RootEightRoundsUp", 0, 0, 2, 2, 3},
        LengthRow{"LongAndFlat", 0, 0, 50000, 1, 50000},
        LengthRow{"AxisToInt32Max", 0, 0, Max, 0, Max},
        LengthRow{"AxisFromMinPlusOne", 0, 0, Min + 1, 0, Max},
        // Beyond the int32 result the length holds at its largest value.
        LengthRow{"AxisTwoToThe31", 0, 0, Min, 0, Max},
        LengthRow{"AxisFullRange", Min, 5, Max, 5, Max},
        LengthRow{"VerticalFullRange", 9, Max, 9, Min, Max},
        LengthRow{"DiagonalFullRange", Min, Min, Max, Max, Max},
        LengthRow{"DiagonalOppositeCorners", Min, Max, Max, Min, Max},
        LengthRow{"DiagonalJustFits", 0, 0, 1518500249, 1518500249, 2147483647},
        LengthRow{"DiagonalJustBeyond", 0, 0, 1518500250, 1518500250, Max},
        LengthRow{"NearlyFlatHuge", Min, 0, Max - 3, 1, Max},
        // Roots a hair below and above a half: sums of squares beyond a
        // double's precision, decided exactly.
        LengthRow{"HairBelowHalf", 0, 0, 2116092001, 46001, 2116092001},
        LengthRow{"HairAboveHalf", 0, 0, 2116092000, 46001, 2116092001},
        LengthRow{"HairAboveHalfOddFloor", 0, 0, 2115908000, 45999, 2115908001},
        LengthRow{"AcrossZero", -100, -100, 200, 300, 500}),
    [](const ::testing::TestParamInfo<LengthRow>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace trosk
