// The results below the picture through the real window and real events:
// the headline with its basis, every figure following a changed input (the
// classic focal field too), the list of measurements with its mean, removal
// and clipboard text, a layout that never cuts a result and stays in view
// while the pointer is on the picture, values a screen reader can read, the
// planet dialog after a new picture, a click meant for the closing progress
// window, a stroke at 4x measured between its sub-pixel ends, and a synthetic
// oblate Jupiter measured against its known truth.
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <string>

#include "WindowTestSupport.h"
#include "app/EphemerisDialog.h"
#include "app/LimbPanel.h"
#include "app/PictureLoader.h"
#include "app/ResultsPanel.h"
#include "app/StarSolve.h"
#include "app/ZoomBar.h"
#include "astro/Ephemeris.h"
#include "platform/widgets/CanvasPanel.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/PictureZoom.h"
#include "tests/measure/SyntheticDisc.h"

namespace trosk::test {
namespace {

class ResultsWindowTest : public WindowTest {
protected:
    // A picture pixel is a device pixel at 1:1; where Qt scales the window
    // (a 120-dpi desktop) that is less than one of Qt's units.
    QPoint InWindow(const QPoint& OnPicture) {
        return W().Image1->mapTo(&W(), W().Image1->FromPicture(QPointF(OnPicture))).toPoint();
    }
    void Stroke(QPoint Press, QPoint Release) {
        QTest::mouseMove(W().windowHandle(), InWindow(Press));
        QTest::mousePress(W().windowHandle(), Qt::LeftButton, {}, InWindow(Press));
        QTest::mouseMove(W().windowHandle(), InWindow(Release));
        QTest::mouseRelease(W().windowHandle(), Qt::LeftButton, {}, InWindow(Release));
        QApplication::processEvents();
    }
    void ShowNoise(int32_t Width = 320, int32_t Height = 240) {
        TBitmap24 Picture;
        Picture.SetSize(Width, Height);
        for (int32_t Y = 0; Y < Height; ++Y)
            for (int32_t X = 0; X < Width; ++X) {
                const uint32_t P = NoisePixel(X, Y);
                uint8_t* Px = Picture.ScanLine(Y) + 3 * X;
                Px[0] = uint8_t(P), Px[1] = uint8_t(P >> 8), Px[2] = uint8_t(P >> 16);
            }
        W().UsePicture(Picture);
    }
    void Retype(QLineEdit* Field, const QString& Text) {
        Field->setFocus();
        Field->selectAll();
        QTest::keyClick(Field, Qt::Key_Backspace);
        QTest::keyClicks(Field, Text);
        QTest::keyClick(Field, Qt::Key_Return);
    }
    // Opens "Planet…", lets Act work in the dialog and closes it.
    void WithDialog(const std::function<void(TfEphemeris&)>& Act) {
        bool Found = false;
        QTimer::singleShot(0, [&] {
            auto* Dialog = qobject_cast<TfEphemeris*>(QApplication::activeModalWidget());
            if (!Dialog) return;
            Found = true;
            Act(*Dialog);
            if (Dialog->isVisible()) Dialog->reject();
        });
        QTest::mouseClick(W().btn_PlanetSize, Qt::LeftButton);
        EXPECT_TRUE(Found) << "the dialog did not open";
    }
    // Saves the window as the user sees it when a folder for shots is named.
    void Shot(const char* Name) {
        const QByteArray Dir = qgetenv("TROSK_SHOT_DIR");
        if (Dir.isEmpty()) return;
        QDir().mkpath(QString::fromLocal8Bit(Dir));
        QApplication::processEvents();
        W().grab().save(QString::fromLocal8Bit(Dir) + QLatin1Char('/') + QString::fromUtf8(Name) +
                        QStringLiteral("-%1dpi.png")
                            .arg(std::lround(W().PixelsPerInch() * W().devicePixelRatioF())));
    }
    const TResultsPanel& R() { return *W().ResultsPanel; }
};

TEST_F(ResultsWindowTest, HeadlineAndClassicFieldFollowEveryInputAtOnce) {
    ShowNoise();
    EXPECT_EQ(R().Headline->text(), QStringLiteral("Brennweite: noch keine Messung"));
    Stroke(QPoint(10, 20), QPoint(210, 20));
    // 200 px, 5.625 um, 22.10": 10499.8 mm, +-1 px each end: 74.2 mm.
    EXPECT_EQ(R().Headline->text(), QStringLiteral("Brennweite: 10500 ± 75 mm"));
    EXPECT_TRUE(R().Basis->text().startsWith(QStringLiteral("aus Strich von Hand, ± 1 px je Ende")));
    // The classic field and its factor 206 are named beside the precise figure.
    EXPECT_TRUE(R().Basis->text().contains(QStringLiteral("206")));
    EXPECT_EQ(W().Edit3->text().toStdString(), TStrokeMeter::FocalText(200, 5.625, 22.10));

    Retype(W().Edit2, QStringLiteral("3.75"));
    // 200 * 3.75 * 206.265 / 22.10 = 6999.9; classic 200 * 3.75 * 206 / 22.10 = 6990.95.
    EXPECT_EQ(R().Headline->text(), QStringLiteral("Brennweite: 7000 ± 50 mm"));
    EXPECT_EQ(W().Edit3->text(), QStringLiteral("6991"));
    Retype(W().Edit1, QStringLiteral("45"));
    EXPECT_EQ(R().Headline->text(), QStringLiteral("Brennweite: 3438 ± 25 mm"));
    EXPECT_EQ(W().Edit3->text(), QStringLiteral("3433"));
    // The stroke texts are left alone.
    EXPECT_EQ(W().Label3->text(), QStringLiteral("Stopp: 210 / 20 px"));
    EXPECT_EQ(W().Label4->text(), QStringLiteral("Länge: 200 px"));
    // An input that gives no focal length says so in words.
    Retype(W().Edit2, QStringLiteral("0"));
    EXPECT_EQ(R().Headline->text(), QStringLiteral("Brennweite: –"));
    EXPECT_TRUE(R().Caution->isVisible());
    EXPECT_EQ(W().Edit3->text(), QStringLiteral("ERR"));
    EXPECT_FALSE(R().TakeButton->isEnabled());
    EXPECT_TRUE(ErrorBoxes.empty());
}

TEST_F(ResultsWindowTest, AStrokeAtFourTimesMeasuresBetweenItsSubPixelEnds) {
    ShowNoise();
    W().ZoomBar->Zoom()->ZoomTo(4.0, QPointF(0, 0));
    QApplication::processEvents();
    ASSERT_EQ(W().ZoomBar->Zoom()->Factor(), 4.0);
    // At 4x a screen pixel is a quarter picture pixel; these ends lie on
    // screen pixels' centres, between whole picture pixels.
    const QPointF From(10.375, 20.125), To(110.875, 20.625);
    const auto Send = [&](const QPointF& P) {
        return W().Image1->mapTo(&W(), W().Image1->FromPicture(P)).toPoint();
    };
    QTest::mouseMove(W().windowHandle(), Send(From));
    QTest::mousePress(W().windowHandle(), Qt::LeftButton, {}, Send(From));
    QTest::mouseMove(W().windowHandle(), Send(To));
    QTest::mouseRelease(W().windowHandle(), Qt::LeftButton, {}, Send(To));
    QApplication::processEvents();
    // The stroke meter and the classic field keep whole pixels: (10, 20) to
    // (111, 21), 101 px.
    EXPECT_EQ(W().Label3->text(), QStringLiteral("Stopp: 111 / 21 px"));
    EXPECT_EQ(W().Label4->text(), QStringLiteral("Länge: 101 px"));
    EXPECT_EQ(W().Edit3->text().toStdString(), TStrokeMeter::FocalText(101, 5.625, 22.10));
    // The results strip measures between the precise ends.
    const QPointF A = W().ZoomBar->PreciseStart(), B = W().ZoomBar->PreciseEnd();
    EXPECT_NEAR(A.x(), From.x(), 0.2);
    EXPECT_NEAR(B.y(), To.y(), 0.2);
    const double Length = std::hypot(B.x() - A.x(), B.y() - A.y());
    EXPECT_TRUE(R().Details->text().contains(
        QStringLiteral("Länge genau: %1 ")
            .arg(Length, 0, 'f', 2)
            .replace(QLatin1Char('.'), QLatin1Char(','))))
        << R().Details->text().toStdString();
    if (W().Image1->DeviceRatio() == 1.0) {
        // hypot(100.5, 0.5) = 100.501 px; 100.501 * 5.625 * 206.265 / 22.10 = 5276.3.
        EXPECT_TRUE(R().Details->text().contains(QStringLiteral("Länge genau: 100,50 ")));
        EXPECT_EQ(R().Headline->text(), QStringLiteral("Brennweite: 5276 ± 75 mm"));
    }
    EXPECT_TRUE(ErrorBoxes.empty());
}

TEST_F(ResultsWindowTest, PlanetDialogAfterANewPictureLeavesNoZeros) {
    ShowNoise();
    Stroke(QPoint(10, 20), QPoint(110, 20));
    ShowNoise(300, 200);
    WithDialog([](TfEphemeris& D) {
        D.BodyBox->setCurrentIndex(TfEphemeris::Jupiter);
        QTest::mouseClick(D.ApplyButton, Qt::LeftButton);
    });
    // The old stroke's texts stand; the classic field works from its length
    // with the new extent, and nothing of a zero-length stroke appears.
    EXPECT_EQ(W().Label3->text(), QStringLiteral("Stopp: 110 / 20 px"));
    EXPECT_EQ(W().Label4->text(), QStringLiteral("Länge: 100 px"));
    EXPECT_EQ(W().Edit3->text().toStdString(),
              TStrokeMeter::FocalText(100, 5.625, W().Edit1->text().toDouble()));
    EXPECT_NE(W().Edit3->text(), QStringLiteral("0"));
    EXPECT_EQ(R().Headline->text(), QStringLiteral("Brennweite: noch keine Messung"));
    ASSERT_TRUE(W().Session.BodySizes().has_value());
    EXPECT_EQ(W().Session.BodySizes()->Body, "Jupiter");
    // Typing over the dialog's figure makes the extent the user's own again.
    Retype(W().Edit1, QStringLiteral("40"));
    EXPECT_FALSE(W().Session.BodySizes().has_value());
}

TEST_F(ResultsWindowTest, ListOfMeasurementsMeanRemoveAndCopy) {
    ShowNoise();
    for (const int Length : {200, 202, 199}) {
        Stroke(QPoint(10, 20), QPoint(10 + Length, 20));
        QTest::mouseClick(R().TakeButton, Qt::LeftButton);
    }
    ASSERT_EQ(R().List->rowCount(), 3);
    EXPECT_EQ(R().List->item(1, 1)->text(), QStringLiteral("202,0 px"));
    EXPECT_EQ(R().List->item(1, 0)->text(), QStringLiteral("10605 ± 75 mm"));
    const TListSummary Sum = W().Session.Summary();
    EXPECT_EQ(R().Summary->text().replace(QChar(0xA0), QLatin1Char(' ')).toStdString(), Sum.Text);
    // 52.4996 mm a pixel: 10499.9, 10604.9, 10447.4 mm with equal sigmas of 74.2;
    // mean 10517.42, scatter 80.19.
    EXPECT_NEAR(Sum.MeanMm, 10517.42, 0.05);
    EXPECT_NEAR(Sum.ScatterMm, 80.2, 0.1);
    EXPECT_TRUE(R().Summary->text().endsWith(QStringLiteral("3 Messungen")));

    EXPECT_FALSE(R().RemoveButton->isEnabled());
    R().List->selectRow(1);
    ASSERT_TRUE(R().RemoveButton->isEnabled());
    QTest::mouseClick(R().RemoveButton, Qt::LeftButton);
    ASSERT_EQ(R().List->rowCount(), 2);
    EXPECT_EQ(R().List->item(1, 1)->text(), QStringLiteral("199,0 px"));

    QApplication::clipboard()->clear();
    QTest::mouseClick(R().CopyButton, Qt::LeftButton);
    const QStringList Lines = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(Lines.size(), 4) << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(Lines[0], QStringLiteral(
                            "Datei\tZeit (UTC)\tKörper\tLänge\tBrennweite (mm)\tUnsicherheit "
                            "(mm)\tGrundlage"));
    EXPECT_EQ(Lines[1], QStringLiteral("\t\t\t200,0 px\t10499,9\t74,2\taus Strich von Hand, ± 1 "
                                       "px je Ende"));
    EXPECT_TRUE(Lines[3].isEmpty());
}

// Run at 96, 109, 120 and 144 dpi (see CMakeLists.txt).
TEST_F(ResultsWindowTest, ResultsShowWholeAtStartAndSmallestSizeAndOverThePicture) {
    ShowNoise();
    Stroke(QPoint(10, 20), QPoint(210, 20));
    QTest::keyClicks(W().LimbPanel->ApertureEdit, QStringLiteral("200"));
    // The longest headline there is: a fit of every axis, with a caution.
    TDiscFit Fit;
    Fit.Found = true;
    Fit.MajorPx = 2000.5, Fit.MinorPx = 1870.25, Fit.MajorSigmaPx = 0.12, Fit.MinorSigmaPx = 0.15;
    Fit.RingFound = true, Fit.RingMajorPx = 4512.3, Fit.RingMajorSigmaPx = 0.4;
    Fit.Caution = "Rand unsicher: die Phase schneidet die Scheibe, der Rand ist dort nicht zu sehen";
    W().Session.SetBodySizes({"Saturn", "2026-09-21 23:00:00", 18.5, 16.6, 42.0}, 42.0);
    W().Session.UseFit(Fit);
    // The pointer on the picture brings the magnifier; the results stay in view.
    QTest::mouseMove(W().windowHandle(), InWindow(QPoint(50, 50)));
    QApplication::processEvents();
    W().Panel1->Settle();
    ASSERT_TRUE(W().Panel4->isVisible());
    EXPECT_TRUE(R().isVisible());
    const QRect Magnifier(W().Panel4->mapTo(&W(), QPoint()), W().Panel4->size());
    EXPECT_FALSE(Magnifier.intersects(R().geometry()));
    for (const QSize Size : {W().size(), QSize(1, 1)}) {
        W().resize(Size);
        QApplication::processEvents();
        SCOPED_TRACE("at " + std::to_string(W().width()) + " x " + std::to_string(W().height()));
        const QRect Panel = R().geometry();
        EXPECT_TRUE(W().rect().contains(Panel));
        EXPECT_FALSE(Panel.intersects(W().Panel2->geometry()));
        EXPECT_FALSE(Panel.intersects(W().Panel3->geometry()));
        EXPECT_FALSE(Panel.intersects(W().Panel1->geometry()));
        // The picture keeps room; at 144 dpi the smallest window is smaller than
        // the layout, and this longest of results leaves the picture a strip.
        EXPECT_GT(W().Panel1->height(), Size.width() > 1 ? W().Scaled(200) : 0);
        for (const QLabel* Label : {R().Headline, R().Caution, R().Basis, R().Details, R().Summary}) {
            ASSERT_TRUE(Label->isVisible()) << Label->text().toStdString();
            EXPECT_TRUE(R().rect().contains(Label->geometry())) << Label->text().toStdString();
            EXPECT_GE(Label->height(), Label->heightForWidth(Label->width()))
                << Label->text().toStdString();
            for (const QString& Word : Label->text().split(QRegularExpression(QStringLiteral("\\s"))))
                EXPECT_LE(Label->fontMetrics().horizontalAdvance(Word), Label->width())
                    << Word.toStdString();
        }
        EXPECT_TRUE(R().Details->text().contains(QStringLiteral("Abtastung")));
        for (const QWidget* Button : {static_cast<const QWidget*>(R().TakeButton),
                                      static_cast<const QWidget*>(R().RemoveButton),
                                      static_cast<const QWidget*>(R().CopyButton)}) {
            EXPECT_TRUE(R().rect().contains(Button->geometry()));
            EXPECT_GE(Button->width(), Button->minimumSizeHint().width());
        }
    }
}

// In the smallest window the picture gets the room: the strip below it takes
// what its lines need (no result yet, an empty list that scrolls), the
// picture the rest; nothing in the strip is cut for it.
TEST_F(ResultsWindowTest, SmallestWindowLeavesThePictureTheRoom) {
    W().resize(1, 1);
    QApplication::processEvents();
    // Where Qt scales the window the smallest one is smaller than the layout
    // (750 screen pixels hold 751 of Qt's units only at 96 dpi); there the
    // share below does not apply.
    if (W().width() < W().Scaled(853) - W().Scaled(10)) GTEST_SKIP() << "smaller than the layout";
    const int Shared = W().Panel2->y();  // the picture above the strip, together
    const int Strip = R().height();
    EXPECT_EQ(W().Panel1->height(), Shared - Strip);
    EXPECT_LE(4 * Strip, Shared) << "strip " << Strip << " of " << Shared;
    EXPECT_GE(R().Headline->height(), R().Headline->heightForWidth(R().Headline->width()));
    EXPECT_GE(R().Summary->height(), R().Summary->heightForWidth(R().Summary->width()));
    EXPECT_GT(R().List->viewport()->height(), R().List->verticalHeader()->defaultSectionSize() - 2);
    for (const QWidget* Button : {static_cast<const QWidget*>(R().TakeButton),
                                  static_cast<const QWidget*>(R().RemoveButton),
                                  static_cast<const QWidget*>(R().CopyButton)}) {
        EXPECT_TRUE(R().rect().contains(Button->geometry()));
        EXPECT_GE(Button->height(), Button->minimumSizeHint().height());
    }
}

TEST_F(ResultsWindowTest, InputFieldsShowFourDigitArcsecondsWhole) {
    for (QLineEdit* Field : {W().Edit1, W().Edit2}) {
        Field->setText(QStringLiteral("2000.134"));
        Field->setCursorPosition(Field->text().size());
        // Scrolled to its end, the field still shows its first digit.
        const int TextLeft =
            Field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() -
            Field->fontMetrics().horizontalAdvance(Field->text());
        EXPECT_GE(TextLeft, 1) << Field->accessibleName().toStdString();
    }
    EXPECT_FALSE(W().Edit1->geometry().intersects(W().SpeedButton1->geometry()));
    EXPECT_FALSE(W().Edit2->geometry().intersects(W().SpeedButton2->geometry()));
    EXPECT_LT(W().SpeedButton1->geometry().right(), W().Label5->x());
}

TEST_F(ResultsWindowTest, ScreenReadersHearTheValues) {
    ShowNoise();
    Stroke(QPoint(10, 20), QPoint(210, 20));
    QTest::mouseClick(R().TakeButton, Qt::LeftButton);
    for (const QLabel* Label : {R().Headline, R().Basis, R().Details, R().Summary}) {
        QAccessibleInterface* Face = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(Label));
        ASSERT_NE(Face, nullptr);
        EXPECT_EQ(Face->text(QAccessible::Name), Label->text());
        EXPECT_FALSE(Face->text(QAccessible::Description).isEmpty());
    }
    WithDialog([](TfEphemeris& D) {
        for (const QLabel* Label : {D.EquatorialLabel, D.PolarLabel, D.DistanceLabel, D.SourceLabel}) {
            QAccessibleInterface* Face =
                QAccessible::queryAccessibleInterface(const_cast<QLabel*>(Label));
            ASSERT_NE(Face, nullptr);
            EXPECT_EQ(Face->text(QAccessible::Name), Label->text());
            EXPECT_FALSE(Face->text(QAccessible::Description).isEmpty());
        }
    });
}

TEST_F(ResultsWindowTest, AClickMeantForTheClosingProgressWindowStartsNoStroke) {
    const QString Path = TempDir.filePath("gross.bmp");
    WriteFileBytes(Path.toStdString(), Bmp24(900, 700, NoisePixel));
    TPictureLoader* Loader = W().PictureLoader();
    Loader->SetShowDelay(0);
    QPoint Cancel;
    QObject::connect(Loader, &TPictureLoader::ProgressShown, &W(), [&] {
        Cancel = Loader->CancelButton()->mapToGlobal(Loader->CancelButton()->rect().center());
    });
    W().LoadPicture(Path);
    Loader->SetShowDelay(500);
    ASSERT_FALSE(Cancel.isNull());
    ASSERT_TRUE(W().HasPicture());
    const QPoint OnPicture = W().Image1->mapFromGlobal(Cancel);
    ASSERT_TRUE(W().Image1->rect().contains(OnPicture));
    // The click aimed at "Abbrechen" arrives just after the window went.
    QCursor::setPos(Cancel);
    QTest::mousePress(W().windowHandle(), Qt::LeftButton, {}, InWindow(OnPicture));
    QTest::mouseRelease(W().windowHandle(), Qt::LeftButton, {}, InWindow(OnPicture));
    EXPECT_TRUE(W().Label2->text().isEmpty());
    EXPECT_TRUE(W().Label4->text().isEmpty());
    EXPECT_TRUE(W().Edit3->text().isEmpty());
    // A moment later a click there is the user's own.
    QTest::qWait(TPictureLoader::StrayClickMs + 100);
    QTest::mousePress(W().windowHandle(), Qt::LeftButton, {}, InWindow(OnPicture));
    QTest::mouseRelease(W().windowHandle(), Qt::LeftButton, {}, InWindow(OnPicture));
    EXPECT_EQ(W().Label4->text(), QStringLiteral("Länge: 0 px"));
}

// A synthetic oblate Jupiter whose size in the picture follows from a known
// focal length, at the moment its file is dated: "Planet…" takes Jupiter's
// sizes over, "Scheibe anpassen" fits it, and the headline must find the
// focal length within its stated sigma, the two axes agreeing within theirs.
// Run at 96 and 120 dpi (see CMakeLists.txt).
TEST_F(ResultsWindowTest, OblateJupiterGivesTheTrueFocalLength) {
    constexpr double TruthMm = 3729;
    constexpr double PixelUm = 2.9;
    const QDateTime When(QDate(2026, 1, 10), QTime(21, 30, 0), Qt::UTC);
    const TApparentSize Size =
        ViewOfBody(TBody::Jupiter, double(When.toMSecsSinceEpoch()) / 1000).Size;
    TDiscScene Scene;
    Scene.Width = 420;
    Scene.Height = 380;
    Scene.CentreX = 210.3;
    Scene.CentreY = 190.6;
    Scene.MajorPx = TruthMm * Size.EquatorialArcsec / (PixelUm * ArcsecPerRadianMilli);
    Scene.MinorPx = TruthMm * Size.PolarArcsec / (PixelUm * ArcsecPerRadianMilli);
    Scene.LimbDarkening = 0.4;
    Scene.BlurPx = 1.3;
    Scene.NoiseGrey = 1.5;
    TBitmap24 Picture;
    RenderDisc(Scene, Picture);
    const QString Path = TempDir.filePath("jupiter.bmp");
    std::vector<uint8_t> Bytes = Bmp24(Picture.Width(), Picture.Height(), [&](int32_t X, int32_t Y) {
        const uint8_t* P = Picture.ScanLine(Y) + 3 * X;
        return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16;
    });
    WriteFileBytes(Path.toStdString(), Bytes);
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(When, QFileDevice::FileModificationTime));
    }
    W().LoadPicture(Path);
    ASSERT_TRUE(W().HasPicture());
    Retype(W().Edit2, QStringLiteral("2.9"));
    WithDialog([](TfEphemeris& D) {
        D.BodyBox->setCurrentIndex(TfEphemeris::Jupiter);
        QTest::mouseClick(D.ApplyButton, Qt::LeftButton);
    });
    ASSERT_TRUE(W().Session.BodySizes().has_value());
    EXPECT_NEAR(W().Session.BodySizes()->PolarArcsec, Size.PolarArcsec, 1e-9);

    // A stroke across the equator, its ends a little off the limb.
    const int Y = static_cast<int>(std::lround(Scene.CentreY));
    Stroke(QPoint(static_cast<int>(Scene.CentreX - Scene.MajorPx / 2 - 2), Y),
           QPoint(static_cast<int>(Scene.CentreX + Scene.MajorPx / 2 + 1), Y));
    Shot("hand-stroke");
    QTest::mouseMove(W().windowHandle(), W().Panel3->mapTo(&W(), QPoint(20, 200)));
    W().Panel1->Settle();
    ASSERT_TRUE(W().LimbPanel->FitButton->isVisible());
    QTest::mouseClick(W().LimbPanel->FitButton, Qt::LeftButton);

    const THeadline H = W().Session.Headline();
    ASSERT_TRUE(H.HasFocal) << H.Text;
    EXPECT_EQ(H.Basis, "aus Scheibenanpassung, Äquator und Pol");
    EXPECT_EQ(H.Caution, "");
    EXPECT_GT(H.FocalSigmaMm, 0);
    EXPECT_LE(std::fabs(H.FocalMm - TruthMm), std::max(H.FocalSigmaMm, 0.5))
        << H.Text << " against " << TruthMm;
    ASSERT_EQ(H.Axes.size(), 2u);
    EXPECT_LE(std::fabs(H.Axes[0].FocalMm - H.Axes[1].FocalMm),
              std::hypot(H.Axes[0].FocalSigmaMm, H.Axes[1].FocalSigmaMm))
        << H.Axes[0].FocalMm << " / " << H.Axes[1].FocalMm;
    EXPECT_EQ(R().Headline->text().toStdString(), H.Text);
    EXPECT_TRUE(R().Basis->text().startsWith(QStringLiteral("aus Scheibenanpassung, Äquator und Pol")));
    Shot("fit");
    EXPECT_TRUE(ErrorBoxes.empty());
}

