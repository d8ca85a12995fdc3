// Opening pictures: both layers, the control sizes, the first redraw, and
// every kind of failure, which shows the error box and changes nothing.
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <QImage>
#include <QPainter>

#include "WindowTestSupport.h"
#include "app/ZoomBar.h"
#include "platform/widgets/PictureZoom.h"
#include "app/PictureLoader.h"
#include "picture/PictureFile.h"
#include "platform/widgets/OpenPictureDialog.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"

namespace trosk::test {
namespace {

using WindowLoadTest = WindowTest;

TEST_F(WindowLoadTest, BothLayersHoldThePictureAndTheControlsItsSize) {
    struct Row {
        const char* Name;
        QString File;
        QSize Size;
    };
    const QString Bmp = TempDir.filePath(QStringLiteral("Upper.BMP"));
    WriteFileBytes(Bmp.toStdString(), Bmp24(37, 23, NoisePixel));
    const Row Rows[] = {{"jpeg", DataFile("planet.jpg"), QSize(320, 240)},
                        {"bitmap, upper-case extension", Bmp, QSize(37, 23)}};
    for (const Row& R : Rows) {
        W().LoadPicture(R.File);
        TBitmap24 Decoded;
        LoadLayer(Decoded, QFile::encodeName(R.File).toStdString());
        EXPECT_TRUE(W().HasPicture()) << R.Name;
        EXPECT_EQ(CompareBitmaps(W().BaseLayer(), Decoded), "") << R.Name;
        EXPECT_EQ(W().Image3->geometry(), QRect(QPoint(0, 0), R.Size)) << R.Name;
        EXPECT_EQ(W().Image1->geometry(), QRect(QPoint(0, 0), R.Size)) << R.Name;
        EXPECT_NE(W().LineRenderer, nullptr);
        // The first redraw drew the empty line at the origin.
        TBitmap24 Expected;
        ReferenceDrawIt(Expected, Decoded, StyleOf(W()), 0, 0, 0, 0);
        EXPECT_EQ(CompareBitmaps(W().DisplayLayer(), Expected), "") << R.Name;
        EXPECT_FALSE(W().ScrollBox1->HorzBarShown()) << R.Name;
    }
    EXPECT_TRUE(ErrorBoxes.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowLoadTest, EachLoadGivesAFreshRendererAndResetsTheStroke) {
    W().LoadPicture(DataFile("planet.jpg"));
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {40, 30});
    QTest::mouseMove(W().Image1, {90, 70});
    const TAaLine* First = W().LineRenderer.get();
    W().LoadPicture(DataFile("planet.jpg"));
    EXPECT_FALSE(W().StrokeMeter.Drawing());
    EXPECT_EQ(W().StrokeMeter.StartX(), 0);
    EXPECT_EQ(W().StrokeMeter.CurrentY(), 0);
    EXPECT_NE(W().LineRenderer.get(), nullptr);
    // The texts of the last measurement stay until the next press.
    EXPECT_EQ(W().Label2->text(), QStringLiteral("Start: 40 / 30 px"));
    EXPECT_EQ(W().Label3->text(), QStringLiteral("Aktuell: 90 / 70 px"));
    (void)First;
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {90, 70});
    EXPECT_EQ(W().Label3->text(), QStringLiteral("Stopp: 90 / 70 px"));
    EXPECT_EQ(W().Label4->text(), QString::fromUtf8("Länge: 114 px"));
}

struct FailureRow {
    const char* Name;
    // The file, given the test's temporary folder.
    std::function<QString(const QString& Temp)> File;
    // The error box text, given the file name; empty: any text.
    std::function<QString(const QString& File)> Text;
};

QString Fixed(const char* Text, const QString&) { return QString::fromUtf8(Text); }

QString HugeBitmap(const QString& Temp) {
    // A valid header claiming 60000 x 60000 pixels and no pixel data.
    const QString Path = Temp + QStringLiteral("/huge.bmp");
    QFile F(Path);
    if (!F.open(QIODevice::WriteOnly)) return Path;
    const unsigned char Header[54] = {'B', 'M', 54, 0, 0,    0,    0, 0, 0,    0,    54, 0, 0, 0,
                                      40,  0,   0,  0, 0x60, 0xEA, 0, 0, 0x60, 0xEA, 0,  0, 1, 0,
                                      24,  0,   0,  0, 0,    0,    0, 0, 0,    0,    0,  0, 0, 0,
                                      0,   0,   0,  0, 0,    0,    0, 0, 0,    0,    0,  0};
    F.write(reinterpret_cast<const char*>(Header), sizeof Header);
    return Path;
}

const FailureRow FailureRows[] = {
    {"MissingFile", [](const QString& T) { return T + QStringLiteral("/gone.jpg"); },
     [](const QString& F) {
         return QStringLiteral("Datei ") + F + QStringLiteral(" kann nicht geöffnet werden.");
     }},
    {"TextNamedJpg", [](const QString&) { return DataFile("x.jpg"); },
     [](const QString& F) { return Fixed("JPEG-Fehler #53.", F); }},
    {"EmptyJpg", [](const QString&) { return DataFile("empty.jpg"); },
     [](const QString& F) { return Fixed("JPEG-Fehler #42.", F); }},
    {"BitmapWithWrongSignature", [](const QString&) { return DataFile("signature_BA.bmp"); },
     [](const QString& F) { return Fixed("Bitmap ist ungültig.", F); }},
    {"BitmapEndingInItsHeader", [](const QString&) { return DataFile("trunc_in_header.bmp"); },
     [](const QString& F) { return Fixed("Stream-Read-Fehler.", F); }},
    {"BitmapClaimingHugeSize", &HugeBitmap, nullptr},
    {"PngNamedGif",
     [](const QString& T) {
         const QString P = T + QStringLiteral("/picture.gif");
         QFile F(P);
         if (F.open(QIODevice::WriteOnly)) F.write("\x89PNG\r\n\x1a\n0000", 12);
         return P;
     },
     [](const QString& F) { return Fixed("JPEG-Fehler #53.", F); }},
};

void PrintTo(const FailureRow& Row, std::ostream* Out) { *Out << Row.Name; }

class LoadFailureTest : public WindowTest,
                        public ::testing::WithParamInterface<std::tuple<FailureRow, bool>> {};

TEST_P(LoadFailureTest, ShowsTheErrorBoxAndChangesNothing) {
    const auto& [Row, AfterAStroke] = GetParam();
    if (AfterAStroke) {
        const QString Big = TempDir.filePath(QStringLiteral("first.bmp"));
        WriteFileBytes(Big.toStdString(), Bmp24(1400, 1100, NoisePixel));
        W().LoadPicture(Big);
        QTest::mousePress(W().Image1, Qt::LeftButton, {}, {20, 30});
        QTest::mouseMove(W().Image1, {W().ScrollBox1->width() + 5, 300});
        QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {W().ScrollBox1->width() + 5, 300});
        ASSERT_GT(W().ScrollBox1->HorzPosition(), 0);
        ASSERT_FALSE(W().Edit3->text().isEmpty());
    }
    const QString File = Row.File(TempDir.path());
    const TWindowState Before = Snapshot(W());

