// The aids in the measuring window: the zoom field, showing and hiding the
// magnifier, the key filter of the input fields, the two help balloons, the
// About button, and the guard's part in building the window.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegion>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "app/about/uAbout.h"
#include "app/uMain.h"
#include "platform/widgets/CanvasPanel.h"
#include "platform/widgets/ColorConstants.h"
#include "platform/widgets/JvBalloonHint.h"
#include "platform/widgets/JvSpinEdit.h"
#include "platform/widgets/JvZoom.h"
#include "platform/widgets/LMDOneInstance.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"

namespace trosk {
namespace {

// Drives a real, exposed TfMain with mouse, key and input method events and reads back the state
// of its parts. Each test gets a freshly built window without a picture; those that need one load
// a 120 x 90 file first. Pointer tests let the events through and call Settle before they read
// whether Panel4, which holds the magnifier, is visible. Beeps are counted by a hook instead of
// being heard, and the table tests set the count back before each row. The About tests queue a
// timer before the click, because the click returns only when the modal dialog has closed.
class WindowAidsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Temp.isValid());
        Window = std::make_unique<TfMain>();
        // The hook captures the fixture. TearDown destroys the window before the counter goes, so
        // no call can reach a dead object.
        Window->SetBeepHook([this] { ++Beeps; });
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        // QApplication::focusWidget gives a field only while its window is active, which the focus
        // test relies on.
        Window->activateWindow();
    }
    void TearDown() override { Window.reset(); }

    // A small picture, so that the scroll box has free area beside it.
    void LoadSmallPicture() {
        QImage Picture(120, 90, QImage::Format_RGB888);
        Picture.fill(QColor(30, 60, 90));
        const QString Path = Temp.filePath(QStringLiteral("small.bmp"));
        // A failed ASSERT leaves only this helper, not the test that called it; that test goes on
        // and fails at its own checks.
        ASSERT_TRUE(Picture.save(Path, "BMP"));
        Window->LoadPicture(Path);
        ASSERT_TRUE(Window->HasPicture());
    }

    // Moves the real pointer to a point of Control, through the window.
    void PointAt(QWidget* Control, const QPoint& Where) {
        // The move goes to the native window and not to Control, so that Qt itself finds the
        // widget under the point and sends the enter and leave events that belong to it.
        QTest::mouseMove(Window->windowHandle(), Control->mapTo(Window.get(), Where));
        // Delivers the move first; Settle comes after it, so that it works on the new pointer
        // position.
        QApplication::processEvents();
        Window->Panel1->Settle();
    }
    // Asks the parent panel: a widget inside a hidden panel is not visible either.
    bool MagnifierShown() const { return Window->Panel4->isVisible(); }

    QTemporaryDir Temp;
    std::unique_ptr<TfMain> Window;
    // Calls of the beep hook since the last reset.
    int Beeps = 0;
};

TEST_F(WindowAidsTest, MagnifierIsSetUpAsTheLayoutSays) {
    TJvZoom* Zoom = Window->JvZoom1;
    ASSERT_NE(Zoom, nullptr);
    EXPECT_EQ(Zoom->parentWidget(), Window->Panel4);
    EXPECT_EQ(Zoom->pos(), QPoint(0, 0));
    // The layout's 135 goes through Scaled, while the crosshair size and the delay are compared as
    // plain numbers.
    EXPECT_EQ(Zoom->width(), Window->Scaled(135));
    EXPECT_EQ(Zoom->ZoomLevel(), 50);
    EXPECT_TRUE(Zoom->Crosshair());
    EXPECT_EQ(Zoom->CrosshairColor(), clFuchsia);
    EXPECT_EQ(Zoom->CrosshairSize(), 10);
    EXPECT_EQ(Zoom->Delay(), 100);
    // Active and shown are two things: the magnifier is active from the start while its panel is
    // still hidden.
    EXPECT_TRUE(Zoom->Active());
    EXPECT_FALSE(MagnifierShown());
    // The field and the magnifier start at the same level, 50, so the first change in the field is
    // a real one.
    EXPECT_EQ(Window->SpinEdit2->Value(), 50);
}

