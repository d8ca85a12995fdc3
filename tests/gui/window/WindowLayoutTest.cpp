// The window as the user first sees it: caption, texts, settings, layout,
// the smallest size, anchors and the tab order.
#include <algorithm>
#include <cmath>
#include <string>

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include "app/LimbPanel.h"
#include "app/ResultsPanel.h"
#include "app/StarSolve.h"
#include "app/ZoomBar.h"

#include "WindowTestSupport.h"
#include "platform/widgets/CanvasPanel.h"
#include "platform/widgets/ColorConstants.h"
#include "platform/widgets/JvColorComboBox.h"
#include "platform/widgets/JvSpinEdit.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"

namespace trosk::test {
namespace {

using WindowLayoutTest = WindowTest;

// The expected titles are literals, so a build with another version number fails here until the
// text is updated. The window title and the application title differ in colons and spacing, and
// each is compared exactly.
TEST_F(WindowLayoutTest, CaptionCarriesTheVersionFromTheBuild) {
    EXPECT_EQ(W().windowTitle(), QStringLiteral("TROSK :: trosk ::         (v 1.0)"));
    EXPECT_EQ(App().Title(), QStringLiteral("TROSK ::: trosk :::"));
}

TEST_F(WindowLayoutTest, StartsIdleWithTheDefaultInputsAndStyle) {
    EXPECT_FALSE(W().HasPicture());
    // A null renderer marks the window as having no picture yet; ClosingReleasesTheLineRenderer
    // relies on LoadPicture having set it.
    EXPECT_EQ(W().LineRenderer, nullptr);
    EXPECT_TRUE(W().Label2->text().isEmpty());
    EXPECT_TRUE(W().Label3->text().isEmpty());
    EXPECT_TRUE(W().Label4->text().isEmpty());
    EXPECT_TRUE(W().Edit3->text().isEmpty());
    EXPECT_TRUE(W().Edit3->isReadOnly());
    // These are compared as text, not as numbers, so the trailing zero counts: "22.1" would fail
    // although the value is equal.
    EXPECT_EQ(W().Edit1->text(), QStringLiteral("22.10"));
    EXPECT_EQ(W().Edit2->text(), QStringLiteral("5.625"));
    EXPECT_EQ(W().SpinEdit9->Value(), 100);
    EXPECT_EQ(W().SpinEdit9->MinValue(), 1);
    EXPECT_EQ(W().SpinEdit9->MaxValue(), 100);
    EXPECT_EQ(W().SpinEdit1->Value(), 100);
    EXPECT_EQ(W().SpinEdit1->MinValue(), 1);
    EXPECT_EQ(W().SpinEdit2->Value(), 50);
    EXPECT_EQ(W().SpinEdit2->MinValue(), 0);
    EXPECT_EQ(W().JvColorComboBox1->ColorValue(), clLime);
    EXPECT_FALSE(W().Panel4->isVisible());
    EXPECT_EQ(W().ScrollBox1->HorzPosition(), 0);
    EXPECT_EQ(W().ScrollBox1->VertPosition(), 0);
}

TEST_F(WindowLayoutTest, ShowsTheFixedTexts) {
    struct Row {
        const char* Name;
        QLabel* Label;
        const char* Text;
    };
    const Row Rows[] = {
        {"Label5", W().Label5, "Ausdehnung des zu vermessenden \nObjekts in Bogensekunden."},
        {"Label6", W().Label6, "Pixelgröße der Kamera in µm"},
        {"Label7", W().Label7, "äquivalente Brennweite in mm"},
        {"Label8", W().Label8, "Linienfarbe:"},
        {"Label9", W().Label9, "Linienbreite:"},
        {"Label1", W().Label1, "Linientransparenz:"},
        {"Label10", W().Label10, "Zoom:"},
    };
    // The table holds UTF-8 bytes, so the umlauts and the µ must be decoded as such before
    // comparing. Label5's blank before its line break is part of the compared text.
    for (const Row& R : Rows) EXPECT_EQ(R.Label->text(), QString::fromUtf8(R.Text)) << R.Name;
    // The ampersand marks the keyboard mnemonic; text() returns it along with the visible letters.
    EXPECT_EQ(W().btn_FileOpen->text(), QStringLiteral("&Datei öffnen"));
    EXPECT_FALSE(W().btn_FileOpen->icon().isNull());
    EXPECT_FALSE(W().BitBtn1->icon().isNull());
    EXPECT_TRUE(W().BitBtn1->text().isEmpty());
    EXPECT_EQ(W().SpeedButton1->text(), QStringLiteral("?"));
    EXPECT_EQ(W().SpeedButton2->text(), QStringLiteral("?"));
}

TEST_F(WindowLayoutTest, FontIsScaledAndSansSerif) {
    const QFontInfo Info(W().font());
    // pixelSize() gives -1 for a font set in points, so this also holds the fonts to being sized
    // in pixels, which the scaling rule needs.
    EXPECT_EQ(W().font().pixelSize(), W().Scaled(12));
    EXPECT_EQ(W().Label7->font().pixelSize(), W().Scaled(15));
    EXPECT_TRUE(W().Label7->font().bold());
    EXPECT_NE(Info.styleHint(), QFont::Serif);
    EXPECT_FALSE(Info.family().isEmpty());
    // The face is chosen once among the wanted ones; it must be the face Qt
    // finds for the whole list, the missing ones included.
    for (QWidget* Control : {static_cast<QWidget*>(&W()), static_cast<QWidget*>(W().Label7)}) {
        // Starting from a copy of the control's own font keeps size and weight, so the family list
        // is the one thing that differs between the two fonts compared below.
        QFont Listed = Control->font();
        Listed.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                            QStringLiteral("Bitstream Vera Sans"), QStringLiteral("Tahoma")});
        // QFontInfo reports the face that was really matched, while QFont merely repeats what was
        // asked for. Comparing the QFont objects would say nothing about what is drawn.
        const QFontInfo Shown(Control->font());
        const QFontInfo Wanted(Listed);
        EXPECT_EQ(Shown.family(), Wanted.family());
        EXPECT_EQ(Shown.pixelSize(), Wanted.pixelSize());
        EXPECT_EQ(Shown.bold(), Wanted.bold());
    }
}

