// The window's capture tools: a SER video's frame slider with frame number
// and time, "Serie messen", and the pixel size filled in from the file.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <cstring>
#include <fstream>

#include "WindowTestSupport.h"
#include "app/CaptureTools.h"
#include "app/ResultsPanel.h"
#include "platform/widgets/PictureControl.h"
#include "measure/Series.h"
#include "../../measure/SyntheticDisc.h"

namespace trosk::test {
namespace {

QString Data(const char* Relative) { return QStringLiteral(TROSK_TEST_DATA "/") + QString::fromUtf8(Relative); }

// A mono 8-bit SER video of synthetic discs, each frame blurred a little
// differently; no times.
void WriteDiscVideo(const QString& Path, int32_t Frames) {
    std::ofstream Out(QFile::encodeName(Path).toStdString(), std::ios::binary);
    // The magic takes 14 of the 178 header bytes and the seven fields 28; the rest stays zero.
    char Header[178] = {};
    std::memcpy(Header, "LUCAM-RECORDER", 14);
    // Copied in the machine's own byte order, four bytes a field, so the width lands at offset 26
    // and the frame count at 38.
    const int32_t Fields[] = {0, 0, 0, 140, 140, 8, Frames};  // id, colour, order, w, h, depth, frames
    std::memcpy(Header + 14, Fields, sizeof Fields);
    Out.write(Header, sizeof Header);
    for (int32_t I = 0; I < Frames; ++I) {
        TDiscScene S;
        S.Width = S.Height = 140;
        // The disc wanders through x = 69, 70 and 71 and the blur grows from 1.2 to 2.2 over six
        // frames, so the frames differ yet share the true diameter 90. The seed is tied to the
        // frame number, so a file written twice gets the same scenes.
        S.CentreX = 70 + (I % 3) - 1;
        S.CentreY = 70;
        S.MajorPx = S.MinorPx = 90;
        S.BlurPx = 1.2 + 0.2 * I;
        S.NoiseGrey = 2;
        S.Seed = uint32_t(I + 1);
        TBitmap24 Picture;
        RenderDisc(S, Picture);
        // One byte per pixel goes out: the middle one of the bitmap's three. A frame is thus 140 x
        // 140 = 19600 bytes.
        for (int32_t Y = 0; Y < 140; ++Y)
            for (int32_t X = 0; X < 140; ++X) Out.put(char(Picture.ScanLine(Y)[3 * X + 1]));
    }
}

class CaptureToolsTest : public WindowTest {};

// Frames count from 0 in Frame() and on the slider but from 1 in the label, so maximum 2 goes with
// "Bild 1 von 3".
TEST_F(CaptureToolsTest, SliderStepsThroughFramesWithTheirTimes) {
    W().LoadPicture(Data("ser/mono8.ser"));
    // Used again after the second load below, so the tools object must outlive a change of
    // picture.
    TCaptureTools& Tools = *W().CaptureTools;
    ASSERT_NE(Tools.VideoWindow(), nullptr);
    EXPECT_TRUE(Tools.VideoWindow()->isVisible());
    EXPECT_EQ(Tools.FrameSlider()->maximum(), 2);
    EXPECT_EQ(Tools.FrameLabel()->text(),
              QStringLiteral("Bild 1 von 3 · 2023-11-01 13:28:08.500 UT (Zeitstempel)"));
    // The keyboard steps too.
    Tools.FrameSlider()->setFocus();
    QTest::keyClick(Tools.FrameSlider(), Qt::Key_End);
    EXPECT_EQ(Tools.Frame(), 2);
    // Byte 3 of the row is the first byte of pixel x = 1. Looking at the base layer shows that the
    // frame itself was loaded, not just the slider moved.
    EXPECT_EQ(W().BaseLayer().ScanLine(1)[3], 40 + 10 + 2);  // pixel (1, 1) of frame 3
    EXPECT_EQ(Tools.FrameLabel()->text(),
              QStringLiteral("Bild 3 von 3 · 2023-11-01 13:28:08.700 UT (Zeitstempel)"));

    // A picture that is no video closes the tools.
    W().LoadPicture(DataFile("planet.jpg"));
    EXPECT_FALSE(Tools.VideoWindow()->isVisible());
    EXPECT_EQ(Tools.Frame(), 0);
}

TEST_F(CaptureToolsTest, PixelSizeFromTheFileIsMarkedUntilTheUserTypes) {
    // A value is there beforehand, so the load has to overwrite it. 5.8 is the stated 2.9 times
    // the 2 of the binning.
    W().Edit2->setText(QStringLiteral("3.75"));
    W().LoadPicture(Data("pixelsize/fits_pixsize1_binned.fits"));
    EXPECT_EQ(W().Edit2->text(), QStringLiteral("5.8"));
    EXPECT_TRUE(W().CaptureTools->PixelSizeFromFile());
    EXPECT_TRUE(W().Edit2->font().italic());
    EXPECT_TRUE(W().Edit2->toolTip().contains(QStringLiteral("PIXSIZE1 2,9 µm (2 × 2 gebinnt)")))
        << W().Edit2->toolTip().toStdString();

    W().Edit2->setFocus();
    W().Edit2->selectAll();
    QTest::keyClicks(W().Edit2, QStringLiteral("2.9"));
    EXPECT_FALSE(W().CaptureTools->PixelSizeFromFile());
    EXPECT_FALSE(W().Edit2->font().italic());
    EXPECT_TRUE(W().Edit2->toolTip().isEmpty());

    // A file that states nothing leaves the user's value.
    W().LoadPicture(DataFile("planet.jpg"));
    EXPECT_EQ(W().Edit2->text(), QStringLiteral("2.9"));
}

TEST_F(CaptureToolsTest, SeriesOverTheVideosFrames) {
    const QString Path = TempDir.filePath(QStringLiteral("scheiben.ser"));
    WriteDiscVideo(Path, 6);
    W().LoadPicture(Path);
    TCaptureTools& Tools = *W().CaptureTools;
    // Without a stroke the series asks for one.
    EXPECT_FALSE(Tools.MeasureSeries().has_value());
    EXPECT_TRUE(Tools.SeriesLabel()->text().contains(QStringLiteral("Linie")));

    // The stroke runs from x = 24 to 116 at the disc's height. A 90 pixel disc centred between 69
    // and 71 reaches from 24 to 116 at most, so the stroke spans it in each frame.
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, QPoint(24, 70));
    QTest::mouseMove(W().Image1, QPoint(116, 70));
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, QPoint(116, 70));
    const std::optional<TSeriesResult> R = Tools.MeasureSeries();
    // Empty means that no series was run, as without a stroke; how a series ended stands in End.
    ASSERT_TRUE(R.has_value());
    ASSERT_EQ(R->End, TSeriesEnd::Done) << R->Message;
    // Each frame lands in exactly one of the three tallies. One of the six may be dropped without
    // failing the test.
    EXPECT_EQ(R->FramesUsed + R->FramesFailed + R->FramesOutliers, 6);
    EXPECT_GE(R->FramesUsed, 5);
    EXPECT_NEAR(R->Major.Mean, 90, 1.0);
    EXPECT_TRUE(Tools.SeriesLabel()->text().startsWith(QStringLiteral("Große Achse")))
        << Tools.SeriesLabel()->text().toStdString();
    // The tool window grows to show the result whole.
    QApplication::processEvents();
    const QLabel* Label = Tools.SeriesLabel();
    EXPECT_GE(Label->width(), Label->sizeHint().width());
    EXPECT_GE(Label->height(), Label->sizeHint().height());
}