TEST_F(WindowAidsTest, ZoomFieldSetsTheLevelWithinItsBounds) {
    QLineEdit* Field = Window->SpinEdit2->Editor();
    Field->selectAll();
    // The keys come one by one, as 1, 15 and 150. The last step exceeds the upper bound and the
    // text becomes 100; the level follows without Return.
    QTest::keyClicks(Field, QStringLiteral("150"));
    EXPECT_EQ(Field->text(), QStringLiteral("100"));
    EXPECT_EQ(Window->JvZoom1->ZoomLevel(), 100);

    // Emptied, the field waits for typing; left empty, it reads as 0.
    Field->selectAll();
    // With all text selected, one Backspace empties the field, and the level stays at its last
    // value of 100.
    QTest::keyClick(Field, Qt::Key_Backspace);
    EXPECT_EQ(Field->text(), QString());
    EXPECT_EQ(Window->JvZoom1->ZoomLevel(), 100);
    // Return closes the entry: the empty text turns into 0, and that value reaches the magnifier.
    QTest::keyClick(Field, Qt::Key_Return);
    EXPECT_EQ(Field->text(), QStringLiteral("0"));
    EXPECT_EQ(Window->JvZoom1->ZoomLevel(), 0);

    Window->SpinEdit2->SetValue(25);
    EXPECT_EQ(Window->JvZoom1->ZoomLevel(), 25);
    // Calling the change handler again with an unchanged value must leave the level alone.
    Window->SpinEdit2Change();
    EXPECT_EQ(Window->JvZoom1->ZoomLevel(), 25);
}

TEST_F(WindowAidsTest, ANewLevelRedrawsWithoutAMove) {
    TJvZoom* Zoom = Window->JvZoom1;
    // Waits for a first redraw; otherwise the rise checked below could be the first drawing and
    // not the answer to the new level.
    QTRY_VERIFY_WITH_TIMEOUT(Zoom->RedrawCount() >= 1, 5000);
    const int Before = Zoom->RedrawCount();
    Window->SpinEdit2->SetValue(70);
    QTRY_VERIFY_WITH_TIMEOUT(Zoom->RedrawCount() > Before, 5000);
    // Half the area is computed in whole numbers and then doubled, so the width is always even. At
    // a width of 135, 135 * 70 / 200 gives 47, and the area is 94 wide.
    EXPECT_EQ(Zoom->ViewedArea().width(), 2 * (Zoom->width() * 70 / 200));
}

TEST_F(WindowAidsTest, WithoutAPictureTheMagnifierStaysHidden) {
    // Starts outside the picture area, so that the next move really crosses into it.
    PointAt(Window->Panel3, QPoint(20, 200));
    PointAt(Window->Image1, QPoint(20, 20));
    // Proves that the move arrived: the magnifier stays hidden for want of a picture, not because
    // the pointer was missed.
    EXPECT_EQ(Window->Panel1->PointerControl(), Window->Image1);
    EXPECT_FALSE(MagnifierShown());
    PointAt(Window->ScrollBox1->viewport(), QPoint(600, 400));
    EXPECT_FALSE(MagnifierShown());
    // Even the enter handler called by hand must not show it.
    Window->Panel1MouseEnter();
    EXPECT_FALSE(MagnifierShown());
}

TEST_F(WindowAidsTest, ShownOverThePictureAreaHiddenOutsideIt) {
    LoadSmallPicture();
    struct TRow {
        const char* Name;
        QWidget* Control;
        QPoint Where;
        bool Shown;
    };
    // The order of the rows is part of the test. Each one starts where the row before left the
    // pointer, so the moves from picture to free area, back again and out to the panels are all
    // made.
    const TRow Rows[] = {
        {"right-hand column first", Window->Panel3, {20, 200}, false},
        {"picture", Window->Image1, {20, 20}, true},
        {"free area beside the picture", Window->ScrollBox1->viewport(), {400, 300}, true},
        {"picture again", Window->Image1, {60, 40}, true},
        {"right-hand column", Window->Panel3, {20, 200}, false},
        {"picture from the column", Window->Image1, {10, 10}, true},
        {"bottom panel", Window->Panel2, {300, 40}, false},
    };
    for (const TRow& Row : Rows) {
        PointAt(Row.Control, Row.Where);
        EXPECT_EQ(MagnifierShown(), Row.Shown) << Row.Name;
    }
}

