// The limb tools of the window through real events: the check box and the
// button in the right-hand column, a release that snaps both ends, the fit
// drawn over the picture, the results with their uncertainties, and a
// window that behaves as before while snapping is off and nothing is fitted.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <cstring>

#include "tests/measure/SyntheticDisc.h"
#include "WindowTestSupport.h"
#include "app/LimbPanel.h"
#include "app/ResultsPanel.h"
#include "platform/widgets/CanvasPanel.h"
#include "platform/widgets/JvSpinEdit.h"
#include "platform/widgets/PictureControl.h"
#include "render/AaLines.h"

namespace trosk::test {
namespace {

class LimbWindowTest : public WindowTest {
protected:
    // A limb-darkened, blurred disc 200 pixels across, off the pixel grid.
    void ShowDisc() {
        Scene.Width = 320;
        Scene.Height = 280;
        Scene.CentreX = 160.3;
        Scene.CentreY = 140.6;
        Scene.MajorPx = Scene.MinorPx = 200;
        Scene.LimbDarkening = 0.4;
        Scene.BlurPx = 1.3;
        Scene.NoiseGrey = 1;
        TBitmap24 Picture;
        RenderDisc(Scene, Picture);
        W().UsePicture(Picture);
    }
    // The pointer over a control, as the window system reports it.
    void PointAt(QWidget* Control, const QPoint& Where) {
        QTest::mouseMove(W().windowHandle(), Control->mapTo(&W(), Where));
        QApplication::processEvents();
        W().Panel1->Settle();
    }
    // A stroke as the window system delivers it: press, move and release
    // at points of the picture, through the window.
    QPoint InWindow(const QPoint& OnPicture) { return W().Image1->mapTo(&W(), OnPicture); }
    void Stroke(QPoint Press, QPoint Release) {
        QTest::mouseMove(W().windowHandle(), InWindow(Press));
        QTest::mousePress(W().windowHandle(), Qt::LeftButton, {}, InWindow(Press));
        QTest::mouseMove(W().windowHandle(), InWindow(Release));
        QTest::mouseRelease(W().windowHandle(), Qt::LeftButton, {}, InWindow(Release));
        QApplication::processEvents();
    }
    // The fit and the outline drawn as the window must: base, line, outline.
    void ExpectDisplayIsBaseLineAndOutline(const char* When) {
        TBitmap24 Expected;
        const TLineStyle Style = StyleOf(W());
        ReferenceDrawIt(Expected, W().BaseLayer(), Style, W().StrokeMeter.StartX(),
                        W().StrokeMeter.StartY(), W().StrokeMeter.CurrentX(),
                        W().StrokeMeter.CurrentY());
        TAaLine Line;
        Line.SetStyle(Style.Color, true, Style.Width / 100.0, Style.Opacity / 100.0, 0.0, false,
                      psSolid, pmCopy);
        const auto Outline = W().Session.Outline();
        for (size_t I = 0; I < Outline.size(); ++I) {
            const auto& P = Outline[I];
            const auto& Q = Outline[(I + 1) % Outline.size()];
            Line.DrawLine(P[0], P[1], Q[0], Q[1], &Expected);
        }
        EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "") << When;
    }
    // What the results panel shows: the headline, its basis and the figures.
    QString ResultText() {
        const TResultsPanel& R = *W().ResultsPanel;
        return R.Headline->text() + QLatin1Char('\n') + R.Caution->text() + QLatin1Char('\n') +
               R.Basis->text() + QLatin1Char('\n') + R.Details->text();
    }