// The shots for the closing note: a snap, and the list with three entries.
TEST_F(ResultsWindowTest, ShotsOfASnapAndTheList) {
    if (qgetenv("TROSK_SHOT_DIR").isEmpty()) GTEST_SKIP() << "TROSK_SHOT_DIR not set";
    TDiscScene Scene;
    Scene.Width = 420, Scene.Height = 380, Scene.CentreX = 210.3, Scene.CentreY = 190.6;
    Scene.MajorPx = 300, Scene.MinorPx = 281, Scene.LimbDarkening = 0.4, Scene.BlurPx = 1.3;
    TBitmap24 Picture;
    RenderDisc(Scene, Picture);
    W().UsePicture(Picture);
    Retype(W().Edit2, QStringLiteral("2.9"));
    Retype(W().Edit1, QStringLiteral("45.0"));
    QTest::mouseClick(W().LimbPanel->SnapBox, Qt::LeftButton);
    for (const int Off : {-3, 2, 0}) {
        // The last one by hand, for its basis.
        if (Off == 0) QTest::mouseClick(W().LimbPanel->SnapBox, Qt::LeftButton);
        Stroke(QPoint(static_cast<int>(210.3 - 150 + Off), 191), QPoint(static_cast<int>(210.3 + 150 - Off), 191));
        QTest::mouseClick(R().TakeButton, Qt::LeftButton);
    }
    Shot("snap-and-list-of-three");
}