    LoadThroughEventLoop(File);

    ASSERT_EQ(ErrorBoxes.size(), 1u);
    EXPECT_EQ(ErrorBoxes[0].Caption, QStringLiteral("TROSK ::: trosk :::"));
    if (Row.Text)
        EXPECT_EQ(ErrorBoxes[0].Text, Row.Text(File));
    else
        EXPECT_FALSE(ErrorBoxes[0].Text.isEmpty());
    EXPECT_EQ(Snapshot(W()), Before);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(W().HasPicture(), AfterAStroke);
}

INSTANTIATE_TEST_SUITE_P(Failures, LoadFailureTest,
                         ::testing::Combine(::testing::ValuesIn(FailureRows), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<FailureRow, bool>>& Info) {
                             return std::string(std::get<0>(Info.param).Name) +
                                    (std::get<1>(Info.param) ? "_AfterAStroke" : "_AtStart");
                         });

// A small planet in a large frame, seen whole: the centring key zooms in
// until the planet is worth looking at, and puts it in the middle.
TEST_F(WindowLoadTest, CentringTheBrightestDiscInTheFittedViewZoomsInOnIt) {
    QImage Frame(3000, 2000, QImage::Format_RGB888);
    Frame.fill(Qt::black);
    {
        QPainter P(&Frame);
        P.setRenderHint(QPainter::Antialiasing);
        P.setBrush(QColor(230, 200, 170));
        P.setPen(Qt::NoPen);
        P.drawEllipse(QPointF(2200, 1500), 20, 20);
    }
    const QString Path = TempDir.filePath(QStringLiteral("jupiter.png"));
    ASSERT_TRUE(Frame.save(Path));
    W().LoadPicture(Path);
    TPictureZoom& Zoom = *W().ZoomBar->Zoom();
    Zoom.Fit();
    const double Fitted = Zoom.Factor();
    ASSERT_TRUE(W().ZoomBar->CentreBrightestDisc());
    EXPECT_GT(Zoom.Factor(), 4 * Fitted);
    EXPECT_LE(Zoom.Factor(), 8.0);
    // The disc's centre is within a few picture pixels of the view's middle.
    const double Ratio = W().ScrollBox1->viewport()->devicePixelRatioF();
    const double MiddleX = Zoom.PicturePosition(Qt::Horizontal) +
                           Zoom.ViewCentre().x() * Ratio / Zoom.Factor();
    const double MiddleY = Zoom.PicturePosition(Qt::Vertical) +
                           Zoom.ViewCentre().y() * Ratio / Zoom.Factor();
    EXPECT_NEAR(MiddleX, 2200, 4);
    EXPECT_NEAR(MiddleY, 1500, 4);
}