TEST_F(WindowLayoutTest, ScalingRuleScalesEdgesFromTheDesignResolution) {
    const int Dpi = W().PixelsPerInch();
    for (int V : {0, 9, 12, 84, 156, 526, 610, 853}) {
        // Adding half the divisor before the integer division rounds to the nearest unit for
        // values from zero up. With 109 dpi against a design of 96, 12 gives (1308 + 48) / 96 =
        // 14, where plain truncation of 13.6 would give 13.
        const long Expected = (static_cast<long>(V) * Dpi + TfMain::DesignPixelsPerInch / 2) /
                              TfMain::DesignPixelsPerInch;
        EXPECT_EQ(W().Scaled(V), Expected) << V;
    }
    // The right-hand column's controls are placed by scaled edges.
    EXPECT_EQ(W().btn_FileOpen->geometry(),
              QRect(W().Scaled(17), W().Scaled(18), W().Scaled(139) - W().Scaled(17),
                    W().Scaled(70) - W().Scaled(18)));
}

TEST_F(WindowLayoutTest, SmallestOuterSizeIs750By550) {
    // In the screen's pixels: where Qt scales the window (109 dpi gives a
    // ratio of 1.135), its own units are larger; rounding may add a pixel.
    const double Ratio = W().devicePixelRatioF();
    // Each side is rounded on its own to whole screen pixels. At a ratio of 1.135, 660 units are
    // 749 pixels, still too narrow, and 661 units are 750.
    const auto OnScreen = [Ratio](QSize Size) {
        return QSize(static_cast<int>(std::lround(Size.width() * Ratio)),
                     static_cast<int>(std::lround(Size.height() * Ratio)));
    };
    // minimumSize() and resize() leave the title bar and borders out, but the limit under test is
    // for the outer size. The difference is taken here so that it can be added back to the
    // minimum.
    const QSize Frame = W().frameGeometry().size() - W().geometry().size();
    // The request lies below the minimum on both sides, so Qt clamps it and the window ends up at
    // its smallest size.
    W().resize(300, 200);
    QApplication::processEvents();
    const QSize Smallest = OnScreen(W().frameGeometry().size());
    // This ties the clamped size to the declared minimum; the checks below then tie it to 750 by
    // 550, with one pixel of room for rounding.
    EXPECT_EQ(OnScreen(W().minimumSize() + Frame), Smallest);
    EXPECT_GE(Smallest.width(), 750);
    EXPECT_GE(Smallest.height(), 550);
    EXPECT_LE(Smallest.width(), 751);
    EXPECT_LE(Smallest.height(), 551);
}