TEST_F(ResultsWindowTest, PlateSolutionGoesToTheListOfMeasurements) {
    TPlateSolution S;
    S.Solved = true;
    S.ArcsecPerPixel = 1.2345;
    S.ArcsecPerPixelSigma = 0.0004;
    S.MatchedStars = 57;
    // No pixel size: no focal length, nothing in the list.
    EXPECT_FALSE(W().StarSolve->AddToList(S, 0, TempDir.filePath(QStringLiteral("m42.png"))));
    EXPECT_EQ(R().List->rowCount(), 0);

    // 3.75 × 206.265 ÷ 1.2345 = 626.56 ± 0.20 mm (python3).
    ASSERT_TRUE(W().StarSolve->AddToList(S, 3.75, TempDir.filePath(QStringLiteral("m42.png"))));
    ASSERT_EQ(R().List->rowCount(), 1);
    EXPECT_EQ(R().List->item(0, 0)->text(), QStringLiteral("627 ± 1 mm"));
    EXPECT_EQ(R().List->item(0, 1)->text(), QStringLiteral("1,23450 ± 0,00040″/px"));
    EXPECT_EQ(R().List->item(0, 2)->text(), QStringLiteral("Sternfeld"));
    EXPECT_EQ(R().List->item(0, 4)->text(), QStringLiteral("m42.png"));
    EXPECT_EQ(R().List->item(0, 0)->toolTip(), QStringLiteral("aus Plattenlösung, 57 Sterne"));
    EXPECT_TRUE(R().Summary->text().contains(QStringLiteral("627"))) << R().Summary->text().toStdString();
}

}  // namespace
}  // namespace trosk::test
