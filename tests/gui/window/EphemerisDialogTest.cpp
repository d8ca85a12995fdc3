// The "Planetengröße" dialog through the window: the time comes from the
// picture, "Übernehmen" fills the extent field, and the focal length of a
// finished stroke follows.
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>

#include "WindowTestSupport.h"
#include "app/EphemerisDialog.h"
#include "platform/widgets/PictureControl.h"

namespace trosk::test {
namespace {

using EphemerisDialogTest = WindowTest;

void Put16Le(QByteArray& B, int V) {
    B.append(char(V & 0xFF));
    B.append(char((V >> 8) & 0xFF));
}
void Put32Le(QByteArray& B, quint32 V) {
    Put16Le(B, int(V & 0xFFFF));
    Put16Le(B, int(V >> 16));
}

// planet.jpg with an EXIF block in front that says when it was taken: a
// TIFF structure whose IFD0 points to an EXIF IFD with DateTimeOriginal
// and OffsetTimeOriginal.
QByteArray PlanetWithExif(const QByteArray& DateTime, const QByteArray& Offset) {
    QByteArray Tiff("II*\0", 4);
    Put32Le(Tiff, 8);
    // IFD0 at 8: one entry, the EXIF IFD pointer; EXIF IFD at 26.
    Put16Le(Tiff, 1);
    Put16Le(Tiff, 0x8769);
    Put16Le(Tiff, 4);
    Put32Le(Tiff, 1);
    Put32Le(Tiff, 26);
    Put32Le(Tiff, 0);
    // EXIF IFD: two ASCII entries, their values after the directory at 56.
    const quint32 DateAt = 26 + 2 + 2 * 12 + 4;
    const quint32 OffsetAt = DateAt + quint32(DateTime.size() + 1);
    Put16Le(Tiff, 2);
    Put16Le(Tiff, 0x9003);
    Put16Le(Tiff, 2);
    Put32Le(Tiff, quint32(DateTime.size() + 1));
    Put32Le(Tiff, DateAt);
    Put16Le(Tiff, 0x9011);
    Put16Le(Tiff, 2);
    Put32Le(Tiff, quint32(Offset.size() + 1));
    Put32Le(Tiff, OffsetAt);
    Put32Le(Tiff, 0);
    Tiff.append(DateTime).append('\0').append(Offset).append('\0');

    QByteArray App1("Exif\0\0", 6);
    App1.append(Tiff);
    QFile Source(DataFile("planet.jpg"));
    EXPECT_TRUE(Source.open(QIODevice::ReadOnly));
    const QByteArray Jpeg = Source.readAll();
    QByteArray Out = Jpeg.left(2);  // SOI
    Out.append(char(0xFF)).append(char(0xE1));
    const int Length = int(App1.size()) + 2;
    Out.append(char(Length >> 8)).append(char(Length & 0xFF));
    Out.append(App1);
    Out.append(Jpeg.mid(2));
    return Out;
}

QString WriteFile(const QString& Path, const QByteArray& Bytes) {
    QFile F(Path);
    EXPECT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(Bytes);
    return Path;
}

// Clicks the window's button; when the modal dialog is up, Act runs on it.
// A dialog that Act leaves open is closed, so the test cannot hang.
void WithDialog(TfMain& Window, const std::function<void(TfEphemeris&)>& Act) {
    bool Found = false;
    QTimer::singleShot(0, [&] {
        auto* Dialog = qobject_cast<TfEphemeris*>(QApplication::activeModalWidget());
        if (!Dialog) return;
        Found = true;
        Act(*Dialog);
        if (Dialog->isVisible()) Dialog->reject();
    });
    QTest::mouseClick(Window.btn_PlanetSize, Qt::LeftButton);
    EXPECT_TRUE(Found) << "the dialog did not open";
}

// A diameter label's number, without the seconds sign.
QString Number(const QLabel* Label) {
    QString T = Label->text();
    T.chop(1);
    return T;
}

// The series behind the planets allow 1.8e-4 of the size (see tests/astro).
constexpr double SeriesTolerance = 1.8e-4;

// Jupiter at its opposition, 2022-09-26 20:00 UTC: 49.8768 arcseconds
// across the equator (Swiss Ephemeris, DE431, in tests/astro's table).
TEST_F(EphemerisDialogTest, JupiterTakenOverIntoTheExtentAndTheFocalLengthFollows) {
    const QString Path =
        WriteFile(TempDir.filePath("jupiter.jpg"), PlanetWithExif("2022:09:26 22:00:00", "+02:00"));
    W().LoadPicture(Path);
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(W().Image1, QPoint(200, 120));
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, QPoint(200, 120));
    const QString FocalBefore = W().Edit3->text();
    ASSERT_FALSE(FocalBefore.isEmpty());

    QString Shown;
    WithDialog(W(), [&](TfEphemeris& D) {
        EXPECT_EQ(D.windowTitle(), QStringLiteral("Planetengröße"));
        EXPECT_EQ(D.SourceLabel->text(), QStringLiteral("Quelle: EXIF"));
        EXPECT_EQ(D.TimeEdit->dateTime().toUTC(),
                  QDateTime(QDate(2022, 9, 26), QTime(20, 0, 0), Qt::UTC));
        // Choose Jupiter by keyboard: from the first entry, five down.
        D.BodyBox->setCurrentIndex(0);
        D.BodyBox->setFocus();
        for (int I = 0; I < 5; ++I) QTest::keyClick(D.BodyBox, Qt::Key_Down);
        ASSERT_EQ(D.BodyBox->currentText(), QStringLiteral("Jupiter"));
        Shown = Number(D.EquatorialLabel);
        EXPECT_NEAR(Shown.toDouble(), 49.8768, 49.8768 * SeriesTolerance);
        EXPECT_TRUE(D.EquatorialLabel->text().endsWith(QStringLiteral("″")));
        EXPECT_TRUE(D.ChooseEquatorial->isChecked());
        QTest::mouseClick(D.ApplyButton, Qt::LeftButton);
    });