TEST_F(CaptureToolsTest, SeriesResultGoesToTheListOfMeasurements) {
    const QString Path = TempDir.filePath(QStringLiteral("serie.ser"));
    WriteDiscVideo(Path, 6);
    W().LoadPicture(Path);
    TCaptureTools& Tools = *W().CaptureTools;
    EXPECT_FALSE(Tools.SeriesAddButton()->isEnabled());
    W().Edit2->setText(QStringLiteral("3.75"));
    W().Edit1->setText(QStringLiteral("45"));
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, QPoint(24, 70));
    QTest::mouseMove(W().Image1, QPoint(116, 70));
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, QPoint(116, 70));
    const std::optional<TSeriesResult> R = Tools.MeasureSeries();
    ASSERT_TRUE(R.has_value());
    ASSERT_EQ(R->End, TSeriesEnd::Done) << R->Message;
    ASSERT_TRUE(Tools.SeriesAddButton()->isEnabled());
    // Another frame shown meanwhile is still the video's picture.
    Tools.ShowFrame(2);
    EXPECT_EQ(W().Session.File(), "serie.ser");

    Tools.SeriesAddButton()->click();
    const QTableWidget& List = *W().ResultsPanel->List;
    ASSERT_EQ(List.rowCount(), 1);
    // Length × pixel size × 206.265 ÷ extent, the equator against the typed extent.
    const double Focal = R->Major.Mean * 3.75 * 206.265 / 45;
    // For a mean of exactly 90 this is 90 x 3.75 x 206.265 / 45 = 1546.99, so the cell begins with
    // "1547 ± ".
    EXPECT_TRUE(List.item(0, 0)->text().startsWith(QString::number(std::lround(Focal)) +
                                                    QStringLiteral(" ± ")))
        << List.item(0, 0)->text().toStdString() << " vs " << Focal;
    // The numbers are built with a point and turned to the German comma afterwards, giving "90,0 ×
    // 90,0 px" for means of 90.
    EXPECT_EQ(List.item(0, 1)->text(), QStringLiteral("%1 × %2 px")
                                           .arg(R->Major.Mean, 0, 'f', 1)
                                           .arg(R->Minor.Mean, 0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')));
    EXPECT_EQ(List.item(0, 4)->text(), QStringLiteral("serie.ser"));
    // The discarded count joins failed frames and outliers; 6 is the number of frames written into
    // the file.
    EXPECT_EQ(List.item(0, 0)->toolTip(),
              QStringLiteral("aus Serie von 6 Bildern (%1 verworfen), Äquator gegen die eingegebene "
                             "Ausdehnung")
                  .arg(R->FramesFailed + R->FramesOutliers));
    // Taken over once: the same frames do not count twice.
    EXPECT_FALSE(Tools.SeriesAddButton()->isEnabled());
    // Called directly, past the disabled button: the method itself must refuse a second time too.
    EXPECT_FALSE(Tools.AddSeriesToList());
    EXPECT_EQ(List.rowCount(), 1);
}

}  // namespace
}  // namespace trosk::test