TEST_F(WindowAidsTest, DuringAStrokeOnlyThePictureCounts) {
    LoadSmallPicture();
    QWindow* Handle = Window->windowHandle();
    PointAt(Window->Panel3, QPoint(20, 200));  // the pointer comes from outside the picture area
    // Taken once the window has settled: the picture sits in the middle of
    // the view, which takes its size then.
    const QPoint OnPicture = Window->Image1->mapTo(Window.get(), QPoint(30, 30));
    // 300 lies beyond the 120 columns of the small picture, at the same height as the point on it.
    const QPoint BesidePicture = Window->Image1->mapTo(Window.get(), QPoint(300, 30));
    QTest::mouseMove(Handle, OnPicture);
    QApplication::processEvents();
    Window->Panel1->Settle();
    ASSERT_TRUE(MagnifierShown());

    // While the button is down, Qt goes on sending the moves to the pressed control, even when the
    // pointer is beside it.
    QTest::mousePress(Handle, Qt::LeftButton, {}, OnPicture);
    QTest::mouseMove(Handle, BesidePicture);  // still over the scroll box
    QApplication::processEvents();
    Window->Panel1->Settle();
    // The same free area shows the magnifier when no button is held.
    EXPECT_FALSE(MagnifierShown());
    QTest::mouseMove(Handle, OnPicture + QPoint(10, 10));
    QApplication::processEvents();
    Window->Panel1->Settle();
    EXPECT_TRUE(MagnifierShown());
    QTest::mouseMove(Handle, BesidePicture);
    QTest::mouseRelease(Handle, Qt::LeftButton, {}, BesidePicture);
    QApplication::processEvents();
    Window->Panel1->Settle();
    // Released beside the picture: the free area is the picture area again.
    EXPECT_TRUE(MagnifierShown());
    // The last position is counted from the picture's left edge and is not cut off at its width of
    // 120.
    EXPECT_EQ(Window->StrokeMeter.CurrentX(), 300);
    // The release ends the stroke although it came beside the picture.
    EXPECT_FALSE(Window->StrokeMeter.Drawing());
}

// --- key filter ------------------------------------------------------------

struct TKeyRow {
    const char* Name;
    QString Before;
    int Cursor;  // -1: at the end
    // Key, Modifiers and Text go into the event separately, so a row can tell the keypad's comma
    // from the main one, or give a key that types nothing.
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    QString Text;
    QString After;
    int Beeps;
};

// Builds the events itself instead of using QTest's key clicks, so that the text is exactly the
// row's, such as "\x16" for Control-V. Both are handled before the function returns.
void Type(QLineEdit* Field, const TKeyRow& Row) {
    QKeyEvent Press(QEvent::KeyPress, Row.Key, Row.Modifiers, Row.Text);
    QApplication::sendEvent(Field, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Row.Key, Row.Modifiers, Row.Text);
    QApplication::sendEvent(Field, &Release);
}