    TDiscScene Scene;
};

TEST_F(LimbWindowTest, ControlsSitInTheFreeSpaceOfTheColumnWithTheirNames) {
    TLimbPanel* Panel = W().LimbPanel;
    ASSERT_NE(Panel, nullptr);
    EXPECT_EQ(Panel->SnapBox->text(), QStringLiteral("Am Rand einrasten"));
    EXPECT_EQ(Panel->FitButton->text(), QStringLiteral("Scheibe anpassen"));
    EXPECT_FALSE(Panel->SnapBox->isChecked());
    EXPECT_TRUE(Panel->SnapBox->isVisible());
    EXPECT_TRUE(Panel->FitButton->isVisible());
    EXPECT_FALSE(Panel->SnapBox->accessibleName().isEmpty());
    EXPECT_FALSE(Panel->FitButton->accessibleName().isEmpty());
    EXPECT_FALSE(Panel->ApertureEdit->accessibleName().isEmpty());
    EXPECT_TRUE(W().Session.Headline().Text.empty());
    // In the column, clear of every control that was there before; the
    // panel lies in the magnifier's place, beneath it.
    EXPECT_EQ(Panel->SnapBox->parentWidget(), W().Panel3);
    EXPECT_EQ(Panel->parentWidget(), W().Panel3);
    EXPECT_EQ(Panel->geometry(), W().Panel4->geometry());
    EXPECT_TRUE(W().Panel3->rect().contains(Panel->SnapBox->geometry()));
    const QWidget* const Others[] = {W().btn_FileOpen, W().BitBtn1,   W().Label8, W().SpinEdit2,
                                     W().SpinEdit9,    W().SpinEdit1, W().Label10};
    for (const QWidget* Other : Others)
        EXPECT_FALSE(Panel->SnapBox->geometry().intersects(Other->geometry()))
            << Other->accessibleName().toStdString();
    EXPECT_FALSE(Panel->geometry().intersects(W().SpinEdit2->geometry()));
}

TEST_F(LimbWindowTest, WithSnappingOffAStrokeIsMeasuredAsBefore) {
    ShowDisc();
    const QPoint Press(58, 141), Release(262, 141);
    Stroke(Press, Release);
    EXPECT_EQ(W().Label2->text(), QStringLiteral("Start: 58 / 141 px"));
    EXPECT_EQ(W().Label3->text(), QStringLiteral("Stopp: 262 / 141 px"));
    EXPECT_EQ(W().Label4->text(), QStringLiteral("Länge: 204 px"));
    TBitmap24 Expected;
    ReferenceDrawIt(Expected, W().BaseLayer(), StyleOf(W()), 58, 141, 262, 141);
    EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "");
    // The hand stroke's own result, with its basis.
    EXPECT_EQ(W().ResultsPanel->Headline->text(),
              QStringLiteral("Brennweite: %1 ± ")
                      .arg(204 * 5.625 * 206.265 / 22.10, 0, 'f', 0) +
                  QString::number(std::ceil(204 * 5.625 * 206.265 / 22.10 * std::sqrt(2.0) / 204)) +
                  QStringLiteral(" mm"));
    EXPECT_TRUE(W().ResultsPanel->Basis->text().startsWith(
        QStringLiteral("aus Strich von Hand, ± 1 px je Ende")));
    EXPECT_TRUE(ErrorBoxes.empty());
}

TEST_F(LimbWindowTest, ReleaseWithSnappingOnMeasuresBetweenTheLimbPoints) {
    ShowDisc();
    QTest::mouseClick(W().LimbPanel->SnapBox, Qt::LeftButton);
    ASSERT_TRUE(W().LimbPanel->SnapBox->isChecked());
    // Pressed 2 pixels outside the left limb, released 3 inside the right one.
    const double Y = 141;
    const double Half = std::sqrt(100.0 * 100.0 - (Y - Scene.CentreY) * (Y - Scene.CentreY));
    const double LeftX = Scene.CentreX - Half, RightX = Scene.CentreX + Half;
    const QPoint Press(static_cast<int>(std::lround(LeftX - 2)), 141);
    const QPoint Release(static_cast<int>(std::lround(RightX - 3)), 141);
    Stroke(Press, Release);

    ASSERT_TRUE(W().Session.HasSnap());
    const auto& Ends = W().Session.LastSnap();
    EXPECT_NEAR(Ends[0].Point.X, LeftX, 0.15);
    EXPECT_NEAR(Ends[1].Point.X, RightX, 0.15);
    EXPECT_NEAR(Ends[0].Point.Y, Y, 1e-9);
    // The Part's texts show the rounded snapped ends and their length.
    const int32_t X1 = static_cast<int32_t>(std::lround(Ends[0].Point.X));
    const int32_t X2 = static_cast<int32_t>(std::lround(Ends[1].Point.X));
    EXPECT_EQ(W().Label2->text(), QStringLiteral("Start: %1 / 141 px").arg(X1));
    EXPECT_EQ(W().Label3->text(), QStringLiteral("Stopp: %1 / 141 px").arg(X2));
    EXPECT_EQ(W().Label4->text(), QStringLiteral("Länge: %1 px").arg(X2 - X1));
    EXPECT_EQ(W().Edit3->text().toStdString(), TStrokeMeter::FocalText(X2 - X1, 5.625, 22.10));
    // The line runs between the rounded snapped ends.
    TBitmap24 Expected;
    ReferenceDrawIt(Expected, W().BaseLayer(), StyleOf(W()), X1, 141, X2, 141);
    EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "");
    // The sub-pixel length to a tenth and the focal length with its uncertainty.
    const double Length = RightX - LeftX;
    const QString Text = ResultText();
    EXPECT_TRUE(Text.contains(
        QStringLiteral("Länge genau: %1 ± ").arg(Ends[1].Point.X - Ends[0].Point.X, 0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))))
        << Text.toStdString();
    EXPECT_NEAR(Ends[1].Point.X - Ends[0].Point.X, Length, 0.2);
    const double Focal = (Ends[1].Point.X - Ends[0].Point.X) * 5.625 * 206.265 / 22.10;
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Brennweite: %1 ± ").arg(Focal, 0, 'f', 0)))
        << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("aus eingerastetem Strich")));
    EXPECT_TRUE(Text.contains(QStringLiteral("Maßstab: ")));
    EXPECT_TRUE(ErrorBoxes.empty());
}