// The zoom bar keeps to the view's top-right corner whole, as the window
// shrinks and grows and the scroll bars come and go.
TEST_F(WindowLayoutTest, ZoomBarStaysWholeInTheViewAtEverySize) {
    const QString Big = TempDir.filePath(QStringLiteral("big.bmp"));
    // The picture is larger than the 1000 by 800 window in both directions, so that scroll bars
    // have a reason to appear.
    WriteFileBytes(Big.toStdString(), Bmp24(1200, 900, NoisePixel));
    W().LoadPicture(Big);
    // The list is built before the first resize, so its first entry is the start size. QSize(1, 1)
    // is clamped to the minimum and comes twice: once reached from the start size, once after
    // growing.
    for (const QSize Size : {W().size(), QSize(1, 1), QSize(1000, 800), QSize(1, 1)}) {
        W().resize(Size);
        QApplication::processEvents();
        // The trace names the size the window really took, which for the 1 by 1 request is the
        // clamped one.
        SCOPED_TRACE("at " + std::to_string(W().width()) + " x " + std::to_string(W().height()));
        // The viewport leaves out the scroll bars, so a bar lying over one of them fails. The
        // comparison needs both rectangles in the same parent's coordinates.
        const QRect View = W().ScrollBox1->viewport()->geometry();
        const QRect Bar = W().ZoomBar->geometry();
        EXPECT_TRUE(View.contains(Bar)) << Bar.x() << "," << Bar.y() << " " << Bar.width()
                                        << " in " << View.x() << " .. " << View.right();
        EXPECT_LE(View.right() - Bar.right(), W().Scaled(10));
    }
}

TEST_F(WindowLayoutTest, PictureAreaGrowsAndRightAnchoredControlsFollowTheEdge) {
    struct Anchored {
        const char* Name;
        QWidget* Control;
        // Left edge in design units, within a design width of 853.
        int DesignLeft;
    };
    const Anchored Rows[] = {{"Label2", W().Label2, 431},
                             {"Label3", W().Label3, 573},
                             {"Label4", W().Label4, 715},
                             {"Label7", W().Label7, 529},
                             {"Edit3", W().Edit3, 431}};
    for (const QSize Size : {QSize(900, 650), QSize(1200, 900), QSize(760, 560)}) {
        W().resize(Size);
        QApplication::processEvents();
        // The layout is checked against the size the window really has, which need not be the one
        // requested.
        const int Wd = W().width();
        const int Ht = W().height();
        // Both extents are differences of scaled edges, not scaled differences, and the two can
        // differ by a pixel. With 109 dpi against 96, the column is 969 - 791 = 178, while scaling
        // 156 directly gives 177. Simplifying these lines would break the test on such screens.
        const int Bottom = W().Scaled(610) - W().Scaled(526);
        const int Column = W().Scaled(853) - W().Scaled(697);
        EXPECT_EQ(W().Panel2->geometry(), QRect(0, Ht - Bottom, Wd, Bottom));
        EXPECT_EQ(W().Panel3->geometry(), QRect(Wd - Column, 0, Column, Ht - Bottom));
        // The results take their height below the picture, the picture the rest.
        const int Results = W().ResultsPanel->height();
        // The height of the results is read from the panel rather than predicted. It must be
        // positive, or the geometry checks below would also pass for a collapsed panel.
        EXPECT_GT(Results, 0);
        EXPECT_EQ(W().ResultsPanel->geometry(),
                  QRect(0, Ht - Bottom - Results, Wd - Column, Results));
        EXPECT_EQ(W().Panel1->geometry(), QRect(0, 0, Wd - Column, Ht - Bottom - Results));
        // The scroll box sits one pixel in from each side of Panel1, hence two pixels less in
        // width and height.
        EXPECT_EQ(W().ScrollBox1->geometry(),
                  QRect(1, 1, Wd - Column - 2, Ht - Bottom - Results - 2));
        // What stays constant is the distance from the right edge. Unscaled, Label2 keeps 853 -
        // 431 = 422, so it stands at x 478 in a window 900 wide.
        for (const Anchored& A : Rows)
            EXPECT_EQ(Wd - A.Control->x(), W().Scaled(853) - W().Scaled(A.DesignLeft))
                << A.Name << " at width " << Wd;
        // The inputs on the left stay where they are.
        EXPECT_EQ(W().Edit1->pos(), QPoint(W().Scaled(9), W().Scaled(17)));
    }
}