TEST_F(WindowAidsTest, KeyFilterTable) {
    // Only single characters are judged, not the form of the number: a full stop put before "1.5"
    // gives ".1.5", and a minus inside "12" gives "1-2". A replaced comma beeps like a dropped
    // letter, but the keypad's comma does not. Escape leaves the text as it is and still beeps.
    const TKeyRow Rows[] = {
        {"digit", "", -1, Qt::Key_7, {}, "7", "7", 0},
        {"full stop", "1", -1, Qt::Key_Period, {}, ".", "1.", 0},
        {"second full stop anywhere", "1.5", 0, Qt::Key_Period, {}, ".", ".1.5", 0},
        {"minus anywhere", "12", 1, Qt::Key_Minus, {}, "-", "1-2", 0},
        {"space", "12", -1, Qt::Key_Space, {}, " ", "12 ", 0},
        {"comma becomes full stop", "5", -1, Qt::Key_Comma, {}, ",", "5.", 1},
        {"letter", "5", -1, Qt::Key_A, {}, "a", "5", 1},
        {"capital letter", "5", -1, Qt::Key_E, Qt::ShiftModifier, "E", "5", 1},
        {"plus", "5", -1, Qt::Key_Plus, {}, "+", "5", 1},
        {"umlaut", "5", -1, Qt::Key_Adiaeresis, {}, QStringLiteral("ä"), "5", 1},
        {"micro sign", "5", -1, Qt::Key_mu, {}, QStringLiteral("µ"), "5", 1},
        {"backspace", "12", -1, Qt::Key_Backspace, {}, "\b", "1", 0},
        {"enter", "12", -1, Qt::Key_Return, {}, "\r", "12", 0},
        {"keypad enter", "12", -1, Qt::Key_Enter, Qt::KeypadModifier, "\r", "12", 0},
        {"escape", "12", -1, Qt::Key_Escape, {}, "\x1b", "12", 1},
        {"control-v pastes", "12", -1, Qt::Key_V, Qt::ControlModifier, "\x16", "1299", 0},
        // A German keypad's decimal key sends a comma: it types the point.
        {"keypad decimal comma", "5", -1, Qt::Key_Comma, Qt::KeypadModifier, ",", "5.", 0},
        {"keypad decimal point", "5", -1, Qt::Key_Period, Qt::KeypadModifier, ".", "5.", 0},
        // AltGr reported as Control with Alt types a character: filtered.
        {"altgr letter", "5", -1, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, "@", "5", 1},
        {"delete types nothing", "12", 0, Qt::Key_Delete, {}, "\x7f", "2", 0},
        {"arrow types nothing", "12", -1, Qt::Key_Left, {}, "", "12", 0},
    };
    // For the Control-V row: "12" with "99" pasted behind it gives "1299".
    QApplication::clipboard()->setText(QStringLiteral("99"));
    for (QLineEdit* Field : {Window->Edit1, Window->Edit2}) {
        for (const TKeyRow& Row : Rows) {
            SCOPED_TRACE(std::string(Row.Name) +
                         (Field == Window->Edit1 ? " in Edit1" : " in Edit2"));
            Field->setFocus();
            Field->setText(Row.Before);
            // Has to follow setText, which itself puts the cursor at the end.
            Field->setCursorPosition(Row.Cursor < 0 ? Row.Before.size() : Row.Cursor);
            // Set back after the field is prepared, so that only the row's key is counted.
            Beeps = 0;
            Type(Field, Row);
            EXPECT_EQ(Field->text(), Row.After);
            EXPECT_EQ(Beeps, Row.Beeps);
        }
    }
}

TEST_F(WindowAidsTest, KeyFilterHandlerAlone) {
    struct TRow {
        char16_t In;
        // The handler changes the character in place through its reference parameter; a zero tells
        // the caller to type nothing.
        char16_t Out;  // 0: dropped
        int Beeps;
    };
    // Called alone, the handler drops a carriage return and a tab with a beep. In the fields
    // Return and Tab make no sound, so such keys must be kept away from the handler there.
    const TRow Rows[] = {{u'0', u'0', 0}, {u'9', u'9', 0},   {u'.', u'.', 0}, {u'-', u'-', 0},
                         {u' ', u' ', 0}, {u'\b', u'\b', 0}, {u',', u'.', 1}, {u'x', 0, 1},
                         {u'+', 0, 1},    {u'\t', 0, 1},     {u'\r', 0, 1},   {u'\x03', 0, 1},
                         {u'e', 0, 1},    {u'/', 0, 1}};
    for (const TRow& Row : Rows) {
        QChar Key(Row.In);
        Beeps = 0;
        // Key is a fresh variable for each row because the call may overwrite it.
        Window->EditKeyPress(Window->Edit1, Key);
        EXPECT_EQ(Key.unicode(), Row.Out) << int(Row.In);
        EXPECT_EQ(Beeps, Row.Beeps) << int(Row.In);
    }
}