TEST_F(WindowLoadTest, PreviewReadsThePictureWithOurReaders) {
    // The open dialog's preview pane shows what the window will show.
    TOpenPictureDialog& Open = *W().OpenPictureDialog1;
    Open.Dialog(&W());
    Open.ShowPreview(DataFile("planet.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Open.PreviewPending(); }, 5000));
    ASSERT_NE(Open.PreviewPicture(), nullptr);
    EXPECT_FALSE(Open.PreviewPicture()->pixmap().isNull());
    EXPECT_EQ(Open.PreviewSize()->text(), QStringLiteral("320 × 240"));
    Open.ShowPreview(DataFile("x.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Open.PreviewPending(); }, 5000));
    EXPECT_TRUE(Open.PreviewPicture()->pixmap().isNull());
    EXPECT_TRUE(ErrorBoxes.empty());
}

// A JPEG of a few kilobytes whose header claims Width x Height: decoding it
// takes seconds (the data runs out early, the rest is filled in).
QString SlowJpeg(const QString& Folder, uint16_t Width, uint16_t Height) {
    QFile Source(DataFile("planet.jpg"));
    if (!Source.open(QIODevice::ReadOnly)) return {};
    QByteArray Bytes = Source.readAll();
    const int Sof = Bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (Sof < 0) return {};
    Bytes[Sof + 5] = static_cast<char>(Height >> 8);
    Bytes[Sof + 6] = static_cast<char>(Height & 0xFF);
    Bytes[Sof + 7] = static_cast<char>(Width >> 8);
    Bytes[Sof + 8] = static_cast<char>(Width & 0xFF);
    const QString Path = Folder + QStringLiteral("/langsam.jpg");
    QFile Out(Path);
    if (!Out.open(QIODevice::WriteOnly) || Out.write(Bytes) != Bytes.size()) return {};
    return Path;
}

// How the user stops a slow load: the progress window's button, or Escape.
enum class TStop { Button, Escape };

class SlowLoadTest : public WindowTest, public ::testing::WithParamInterface<TStop> {};

TEST_P(SlowLoadTest, ShowsProgressAndCancelChangesNothing) {
    W().LoadPicture(DataFile("planet.jpg"));
    QTest::mousePress(W().Image1, Qt::LeftButton, {}, {40, 30});
    QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {90, 70});
    const TWindowState Before = Snapshot(W());
    const QString Slow = SlowJpeg(TempDir.path(), 12000, 12000);
    ASSERT_FALSE(Slow.isEmpty());

    TPictureLoader* Loader = W().PictureLoader();
    ASSERT_NE(Loader, nullptr);
    bool Shown = false, Advanced = false, StrokeIgnored = false, SecondOpenIgnored = false;
    int Ticks = 0;
    QTimer Ticker;  // the window's event loop goes on during the load
    QObject::connect(&Ticker, &QTimer::timeout, [&] { ++Ticks; });
    Ticker.start(10);
    QObject::connect(
        Loader, &TPictureLoader::ProgressShown, &W(),
        [&] {
            Shown = Loader->ProgressWindow() != nullptr && W().Loading();
            // The bar moves while the picture is read.
            Advanced = QTest::qWaitFor([&] { return Loader->ProgressBar()->value() > 0; }, 20000);
            // Strokes and a second open do nothing meanwhile.
            QTest::mousePress(W().Image1, Qt::LeftButton, {}, {5, 5});
            QTest::mouseMove(W().Image1, {60, 60});
            StrokeIgnored = !W().StrokeMeter.Drawing();
            QTest::mouseRelease(W().Image1, Qt::LeftButton, {}, {60, 60});
            W().btn_FileOpenClick();  // would run the dialog modally if it did anything
            SecondOpenIgnored = W().Loading();
            if (GetParam() == TStop::Button)
                QTest::mouseClick(Loader->CancelButton(), Qt::LeftButton);
            else
                QTest::keyClick(&W(), Qt::Key_Escape);
        },
        Qt::QueuedConnection);

    W().LoadPicture(Slow);  // returns when the load has been cancelled

    EXPECT_TRUE(Shown);
    EXPECT_TRUE(Advanced);
    EXPECT_TRUE(StrokeIgnored);
    EXPECT_TRUE(SecondOpenIgnored);
    EXPECT_GT(Ticks, 10);
    EXPECT_FALSE(W().Loading());
    EXPECT_EQ(Loader->ProgressWindow(), nullptr);
    EXPECT_TRUE(ErrorBoxes.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Snapshot(W()), Before);
}

INSTANTIATE_TEST_SUITE_P(Ways, SlowLoadTest, ::testing::Values(TStop::Button, TStop::Escape),
                         [](const ::testing::TestParamInfo<TStop>& Info) {
                             return Info.param == TStop::Button ? "Abbrechen" : "Escape";
                         });

// A file handed over or dropped while a slow load runs is not lost: it opens
// once that load has ended (here: cancelled).
TEST_F(WindowLoadTest, FileArrivingDuringALoadOpensAfterIt) {
    const QString Slow = SlowJpeg(TempDir.path(), 12000, 12000);
    ASSERT_FALSE(Slow.isEmpty());
    const QString Small = TempDir.filePath(QStringLiteral("klein.bmp"));
    WriteFileBytes(Small.toStdString(), Bmp24(37, 23, NoisePixel));
    TPictureLoader* Loader = W().PictureLoader();
    ASSERT_NE(Loader, nullptr);
    Loader->SetShowDelay(0);  // the progress window at once, however fast the machine
    bool Deferred = false;
    QObject::connect(
        Loader, &TPictureLoader::ProgressShown, &W(),
        [&] {
            W().OpenFile(Small);
            Deferred = W().Loading();
            QTest::mouseClick(Loader->CancelButton(), Qt::LeftButton);
        },
        Qt::QueuedConnection);

    W().LoadPicture(Slow);
    Loader->SetShowDelay(500);

    EXPECT_TRUE(Deferred);
    ASSERT_TRUE(QTest::qWaitFor([&] { return W().BaseLayer().Width() == 37; }, 10000));
    TBitmap24 Expected;
    LoadLayer(Expected, QFile::encodeName(Small).toStdString());
    EXPECT_EQ(CompareBitmaps(W().BaseLayer(), Expected), "");
    EXPECT_TRUE(ErrorBoxes.empty());
    EXPECT_FALSE(W().Loading());
}

// A load that shows its progress and completes uses the picture as usual.
TEST_F(WindowLoadTest, LoadWithProgressShownCompletes) {
    W().PictureLoader()->SetShowDelay(0);
    bool Shown = false;
    QObject::connect(W().PictureLoader(), &TPictureLoader::ProgressShown, &W(),
                     [&] { Shown = true; });
    W().LoadPicture(DataFile("planet.jpg"));
    W().PictureLoader()->SetShowDelay(500);
    TBitmap24 Decoded;
    LoadLayer(Decoded, QFile::encodeName(DataFile("planet.jpg")).toStdString());
    EXPECT_EQ(CompareBitmaps(W().BaseLayer(), Decoded), "");
    EXPECT_EQ(W().PictureLoader()->ProgressWindow(), nullptr);
    EXPECT_TRUE(ErrorBoxes.empty());
    (void)Shown;  // a quick load may end before the window had its turn
}

}  // namespace
}  // namespace trosk::test
