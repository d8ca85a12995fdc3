/*
 * Puts a TJvSpinEdit through key, mouse, wheel and focus events and through direct calls, then
 * compares field text, value and number of Changed() signals. Most rules sit in one table: the
 * parameterised test builds a fresh control from a row, lets the row's Act work on it and checks
 * the outcome. Text and value are checked apart because a half-typed text may stand in the field
 * while the old value holds. Separate tests cover OnItsWay(), which judges such texts, the start
 * value and the accessible names.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>
#include <string>

#include "platform/widgets/JvSpinEdit.h"

using namespace trosk;

namespace {

// Replaces the whole text by typing, as a user who selected it all does.
void TypeOver(TJvSpinEdit& Spin, const char* Keys) {
    // The selection lasts until the first accepted key replaces it. Refused keys leave the old
    // text standing, which is why "abc" over "50" ends as "50" and "x7y" as "7".
    Spin.Editor()->selectAll();
    QTest::keyClicks(Spin.Editor(), QString::fromLatin1(Keys));
}

// The user leaves the field.
void LeaveField(TJvSpinEdit& Spin) {
    QFocusEvent Out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Spin.Editor(), &Out);
}

// One turn of the wheel over Target by Eighths eighths of a degree.
void Wheel(QWidget* Target, int Eighths) {
    // Qt counts 120 eighths, 15 degrees, as one usual notch; positive turns away from the user.
    // The turn goes into the y part of the angle delta, and the pixel delta stays empty.
    const QPointF At(Target->width() / 2.0, Target->height() / 2.0);
    QWheelEvent Event(At, Target->mapToGlobal(At), QPoint(), QPoint(0, Eighths), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &Event);
}

struct SpinCase {
    // Also becomes part of the test's name below, so it must be unique and made of letters, digits
    // or underscores.
    const char* Name;
    int Min, Max, Start;
    std::function<void(TJvSpinEdit&)> Act;
    const char* Text;  // the field's text afterwards
    int Value;
    int Changes;  // Changed() signals raised
};

std::ostream& operator<<(std::ostream& Out, const SpinCase& C) { return Out << C.Name; }

class SpinEditRules : public ::testing::TestWithParam<SpinCase> {};

TEST_P(SpinEditRules, TextValueAndChangeSignals) {
    const SpinCase& C = GetParam();
    TJvSpinEdit Spin(C.Min, C.Max, C.Start);
    Spin.resize(63, 22);
    Spin.show();
    // Attached after the control is built, so the count covers what Act does and not the start
    // value.
    QSignalSpy Changed(&Spin, &TJvSpinEdit::Changed);
    C.Act(Spin);
    EXPECT_EQ(Spin.Editor()->text().toStdString(), C.Text);
    EXPECT_EQ(Spin.Value(), C.Value);
    EXPECT_EQ(Changed.count(), C.Changes);
}

const SpinCase Cases[] = {
    {"TypingBeyondMaxGivesMax", 0, 100, 50, [](TJvSpinEdit& S) { TypeOver(S, "150"); }, "100", 100,
     3},
    // "1" -> 1, "15" -> 15, "150" -> 100: three real changes.
    // An emptied field waits for the digits to come and keeps its value.
    {"EmptiedFieldWaitsForTyping", 0, 100, 50,
     [](TJvSpinEdit& S) {
         S.Editor()->selectAll();
         QTest::keyClick(S.Editor(), Qt::Key_Backspace);
     },
     "", 50, 0},
    // Select all, Backspace, "50" in the line width: 5, then 50.
    {"RetypingWithinRangeGivesIt", 1, 100, 100,
     [](TJvSpinEdit& S) {
         S.Editor()->selectAll();
         QTest::keyClick(S.Editor(), Qt::Key_Backspace);
         QTest::keyClicks(S.Editor(), QStringLiteral("50"));
     },
     "50", 50, 2},
    // Below the minimum but on the way to a value: "2" on the way to "25".
    {"BelowMinOnItsWayWaits", 10, 100, 50, [](TJvSpinEdit& S) { TypeOver(S, "2"); }, "2", 50, 0},
    {"BelowMinOnItsWayThenValue", 10, 100, 50, [](TJvSpinEdit& S) { TypeOver(S, "25"); }, "25", 25,
     1},
    {"EmptyFieldLeftGivesMinZero", 0, 100, 50,
     [](TJvSpinEdit& S) {
         // Leaving ends the waiting: the empty field takes the minimum 0, not the former 50, which
         // makes one change.
         S.Editor()->selectAll();
         QTest::keyClick(S.Editor(), Qt::Key_Backspace);
         LeaveField(S);
     },
     "0", 0, 1},
    {"EmptyFieldEnterGivesMinOne", 1, 100, 100,
     [](TJvSpinEdit& S) {
         S.Editor()->clear();
         QTest::keyClick(S.Editor(), Qt::Key_Return);
     },
     "1", 1, 1},
    {"BelowMinLeftGivesMin", 10, 100, 50,
     [](TJvSpinEdit& S) {
         // "2" waits with the value still 50; leaving then settles on 10, so the one signal is for
         // 50 to 10.
         TypeOver(S, "2");
         LeaveField(S);
     },
     "10", 10, 1},
    {"LoneMinusOnItsWayWhenZeroAllowed", 0, 100, 50, [](TJvSpinEdit& S) { TypeOver(S, "-"); }, "-",
     50, 0},
    {"WheelUpSteps", 0, 100, 50, [](TJvSpinEdit& S) { Wheel(S.Editor(), 120); }, "51", 51, 1},
    {"WheelDownTwoNotches", 0, 100, 50, [](TJvSpinEdit& S) { Wheel(S.Editor(), -240); }, "48", 48,
     1},
    {"WheelOverButtonSteps", 0, 100, 50, [](TJvSpinEdit& S) { Wheel(S.UpButton(), 120); }, "51", 51,
     1},
    // Half notches of a fine wheel add up to one step.
    {"HalfNotchesAddUp", 0, 100, 50,
     [](TJvSpinEdit& S) {
         // 60 is half of 120, so the first turn must be remembered until the second one completes
         // the step to 51.
         Wheel(S.Editor(), 60);
         Wheel(S.Editor(), 60);
     },
     "51", 51, 1},
    {"WheelStopsAtMax", 0, 100, 100, [](TJvSpinEdit& S) { Wheel(S.Editor(), 360); }, "100", 100, 0},
    {"LettersAreNotTaken", 0, 100, 50, [](TJvSpinEdit& S) { TypeOver(S, "abc"); }, "50", 50, 0},
    {"CommaAndPointAreNotTaken", 0, 100, 50,
     [](TJvSpinEdit& S) {
         // The cursor goes to the end with nothing selected, so a character let through would show
         // up as "50," rather than replace the number.
         S.Editor()->end(false);
         QTest::keyClicks(S.Editor(), QStringLiteral(",. "));
     },
     "50", 50, 0},
    {"DigitsAmongLettersAreTaken", 0, 100, 50, [](TJvSpinEdit& S) { TypeOver(S, "x7y"); }, "7", 7,
     1},
    {"LoneMinusReadsAsMin", 1, 100, 50, [](TJvSpinEdit& S) { TypeOver(S, "-"); }, "1", 1, 1},
    {"NegativeBelowMinGivesMin", 0, 100, 50, [](TJvSpinEdit& S) { S.Editor()->setText("-7"); }, "0",
     0, 1},
    {"PlusSignIsAWholeNumber", 0, 100, 50, [](TJvSpinEdit& S) { S.Editor()->setText("+7"); }, "+7",
     7, 1},
    {"LeadingZeroKeepsText", 0, 100, 50, [](TJvSpinEdit& S) { S.Editor()->setText("050"); }, "050",
     50, 0},
    {"FractionIsNoWholeNumber", 0, 100, 50, [](TJvSpinEdit& S) { S.Editor()->setText("7.5"); }, "0",
     0, 1},
    {"HugeNumberGivesMax", 0, 100, 50,
     [](TJvSpinEdit& S) { S.Editor()->setText("99999999999999999999999"); }, "100", 100, 1},
    {"HugeNegativeGivesMin", 1, 100, 50,
     [](TJvSpinEdit& S) { S.Editor()->setText("-99999999999999999999999"); }, "1", 1, 1},
    {"ArrowUpSteps", 0, 100, 50, [](TJvSpinEdit& S) { QTest::keyClick(S.Editor(), Qt::Key_Up); },
     "51", 51, 1},
    {"ArrowDownSteps", 1, 100, 100,
     [](TJvSpinEdit& S) {
         QTest::keyClick(S.Editor(), Qt::Key_Down);
         QTest::keyClick(S.Editor(), Qt::Key_Down);
     },
     "98", 98, 2},
    {"ArrowUpStopsAtMax", 0, 100, 100,
     [](TJvSpinEdit& S) { QTest::keyClick(S.Editor(), Qt::Key_Up); }, "100", 100, 0},
    {"ArrowDownStopsAtMin", 1, 100, 1,
     [](TJvSpinEdit& S) { QTest::keyClick(S.Editor(), Qt::Key_Down); }, "1", 1, 0},
    {"UpButtonSteps", 0, 100, 50,
     [](TJvSpinEdit& S) { QTest::mouseClick(S.UpButton(), Qt::LeftButton); }, "51", 51, 1},
    {"DownButtonSteps", 0, 100, 50,
     [](TJvSpinEdit& S) { QTest::mouseClick(S.DownButton(), Qt::LeftButton); }, "49", 49, 1},
    {"SetValueIsClamped", 1, 100, 50, [](TJvSpinEdit& S) { S.SetValue(500); }, "100", 100, 1},
    // Only real changes against the value at the last raising count.
    {"BackAndForthCountsEachChange", 0, 100, 50,
     [](TJvSpinEdit& S) {
         // setText hands over the text in one go, so 60 is one change and not two by way of 6.
         // Returning to 50 counts again, although the value ends where it began.
         S.Editor()->setText("60");
         S.Editor()->setText("50");
     },
     "50", 50, 2},
    {"SameValueOtherTextRaisesNothing", 0, 100, 50,
     [](TJvSpinEdit& S) {
         // Both texts read as 50 and would stay in the field as they are; SetValue(50) then writes
         // the plain "50" back without a signal, as the value did not move.
         S.Editor()->setText("+50");
         S.Editor()->setText("0050");
         S.SetValue(50);
     },
     "50", 50, 0},
    {"CroppedTwiceRaisesOnce", 0, 100, 50,
     [](TJvSpinEdit& S) {
         // 150 is cut to 100, the one change; 200 is cut to 100 too and meets the value already
         // there.
         S.Editor()->setText("150");
         S.Editor()->setText("200");
     },
     "100", 100, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, SpinEditRules, ::testing::ValuesIn(Cases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(SpinEdit, OnItsWayTellsHalfTypedFromHopeless) {
    struct Row {
        const char* Text;
        int Min, Max;
        bool Expected;
    };
    const Row Rows[] = {
        {"", 1, 100, true},     {"+", 1, 100, true},     {"-", 1, 100, false},
        {"-", 0, 100, true},    {"0", 1, 100, true},     {"5", 10, 100, true},
        {"5", 1, 100, false},   {"150", 1, 100, false},  {"-7", 0, 100, false},
        {"12", 100, 200, true}, {"30", 100, 200, false}, {"7.5", 0, 100, false},
        {"5-", 0, 100, false},  {"-", -10, -5, true},    {"-1", -10, -5, true},
        {"-2", -10, -5, false},
    };
    for (const Row& R : Rows)
        EXPECT_EQ(TJvSpinEdit::OnItsWay(QString::fromLatin1(R.Text), R.Min, R.Max), R.Expected)
            << '"' << R.Text << "\" in " << R.Min << ".." << R.Max;
}

TEST(SpinEdit, StartValueIsClampedAndRaisesNothing) {
    TJvSpinEdit Spin(1, 100, 0);
    EXPECT_EQ(Spin.Value(), 1);
    EXPECT_EQ(Spin.Editor()->text(), QStringLiteral("1"));
    EXPECT_EQ(Spin.MinValue(), 1);
    EXPECT_EQ(Spin.MaxValue(), 100);
}

// The buttons' names are fixed word for word; for the editor it is enough that a name is there.
TEST(SpinEdit, PartsHaveGermanAccessibleNames) {
    TJvSpinEdit Spin(0, 100, 50);
    EXPECT_FALSE(Spin.Editor()->accessibleName().isEmpty());
    EXPECT_EQ(Spin.UpButton()->accessibleName(), QStringLiteral("Wert erhöhen"));
    EXPECT_EQ(Spin.DownButton()->accessibleName(), QStringLiteral("Wert verringern"));
}

}  // namespace