TEST_F(WindowAidsTest, ComposedInputIsFilteredToo) {
    QLineEdit* Field = Window->Edit2;
    Field->setFocus();
    Field->setText(QStringLiteral("1"));
    Field->setCursorPosition(1);
    QInputMethodEvent Input;
    // One commit with three characters, each judged alone: the comma becomes a full stop with a
    // beep, the accented letter is dropped with a beep, and the 5 passes. "1" becomes "1.5" with
    // two beeps, where a paste would beep once.
    Input.setCommitString(QStringLiteral(",é5"));
    QApplication::sendEvent(Field, &Input);
    EXPECT_EQ(Field->text(), QStringLiteral("1.5"));
    EXPECT_EQ(Beeps, 2);
}

// Pasted text, by the context menu or the keyboard, passes the typed
// characters' rule: a comma becomes a full stop, others are dropped, and the
// paste beeps once.
TEST_F(WindowAidsTest, PastedTextPassesTheSameRules) {
    struct TRow {
        const char* Clipboard;
        const char* After;
        int Beeps;
    };
    // In "1,5 mm" the comma is replaced, the space kept and both letters dropped, which leaves
    // "1.5 " with the space at its end. Three characters were touched, yet one beep is expected;
    // clean text makes none.
    const TRow Rows[] = {
        {"1,5 mm", "1.5 ", 1}, {"22.5", "22.5", 0}, {"abc", "", 1}, {"-3,1,4", "-3.1.4", 1}};
    for (QLineEdit* Field : {Window->Edit1, Window->Edit2}) {
        for (const TRow& Row : Rows) {
            SCOPED_TRACE(Row.Clipboard);
            QApplication::clipboard()->setText(QString::fromUtf8(Row.Clipboard));
            Field->clear();
            Beeps = 0;
            Field->paste();
            EXPECT_EQ(Field->text(), QString::fromUtf8(Row.After));
            EXPECT_EQ(Beeps, Row.Beeps);
        }
    }
    // Into the middle: the cursor stays after the pasted part.
    QApplication::clipboard()->setText(QStringLiteral("x5,"));
    Window->Edit1->setText(QStringLiteral("12"));
    // The clipboard's "x5," shrinks to "5." and goes in after the 1, which gives "15.2". The
    // cursor moves by the two characters kept, from 1 to 3, and not by the three on the clipboard.
    Window->Edit1->setCursorPosition(1);
    Window->Edit1->paste();
    EXPECT_EQ(Window->Edit1->text(), QStringLiteral("15.2"));
    EXPECT_EQ(Window->Edit1->cursorPosition(), 3);
}

// The standard editing shortcuts work and do not beep; Ctrl+A then typing
// replaces the whole text.
TEST_F(WindowAidsTest, EditingShortcutsWorkInTheInputFields) {
    for (QLineEdit* Field : {Window->Edit1, Window->Edit2}) {
        SCOPED_TRACE(Field == Window->Edit1 ? "Edit1" : "Edit2");
        Field->setFocus();
        Field->setText(QStringLiteral("22.10"));
        // Set once for the whole run of shortcuts; the check at the end covers all of them
        // together.
        Beeps = 0;
        QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(Field->selectedText(), QStringLiteral("22.10"));
        QTest::keyClick(Field, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("22.10"));
        // Cutting puts the same text on the clipboard again, where it stays for the paste further
        // down.
        QTest::keyClick(Field, Qt::Key_X, Qt::ControlModifier);
        EXPECT_TRUE(Field->text().isEmpty());
        // A single undo brings back the whole cut text.
        QTest::keyClick(Field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Field->text(), QStringLiteral("22.10"));
        QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
        // The first key replaces the selection, so no part of the old text is left in front of
        // 7.5.
        QTest::keyClicks(Field, QStringLiteral("7.5"));
        EXPECT_EQ(Field->text(), QStringLiteral("7.5"));
        QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
        // Pastes over the selection what was cut before; the typing in between did not touch the
        // clipboard.
        QTest::keyClick(Field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Field->text(), QStringLiteral("22.10"));
        QTest::keyClick(Field, Qt::Key_Return);
        EXPECT_EQ(Beeps, 0);
    }
}