// The result texts always show whole: four-digit camera coordinates and
// coordinates of up to six characters (negative ones from a stroke dragged
// off the picture), at the start size and at the smallest one, in their
// order, clear of each other, of the focal field and of the inputs' labels.
TEST_F(WindowLayoutTest, ResultTextsShowWholeInOrderWithoutOverlap) {
    struct TRow {
        const char* Name;
        const char* Start;
        const char* Current;
        const char* Length;
    };
    const TRow Rows[] = {
        {"camera photo", "Start: 2382 / 1780 px", "Stopp: 5991 / 3999 px", "Länge: 4172 px"},
        {"three digits", "Start: 928 / 198 px", "Aktuell: 928 / 198 px", "Länge: 0 px"},
        {"six digits", "Start: 999999 / 999999 px", "Aktuell: 999999 / 999999 px",
         "Länge: 1414213 px"},
        {"negative", "Start: -99999 / -99999 px", "Stopp: -99999 / -99999 px", "Länge: 141420 px"},
        {"empty", "", "", ""},
    };
    // Gives the first x past the drawn text, not past the label, which may be wider. The text is
    // split because horizontalAdvance measures a single line and Label5 has two.
    const auto TextRight = [](const QLabel* Label) {
        int Widest = 0;
        for (const QString& Line : Label->text().split(QLatin1Char('\n')))
            Widest = std::max(Widest, Label->fontMetrics().horizontalAdvance(Line));
        return Label->x() + Widest;
    };
    for (const QSize Size : {W().size(), QSize(TfMain::MinTrackWidth, TfMain::MinTrackHeight)}) {
        W().resize(Size);
        QApplication::processEvents();
        for (const TRow& Row : Rows) {
            SCOPED_TRACE(std::string(Row.Name) + " at width " + std::to_string(W().width()));
            // All three texts are replaced for each row, so nothing from the previous row is left
            // when the labels are measured.
            W().SetStartText(Row.Start);
            W().SetCurrentText(Row.Current);
            W().SetLengthText(Row.Length);
            const QLabel* Results[] = {W().Label2, W().Label3, W().Label4};
            for (const QLabel* Label : Results) {
                EXPECT_GE(Label->width(), Label->fontMetrics().horizontalAdvance(Label->text()))
                    << Label->text().toStdString();
                // The empty row must meet this too, so a label may not shrink with its text. The
                // one pixel of slack covers rounding between scaled edges and a scaled width.
                EXPECT_GE(Label->width(), W().Scaled(129) - 1);
                EXPECT_TRUE(W().Panel2->rect().contains(Label->geometry()))
                    << Label->text().toStdString();
                EXPECT_FALSE(Label->geometry().intersects(W().Edit3->geometry()));
                EXPECT_FALSE(Label->geometry().intersects(W().Label7->geometry()));
                EXPECT_EQ(Label->font(), W().font());
                EXPECT_EQ(Label->y(), W().Scaled(17));
            }
            // right() is the last column inside the label, so strictly less means no shared
            // column, though the labels may touch.
            EXPECT_LT(W().Label2->geometry().right(), W().Label3->x());
            EXPECT_LT(W().Label3->geometry().right(), W().Label4->x());
            // Here equality is allowed, since TextRight already returns the first free column.
            EXPECT_GE(W().Label2->x(), TextRight(W().Label5));
            EXPECT_GE(W().Label2->x(), TextRight(W().Label6));
        }
    }
}