    // Three decimals, as shown.
    EXPECT_EQ(W().Edit1->text(), Shown);
    EXPECT_EQ(W().Edit1->text().section(QLatin1Char('.'), 1).size(), 3);
    const int32_t L = W().StrokeMeter.LineLength(200, 120);
    EXPECT_EQ(W().Edit3->text().toStdString(),
              TStrokeMeter::FocalText(L, 5.625, W().Edit1->text().toDouble()));
    EXPECT_NE(W().Edit3->text(), FocalBefore);
}

TEST_F(EphemerisDialogTest, SaturnWithRingTakesTheRingAndClosingChangesNothing) {
    const QString Path =
        WriteFile(TempDir.filePath("saturn.jpg"), PlanetWithExif("2018:06:27 00:00:00", "+00:00"));
    W().LoadPicture(Path);
    QString Ring;
    WithDialog(W(), [&](TfEphemeris& D) {
        D.BodyBox->setCurrentIndex(TfEphemeris::SaturnWithRing);
        EXPECT_TRUE(D.ChooseRing->isChecked());
        // 41.6813 arcseconds in the reference table for this moment.
        Ring = Number(D.RingLabel);
        EXPECT_NEAR(Ring.toDouble(), 41.6813, 41.6813 * SeriesTolerance);
        QTest::mouseClick(D.CloseButton, Qt::LeftButton);
    });
    EXPECT_EQ(W().Edit1->text(), QStringLiteral("22.10"));

    WithDialog(W(), [](TfEphemeris& D) {
        EXPECT_EQ(D.BodyBox->currentIndex(), TfEphemeris::SaturnWithRing);  // kept for the run
        QTest::keyClick(&D, Qt::Key_Return);                                // the default button
    });
    EXPECT_EQ(W().Edit1->text(), Ring);
}

TEST_F(EphemerisDialogTest, PictureWithoutCaptureTimeOffersTheFileDate) {
    const QString Path = TempDir.filePath("ohne-zeit.bmp");
    WriteFileBytes(Path.toStdString(), Bmp24(4, 4, NoisePixel));
    const QDateTime Modified(QDate(2020, 1, 1), QTime(12, 0, 0), Qt::UTC);
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite));
        ASSERT_TRUE(F.setFileTime(Modified, QFileDevice::FileModificationTime));
    }
    W().LoadPicture(Path);
    WithDialog(W(), [&](TfEphemeris& D) {
        EXPECT_TRUE(D.SourceLabel->text().startsWith(QStringLiteral("Quelle: Dateidatum")));
        EXPECT_EQ(D.TimeEdit->dateTime().toUTC(), Modified);
    });
}

TEST_F(EphemerisDialogTest, HalfAPlaceIsRefusedWithAMessage) {
    WithDialog(W(), [](TfEphemeris& D) {
        D.LongitudeEdit->setText(QStringLiteral("13.4"));
        EXPECT_FALSE(D.ApplyButton->isEnabled());
        EXPECT_TRUE(D.NoteLabel->text().contains(QStringLiteral("Länge und Breite")));
        D.LatitudeEdit->setText(QStringLiteral("95"));
        EXPECT_FALSE(D.ApplyButton->isEnabled());
        EXPECT_TRUE(D.NoteLabel->text().contains(QStringLiteral("Breite")));
        D.LatitudeEdit->setText(QStringLiteral("52,5"));
        EXPECT_TRUE(D.ApplyButton->isEnabled());
        EXPECT_TRUE(D.NoteLabel->text().contains(QStringLiteral("Beobachtungsort")));
    });
}

TEST_F(EphemerisDialogTest, ButtonSitsInTheSecondRowClearOfTextsAndIsNamed) {
    // Long results (a stroke dragged off a large photo) widen the first
    // row's texts to the left; the button stays clear of them.
    W().Label2->setText(QStringLiteral("Start: -12345 / -12345 px"));
    W().Label3->setText(QStringLiteral("Stopp: 123456 / 123456 px"));
    W().Label4->setText(QStringLiteral("Länge: 174594 px"));
    W().resize(W().minimumSize());
    QApplication::processEvents();
    const QRect Button = W().btn_PlanetSize->geometry();
    EXPECT_FALSE(Button.intersects(W().Label2->geometry()));
    EXPECT_LT(Button.right(), W().Edit3->geometry().left());
    const QLabel* Pixel = W().Label6;
    EXPECT_GT(Button.left(), Pixel->x() + Pixel->fontMetrics().horizontalAdvance(Pixel->text()));
    EXPECT_EQ(Button.top(), W().Edit2->geometry().top());
    EXPECT_FALSE(W().btn_PlanetSize->accessibleName().isEmpty());
    EXPECT_NE(W().btn_PlanetSize->focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace trosk::test