TEST_F(WindowAidsTest, TabStillMovesTheFocus) {
    Window->Edit1->setFocus();
    // Without this the Tab below would prove nothing, since the focus might have been elsewhere.
    ASSERT_EQ(QApplication::focusWidget(), Window->Edit1);
    QTest::keyClick(Window->Edit1, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Window->Edit2);
    // The key filter's handler would beep at a tab character, so Tab has to move the focus without
    // passing through it.
    EXPECT_EQ(Beeps, 0);
}

// --- balloons --------------------------------------------------------------

TEST_F(WindowAidsTest, BalloonTextsAreHeldExactly) {
    // The texts are compared character by character, with their line ends and their mixture of
    // decimal commas and full stops. Tidying them in the window breaks this test.
    EXPECT_EQ(TfMain::PlanetSizeHint(),
              QStringLiteral("Die Größe der Planeten findet man z.B. bei ssd.jpl.nasa.gov."));
    EXPECT_EQ(TfMain::PixelSizeHint(),
              QStringLiteral("TouCam...5,6 µm\r\nNikon D70...7.8 µm\r\nCanon EOS 10D...7.4 µm\r\n"
                             "Canon EOS 20D...6.4 µm\r\nAudine...9.0 µm\r\nATK 1C CCD...5.6 µm\r\n"
                             "Meade Deep-Sky Imager...9.6 µm"));
    EXPECT_EQ(Window->JvBalloonHint1->DefaultHeader(), QStringLiteral("Einige Pixelgrößen"));
    EXPECT_EQ(Window->JvBalloonHint2->DefaultHeader(), QStringLiteral("Objektgrößen"));
}

TEST_F(WindowAidsTest, QuestionButtonsOpenTheirBalloonsAtTheirFields) {
    struct TRow {
        const char* Name;
        QToolButton* Button;
        TJvBalloonHint* Hint;
        QLineEdit* Field;
        QString Header;
        QString Text;
    };
    // The numbers cross: SpeedButton1 and Edit1 go with JvBalloonHint2, SpeedButton2 and Edit2
    // with JvBalloonHint1.
    const TRow Rows[] = {
        {"SpeedButton1", Window->SpeedButton1, Window->JvBalloonHint2, Window->Edit1,
         QStringLiteral("Objektgrößen"), TfMain::PlanetSizeHint()},
        {"SpeedButton2", Window->SpeedButton2, Window->JvBalloonHint1, Window->Edit2,
         QStringLiteral("Einige Pixelgrößen"), TfMain::PixelSizeHint()},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        QTest::mouseClick(Row.Button, Qt::LeftButton);
        ASSERT_TRUE(Row.Hint->Showing());
        TBalloonWindow* Balloon = Row.Hint->Balloon();
        // Must hold before the balloon is used below; an ASSERT ends the test here instead of
        // letting it crash.
        ASSERT_NE(Balloon, nullptr);
        EXPECT_EQ(Balloon->Header(), Row.Header);
        EXPECT_EQ(Balloon->Text(), Row.Text);
        // Both open upward: the stem touches the middle of the field's upper edge.
        EXPECT_EQ(Balloon->Tip(), Row.Field->mapToGlobal(QPoint(Row.Field->width() / 2, 0)));
        // Screen rows count downward, so a smaller bottom means that the body stands above the
        // tip.
        EXPECT_LT(Balloon->BodyOnScreen().bottom(), Balloon->Tip().y());
        // The full time is 5000 ms; up to 500 ms may pass between the click and this check on a
        // slow machine.
        EXPECT_GT(Row.Hint->RemainingTime(), 4500);
        EXPECT_LE(Row.Hint->RemainingTime(), 5000);
    }
    // Both at once; a second click reopens for the full time.
    EXPECT_TRUE(Window->JvBalloonHint1->Showing());
    EXPECT_TRUE(Window->JvBalloonHint2->Showing());
    // Lets the time run down, so that Left is clearly below the full 5000 ms and a restart can be
    // told from a balloon that just goes on.
    QTest::qWait(300);
    const int Left = Window->JvBalloonHint2->RemainingTime();
    QTest::mouseClick(Window->SpeedButton1, Qt::LeftButton);
    EXPECT_GT(Window->JvBalloonHint2->RemainingTime(), Left);
    // The window's closing takes them along.
    Window->close();
    // Closing does not destroy the window here, so its hints can still be asked.
    EXPECT_FALSE(Window->JvBalloonHint1->Showing());
    EXPECT_FALSE(Window->JvBalloonHint2->Showing());
}