TEST_F(WindowLayoutTest, TabGoesThroughTheColumnThenTheBottomBar) {
    W().activateWindow();
    // Keyboard focus exists only in an active window; without this wait focusWidget() could be
    // null and the steps below would mean nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    // The reading order: the column top to bottom (the limb tools in the
    // magnifier's place last), the results below the picture, then the
    // bottom bar left to right.
    const QWidget* Expected[] = {W().btn_FileOpen,
                                 W().LimbPanel->SnapBox,
                                 W().BitBtn1,
                                 W().StarSolve->Button,
                                 W().JvColorComboBox1,
                                 W().SpinEdit9->Editor(),
                                 W().SpinEdit1->Editor(),
                                 W().SpinEdit2->Editor(),
                                 W().LimbPanel->FitButton,
                                 W().LimbPanel->ApertureEdit,
                                 W().ResultsPanel->List,
                                 W().Edit1,
                                 W().Edit2,
                                 W().btn_PlanetSize,
                                 W().Edit3,
                                 W().btn_FileOpen};
    // The picture's scroll box must not take focus, or it would become an extra stop in the chain.
    EXPECT_EQ(W().ScrollBox1->focusPolicy(), Qt::NoFocus);
    // Buttons without anything to act on (no result, no selection) are passed over.
    W().btn_FileOpen->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), Expected[0]);
    // Sixteen entries make fifteen Tab presses. The last entry repeats the first, which proves
    // that the chain closes into a ring. Each key goes to whichever widget has focus at that
    // moment, so one extra stop shifts all later steps; the first failure reported is the one to
    // look at.
    for (size_t I = 1; I < std::size(Expected); ++I) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), Expected[I])
            << "step " << I << ": focus on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "nothing");
    }
}

TEST_F(WindowLayoutTest, ClosingBeforeAnyPictureEndsTheLoopQuietly) {
    // The zero timer fires once exec() runs the event loop, so the close happens inside the loop
    // and is what ends it. Closing before exec() would leave nothing to end it.
    QTimer::singleShot(0, &W(), [this] { W().close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(W().LineRenderer, nullptr);
    EXPECT_TRUE(ErrorBoxes.empty());
}

TEST_F(WindowLayoutTest, ClosingReleasesTheLineRenderer) {
    W().LoadPicture(DataFile("planet.jpg"));
    // Without a renderer to begin with, the null check at the end would pass without testing
    // anything.
    ASSERT_NE(W().LineRenderer, nullptr);
    QTimer::singleShot(0, &W(), [this] { W().close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    // The window object outlives its closing here, so the pointer can still be read; the release
    // must come with the close, not with the destructor.
    EXPECT_EQ(W().LineRenderer, nullptr);
}

TEST_F(WindowLayoutTest, AboutButtonShowsTheDialogModally) {
    QDialog About(&W());
    W().SetAboutDialog(&About);
    bool SeenModal = false;
    // This must be queued before the click: the click does not return while the modal dialog is
    // open, so the check has to run from the dialog's own event loop.
    QTimer::singleShot(0, &About, [&] {
        SeenModal =
            About.isVisible() && About.isModal() && QApplication::activeModalWidget() == &About;
        // Ends the modal loop; without it the click below would not return and the test would
        // hang.
        About.accept();
    });
    W().BitBtn1->click();
    // The flag stays false if the dialog was not modal and also if the timer never ran, so both
    // cases fail here.
    EXPECT_TRUE(SeenModal);
    EXPECT_FALSE(About.isVisible());
}

}  // namespace
}  // namespace trosk::test

namespace trosk::test {
namespace {

// A screen reader names a control by its accessible name; a field or a
// picture button without one is read as "edit" or "button" alone.
TEST_F(WindowLayoutTest, EveryControlHasAnAccessibleName) {
    QWidget* Controls[] = {W().Edit1,
                           W().Edit2,
                           W().Edit3,
                           W().SpeedButton1,
                           W().SpeedButton2,
                           W().btn_FileOpen,
                           W().BitBtn1,
                           W().SpinEdit9,
                           W().SpinEdit1,
                           W().SpinEdit2,
                           W().JvColorComboBox1,
                           W().Image1};
    for (QWidget* Control : Controls) {
        QAccessibleInterface* Face = QAccessible::queryAccessibleInterface(Control);
        ASSERT_NE(Face, nullptr) << Control->metaObject()->className();
        const QString Name = Face->text(QAccessible::Name);
        // Qt falls back to a button's text when no accessible name is set, so the two help buttons
        // would be read as "?". Refusing that text demands an explicit name for them.
        EXPECT_FALSE(Name.isEmpty() || Name == QStringLiteral("?"))
            << Control->metaObject()->className() << " at " << Control->x() << "," << Control->y();
    }
    // The result labels keep their text as their name, so that what they show is read.
    W().Label4->setText(QStringLiteral("Länge: 5 px"));
    // A QLabel without an accessible name of its own reports its current text. Giving Label4 a
    // fixed name would hide the measured length from a screen reader and fail here.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(W().Label4)->text(QAccessible::Name),
              QStringLiteral("Länge: 5 px"));
}

}  // namespace
}  // namespace trosk::test