TEST_F(LimbWindowTest, FitDrawsTheEllipseAndShowsBothAxesUntilTheNextStroke) {
    ShowDisc();
    Stroke(QPoint(59, 140), QPoint(262, 141));
    // The button is reached from the column, where the magnifier is hidden.
    PointAt(W().Panel3, QPoint(20, 200));
    ASSERT_FALSE(W().Panel4->isVisible());
    ASSERT_TRUE(W().LimbPanel->FitButton->isVisible());
    QTest::mouseClick(W().LimbPanel->FitButton, Qt::LeftButton);

    const TDiscFit& Fit = W().Session.LastFit();
    ASSERT_TRUE(Fit.Found);
    EXPECT_NEAR(Fit.MajorPx, 200, 0.3);
    EXPECT_NEAR(Fit.MinorPx, 200, 0.3);
    EXPECT_NEAR(Fit.CentreX, Scene.CentreX, 0.1);
    EXPECT_NEAR(Fit.CentreY, Scene.CentreY, 0.1);
    EXPECT_FALSE(W().Session.Outline().empty());
    ExpectDisplayIsBaseLineAndOutline("after the fit");
    // A pixel of the outline far from the line differs from the picture.
    // A copy: the outline is computed afresh on each call.
    const auto Top = W().Session.Outline()[W().Session.Outline().size() * 3 / 4];
    EXPECT_NE(std::memcmp(W().DisplayLayer().ScanLine(Top[1]) + Top[0] * 3,
                          W().BaseLayer().ScanLine(Top[1]) + Top[0] * 3, 3),
              0);

    const QString Text = ResultText();
    EXPECT_TRUE(Text.contains(QStringLiteral("Äquator: %1 ± %2 px")
                                  .arg(Fit.MajorPx, 0, 'f', 2)
                                  .arg(Fit.MajorSigmaPx, 0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))))
        << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Pol: %1 ± ").arg(Fit.MinorPx, 0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))))
        << Text.toStdString();
    // With a typed extent the equator alone gives the focal length, and says so.
    const double Focal = Fit.MajorPx * 5.625 * 206.265 / 22.10;
    EXPECT_TRUE(Text.startsWith(QStringLiteral("Brennweite: %1 ± ").arg(Focal, 0, 'f', 0)))
        << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("aus Scheibenanpassung, Äquator gegen die eingegebene")))
        << Text.toStdString();
    EXPECT_TRUE(
        Text.contains(QStringLiteral("Maßstab: %1″/px").arg(206.265 * 5.625 / Focal, 0, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','))))
        << Text.toStdString();

    // The aperture gives the focal ratio and the sampling against the rule.
    QTest::keyClicks(W().LimbPanel->ApertureEdit, QStringLiteral("200"));
    const QString WithAperture = ResultText();
    const double Ratio = Focal / 200;
    EXPECT_TRUE(
        WithAperture.contains(QStringLiteral("Öffnungsverhältnis: f/%1").arg(Ratio, 0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))))
        << WithAperture.toStdString();
    EXPECT_TRUE(WithAperture.contains(
        QStringLiteral("Abtastung: %1 × Pixel, zu fein").arg(Ratio / 5.625, 0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','))))
        << WithAperture.toStdString();

    // The next stroke forgets the fit: its first move leaves base and line only.
    QTest::mouseMove(W().windowHandle(), InWindow(QPoint(30, 30)));
    QTest::mousePress(W().windowHandle(), Qt::LeftButton, {}, InWindow(QPoint(30, 30)));
    QTest::mouseMove(W().windowHandle(), InWindow(QPoint(80, 60)));
    EXPECT_TRUE(W().Session.Outline().empty());
    TBitmap24 Expected;
    ReferenceDrawIt(Expected, W().BaseLayer(), StyleOf(W()), 30, 30, 80, 60);
    EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "");
    QTest::mouseRelease(W().windowHandle(), Qt::LeftButton, {}, InWindow(QPoint(80, 60)));
    EXPECT_TRUE(ErrorBoxes.empty());
}

TEST_F(LimbWindowTest, AStrokeBesideAnyDiscSaysNoDiscWasFound) {
    ShowDisc();
    Stroke(QPoint(5, 5), QPoint(60, 8));
    PointAt(W().Panel3, QPoint(20, 200));
    ASSERT_TRUE(W().LimbPanel->FitButton->isVisible());
    QTest::mouseClick(W().LimbPanel->FitButton, Qt::LeftButton);
    EXPECT_FALSE(W().Session.LastFit().Found);
    EXPECT_TRUE(W().Session.Outline().empty());
    EXPECT_EQ(W().ResultsPanel->Headline->text(), QStringLiteral("Keine Scheibe gefunden."));
    TBitmap24 Expected;
    ReferenceDrawIt(Expected, W().BaseLayer(), StyleOf(W()), 5, 5, 60, 8);
    EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "");
}

}  // namespace
}  // namespace trosk::test