// Both balloons readable at once, in either order of opening: neither
// covers the other's header and close box, nor a "?" button, nor the other
// field; the window's move takes them along.
TEST_F(WindowAidsTest, BothBalloonsStayReadableSideBySide) {
    // The mask is the balloon's outline in its own coordinates; shifted by the position it can be
    // compared with places on the screen. The outline is used and not the rectangle, so the empty
    // area beside the stem does not count as covering.
    const auto Region = [](const TBalloonWindow* Balloon) {
        return Balloon->mask().translated(Balloon->pos());
    };
    // A control's rectangle in screen coordinates, to match Region.
    const auto Global = [](const QWidget* Control) {
        return QRect(Control->mapToGlobal(QPoint(0, 0)), Control->size());
    };
    // The second balloon opens while the first one stands, so each order puts a different balloon
    // in that place.
    for (bool ObjectFirst : {true, false}) {
        SCOPED_TRACE(ObjectFirst ? "object size first" : "pixel size first");
        // Clears the balloons of the round before; otherwise the second round would not start with
        // the other one opening first.
        Window->JvBalloonHint1->CancelHint();
        Window->JvBalloonHint2->CancelHint();
        QToolButton* First = ObjectFirst ? Window->SpeedButton1 : Window->SpeedButton2;
        QToolButton* Second = ObjectFirst ? Window->SpeedButton2 : Window->SpeedButton1;
        QTest::mouseClick(First, Qt::LeftButton);
        QTest::mouseClick(Second, Qt::LeftButton);
        // Waits until the opening animation is over, with 100 ms to spare, so that the final
        // shapes and places are compared.
        QTest::qWait(Window->JvBalloonHint1->AnimationTime() + 100);
        ASSERT_TRUE(Window->JvBalloonHint1->Showing());
        ASSERT_TRUE(Window->JvBalloonHint2->Showing());
        TBalloonWindow* Pixel = Window->JvBalloonHint1->Balloon();
        TBalloonWindow* Object = Window->JvBalloonHint2->Balloon();
        // Both directions are needed because the header and the close box are looked up only on
        // the covered balloon.
        for (const auto& [Name, Covering, Covered] :
             {std::tuple{"pixel over object", Pixel, Object},
              std::tuple{"object over pixel", Object, Pixel}}) {
            SCOPED_TRACE(Name);
            const QRegion Area = Region(Covering);
            EXPECT_FALSE(Area.intersects(Covered->HeaderOnScreen()));
            EXPECT_FALSE(Area.intersects(Global(Covered->CloseButton())));
            EXPECT_FALSE(Area.intersects(Covered->BodyOnScreen()));
        }
        // Each stem touches its own field's upper edge, and nothing else.
        for (const auto& [Balloon, OtherField] :
             {std::pair{Pixel, static_cast<QWidget*>(Window->Edit1)},
              std::pair{Object, static_cast<QWidget*>(Window->Edit2)}}) {
            // The casts give the list one element type. The balloon's own field is left out, since
            // its stem is meant to touch it.
            for (const QWidget* Control : {static_cast<QWidget*>(Window->SpeedButton1),
                                           static_cast<QWidget*>(Window->SpeedButton2), OtherField})
                EXPECT_FALSE(Region(Balloon).intersects(Global(Control)))
                    << Control->accessibleName().toStdString();
        }
        // A click on the second "?" button reached it: both stay open.
        EXPECT_TRUE(Window->JvBalloonHint1->Showing());
    }
    // Works on the two balloons left open by the last round of the loop.
    Window->move(Window->pos() + QPoint(30, 20));
    QApplication::processEvents();
    TBalloonWindow* Pixel = Window->JvBalloonHint1->Balloon();
    ASSERT_NE(Pixel, nullptr);
    // The tip is compared with the field's place after the move, so a balloon left behind by the
    // window's 30 and 20 pixels fails here.
    EXPECT_EQ(Pixel->Tip(), Window->Edit2->mapToGlobal(QPoint(Window->Edit2->width() / 2, 0)));
    EXPECT_FALSE(Region(Pixel).intersects(Region(Window->JvBalloonHint2->Balloon())));
}

// --- About and the guard -----------------------------------------------------

TEST_F(WindowAidsTest, AboutButtonShowsTheDialogModally) {
    // Lives on the stack with the window as parent. It is destroyed at the end of the test, before
    // TearDown deletes the window, and so leaves the parent's list in time and is not deleted
    // twice.
    TfAbout About(Window.get());
    Window->SetAboutDialog(&About);
    bool Seen = false;
    // Queued before the click and run by the dialog's own event loop, as the click does not return
    // while the dialog is open.
    QTimer::singleShot(0, &About, [&] {
        Seen = About.isVisible() && QApplication::activeModalWidget() == &About;
        // Closes the dialog from inside; without it the click below would never return.
        About.BitBtn1->click();
    });
    QTest::mouseClick(Window->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(Seen);
    EXPECT_FALSE(About.isVisible());
}

TEST_F(WindowAidsTest, AboutDialogIsBuiltOnTheFirstClickOnlyAndThenKept) {
    int Built = 0;
    // Counts the calls and hands out a dialog that has the window as its parent, which deletes it.
    Window->SetAboutFactory([&] {
        ++Built;
        return new TfAbout(Window.get());
    });
    // Gives a construction queued at the start the chance to run, so that a count of 0 really
    // means not built before the click.
    QApplication::processEvents();
    EXPECT_EQ(Built, 0);
    EXPECT_EQ(Window->AboutDialog(), nullptr);
    for (int Click = 1; Click <= 2; ++Click) {
        bool Seen = false;
        // The window serves as the timer's context, because at the first click there is no dialog
        // yet that could.
        QTimer::singleShot(0, Window.get(), [&] {
            // The dialog is found as the active modal widget; the cast gives null if anything else
            // is in front.
            auto* About = qobject_cast<TfAbout*>(QApplication::activeModalWidget());
            Seen = About && About->isVisible();
            if (About) About->BitBtn1->click();
        });
        // By key, as a keyboard user reaches it: the button has the focus.
        Window->BitBtn1->setFocus();
        QTest::keyClick(Window->BitBtn1, Qt::Key_Space);
        EXPECT_TRUE(Seen) << "click " << Click;
        // Stays at 1 after the second click too, so the dialog shown then is the one built at the
        // first.
        EXPECT_EQ(Built, 1) << "click " << Click;
    }
    ASSERT_NE(Window->AboutDialog(), nullptr);
    EXPECT_EQ(Window->AboutDialog()->parent(), Window.get());
    // Closing only hides the dialog, and the window keeps it for the next click.
    EXPECT_FALSE(Window->AboutDialog()->isVisible());
}

TEST_F(WindowAidsTest, GuardIsPartOfTheWindowButIdleOutsideTheProgram) {
    ASSERT_NE(Window->LMDOneInstance1, nullptr);
    // The fixture constructs the window directly, and the guard then has to stay out of the way.
    EXPECT_EQ(Window->LMDOneInstance1->Role(), TLMDOneInstance::TRole::Unguarded);
    // Qt keeps a window with this attribute off the screen even after show, so it must not be set
    // here.
    EXPECT_FALSE(Window->testAttribute(Qt::WA_DontShowOnScreen));
}

}  // namespace
}  // namespace trosk
