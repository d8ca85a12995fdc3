// Self
#include "app/CaptureTools.h"

// Qt
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

// Standard
#include <atomic>
#include <cmath>
#include <thread>

// Local
#include "app/uMain.h"
#include "platform/widgets/ScrollBox.h"
#include "measure/Series.h"
#include "measure/Session.h"
#include "picture/PictureFormats.h"
#include "picture/PixelSize.h"
#include "picture/SerReader.h"
#include "platform/widgets/Application.h"

namespace trosk {

namespace {

// Fixed notation with Digits places and a decimal comma, as the German labels use: Decimal(41.237,
// 2) gives "41,24". The 'f' format writes no group separators, so the only point replaced is the
// decimal one.
QString Decimal(double V, int Digits) {
    return QString::number(V, 'f', Digits).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString UtcText(double Unix) {
    // Rounds instead of truncating, because a double rarely holds a fraction exactly: 1.9999996 s
    // becomes 2000 ms, where a plain cast would give 1999.
    const qint64 Ms = static_cast<qint64>(std::llround(Unix * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
           QStringLiteral(" UT");
}

}  // namespace

// Window is also the QObject parent, so it deletes this object. Its Edit2 must already exist,
// because the connection is made here.
TCaptureTools::TCaptureTools(TfMain& Window) : QObject(&Window), FWindow(Window) {
    // Typing in the field makes it the user's value again.
    connect(Window.Edit2, &QLineEdit::textChanged, this, [this] {
        // Text that FillPixelSize sets itself is not typing, and without the file mark there is
        // nothing to undo. Otherwise all signs of the mark go together: flag, italics, tooltip and
        // accessible description.
        if (FSettingPixelSize || !FPixelSizeFromFile) return;
        FPixelSizeFromFile = false;
        QFont Font = FWindow.Edit2->font();
        Font.setItalic(false);
        FWindow.Edit2->setFont(Font);
        FWindow.Edit2->setToolTip(QString());
        FWindow.Edit2->setAccessibleDescription(QString());
    });
}

// Defined here because the header only forward-declares TSerVideo and TSeriesResult, and the
// unique_ptr members need the complete types to delete them.
TCaptureTools::~TCaptureTools() = default;

// Runs for each loaded picture. Every kind but Ser closes the tools, so the slider of an earlier
// video does not stay beside a still picture.
void TCaptureTools::PictureLoaded(const QString& FileName) {
    FillPixelSize(FileName);
    if (PictureFormatOf(QFile::encodeName(FileName).toStdString()).Kind == TPictureKind::Ser)
        OpenVideo(FileName);
    else
        CloseVideo();
}

void TCaptureTools::FillPixelSize(const QString& FileName) {
    // The lookup also takes the width of the base layer, so the new picture must be in place
    // before this call.
    const std::optional<TFilePixelSize> Size =
        FilePixelSize(QFile::encodeName(FileName).toStdString(), FWindow.BaseLayer().Width());
    if (!Size) return;  // the field keeps what the user had
    // setText emits textChanged before it returns, and this flag keeps the constructor's handler
    // from taking the new text for typing. The value gets four significant digits: 3.7612 is
    // written "3.761", 2.9 stays "2.9".
    FSettingPixelSize = true;
    // The field's own way of writing numbers: a point, as its default has.
    FWindow.Edit2->setText(QString::number(Size->Um, 'g', 4));
    FSettingPixelSize = false;
    FPixelSizeFromFile = true;
    QFont Font = FWindow.Edit2->font();
    Font.setItalic(true);
    FWindow.Edit2->setFont(Font);
    const QString Note = QStringLiteral("Pixelgröße aus der Datei: %1. Überschreiben erlaubt.")
                             .arg(QString::fromStdString(Size->Basis));
    FWindow.Edit2->setToolTip(Note);
    FWindow.Edit2->setAccessibleDescription(Note);
}

// Called once, for the first video; later videos reuse the window, which is hidden between them.
// The widgets belong to FVideoWindow and that to the main window, so the raw pointers are never
// deleted here.
void TCaptureTools::CreateVideoWindow() {
    FVideoWindow = new QDialog(&FWindow, Qt::Tool);
    FVideoWindow->setWindowTitle(QStringLiteral("SER-Video"));
    auto* Layout = new QVBoxLayout(FVideoWindow);
    FSlider = new QSlider(Qt::Horizontal, FVideoWindow);
    FSlider->setAccessibleName(QStringLiteral("Bild im Video"));
    FSlider->setPageStep(10);
    FSlider->setMinimumWidth(320);
    FFrameLabel = new QLabel(FVideoWindow);
    auto* Row = new QHBoxLayout;
    FSeriesButton = new QPushButton(QStringLiteral("Serie messen"), FVideoWindow);
    FSeriesButton->setToolTip(QStringLiteral(
        "Die Scheibe, die die letzte Linie quert, in bis zu 300 Bildern des Videos anpassen: "
        "Mittelwert mit Standardfehler und die Streuung je Achse"));
    FSeriesLabel = new QLabel(FVideoWindow);
    // Lines of their own, not wrapped: the window grows to show them whole
    // (a wrapped label in a top-level window is cut off at the bottom).
    FSeriesLabel->setWordWrap(false);
    FSeriesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSeriesAddButton = new QPushButton(QStringLiteral("Zur Messliste hinzufügen"), FVideoWindow);
    FSeriesAddButton->setToolTip(QStringLiteral(
        "Das Ergebnis der Serie mit Pixelgröße und Planetengröße von jetzt in die Liste der Messungen aufnehmen"));
    FSeriesAddButton->setEnabled(false);
    Row->addWidget(FSeriesButton);
    Row->addWidget(FSeriesAddButton);
    Row->addStretch();
    Layout->addWidget(FSlider);
    Layout->addWidget(FFrameLabel);
    Layout->addLayout(Row);
    Layout->addWidget(FSeriesLabel);
    // A frame is read when the slider stops moving or a key steps it.
    FSlider->setTracking(false);
    connect(FSlider, &QSlider::valueChanged, this,
            [this](int Value) { TApplication::RunGuarded([&] { ShowFrame(Value); }); });
    // During a drag valueChanged stays silent, so this handler alone keeps the number current,
    // without reading a frame or its time. The slider counts from 0 and the label from 1: value 0
    // of 500 frames reads "Bild 1 von 500".
    connect(FSlider, &QSlider::sliderMoved, this, [this](int Value) {
        FFrameLabel->setText(QStringLiteral("Bild %1 von %2").arg(Value + 1).arg(FVideo ? FVideo->Frames() : 0));
    });
    connect(FSeriesButton, &QPushButton::clicked, this,
            [this] { TApplication::RunGuarded([&] { MeasureSeries(); }); });
    connect(FSeriesAddButton, &QPushButton::clicked, this,
            [this] { TApplication::RunGuarded([&] { AddSeriesToList(); }); });
}

void TCaptureTools::OpenVideo(const QString& FileName) {
    // Built before the other fields change: if the constructor throws, FVideo, FVideoName and
    // FFrame still belong together.
    FVideo = std::make_unique<TSerVideo>(QFile::encodeName(FileName).toStdString());
    FVideoName = FileName;
    // The loaded picture is taken to be frame 0 already, so ShowFrame is not called for it.
    FFrame = 0;
    if (!FVideoWindow) CreateVideoWindow();
    FVideoWindow->setWindowTitle(QStringLiteral("SER-Video – %1").arg(QFileInfo(FileName).fileName()));
    // Holds back valueChanged until the function ends. With the slider at 400 and a new video of
    // 100 frames, setRange would move it to 99 and ShowFrame would replace the first frame.
    const QSignalBlocker Quiet(FSlider);
    FSlider->setRange(0, FVideo->Frames() - 1);
    FSlider->setValue(0);
    FSeriesLabel->clear();
    // A result of the previous video must go: AddSeriesToList would enter it under the new
    // FVideoName.
    FLastSeries.reset();
    FSeriesAddButton->setEnabled(false);
    UpdateFrameLabel();
    // A window still open from the previous video keeps the place the user gave it; only a hidden
    // one is placed anew.
    if (!FVideoWindow->isVisible()) PlaceVideoWindow();
    FVideoWindow->show();
}

void TCaptureTools::PlaceVideoWindow() {
    // Beside the main window where the screen has room, else in the picture's
    // top-left corner (the zoom bar holds the other): a dialog's usual place,
    // the middle of its parent, is where the planet is.
    FVideoWindow->adjustSize();
    // Before the first show the frame size may not yet match what the contents need, so the larger
    // of both is taken in each direction.
    const QSize Size = FVideoWindow->frameSize().expandedTo(FVideoWindow->sizeHint());
    const QRect Main = FWindow.frameGeometry();
    const QScreen* Screen = FWindow.screen();
    const QRect Room = Screen ? Screen->availableGeometry() : QRect();
    QPoint At;
    // QRect::right() is the last column inside, hence the + 1. With Main.right() 1199, a width of
    // 360 and Room.right() 1919, 1560 <= 1920 fits on the right. The left side is tried next.
    if (Room.isValid() && Main.right() + 1 + Size.width() <= Room.right() + 1)
        At = QPoint(Main.right() + 1, Main.top());
    else if (Room.isValid() && Main.left() - Size.width() >= Room.left())
        At = QPoint(Main.left() - Size.width(), Main.top());
    else
        At = FWindow.ScrollBox1->mapToGlobal(QPoint(12, 12));
    FVideoWindow->move(At);
}

// Also runs when no video was ever open, so the widgets are touched only if the window exists.
// FFrame returns to 0, the value Frame() reports for a still picture.
void TCaptureTools::CloseVideo() {
    FVideo.reset();
    FVideoName.clear();
    FFrame = 0;
    FLastSeries.reset();
    if (FVideoWindow) {
        FSeriesAddButton->setEnabled(false);
        FVideoWindow->hide();
    }
}

void TCaptureTools::UpdateFrameLabel() {
    if (!FVideo) return;
    QString Text = QStringLiteral("Bild %1 von %2").arg(FFrame + 1).arg(FVideo->Frames());
    std::optional<double> Time = FVideo->FrameTimeUtc(FFrame);
    QString Source = QStringLiteral("Zeitstempel");
    // The header states when the recording began, which fits the first frame only; a later frame
    // without its own stamp is shown as unknown. The label names the source, so the two kinds of
    // time can be told apart.
    if (!Time && FFrame == 0) {
        Time = SerStartTimeUtc(FVideo->Header());
        Source = QStringLiteral("SER-Kopf");
    }
    Text += Time ? QStringLiteral(" · %1 (%2)").arg(UtcText(*Time), Source)
                 : QStringLiteral(" · Zeit unbekannt");
    FFrameLabel->setText(Text);
}

void TCaptureTools::ShowFrame(int32_t Index) {
    // An index outside the video is ignored, and so is the frame already on show, which saves a
    // read.
    if (!FVideo || Index < 0 || Index >= FVideo->Frames() || Index == FFrame) return;
    // The frame is read into a local first: if ReadFrame throws, the window's picture and FFrame
    // stay as they were.
    TBitmap24 Frame;
    FVideo->ReadFrame(Frame, Index);
    // The view stays where it was: stepping through frames compares them.
    const TScrollState H = FWindow.GetScroll(TScrollAxis::Horizontal);
    const TScrollState V = FWindow.GetScroll(TScrollAxis::Vertical);
    FWindow.UsePicture(Frame);
    FWindow.SetScroll(TScrollAxis::Horizontal, H.Position);
    FWindow.SetScroll(TScrollAxis::Vertical, V.Position);
    // Must be set before UpdateFrameLabel, which takes the number and the time from it.
    FFrame = Index;
    // A frame is still the video's picture: the list names the video and
    // the frame's own time.
    FWindow.Session.SetPicture(&FWindow.BaseLayer(), QFileInfo(FVideoName).fileName().toStdString(),
                               FrameTimeText(Index));
    UpdateFrameLabel();
}

// Fits on a worker thread while a local event loop keeps the window alive, so the call returns
// only when the worker has ended. The caller gets nullopt without a video, with too short a line
// or after an exception. A series that ended early is returned but not kept for the list.
std::optional<TSeriesResult> TCaptureTools::MeasureSeries() {
    if (!FVideo) return std::nullopt;
    // A new series replaces what the last one measured.
    FLastSeries.reset();
    FSeriesAddButton->setEnabled(false);
    const TStrokeMeter& Meter = FWindow.StrokeMeter;
    const TPointD A{double(Meter.StartX()), double(Meter.StartY())};
    const TPointD B{double(Meter.CurrentX()), double(Meter.CurrentY())};
    // A click or a tiny stroke gives no usable line: (10, 10) to (12, 13) is about 3.6 long and
    // refused, (10, 10) to (13, 13) about 4.2 and accepted.
    if (std::hypot(B.X - A.X, B.Y - A.Y) < 4) {
        FSeriesLabel->setText(QStringLiteral(
            "Für eine Serie zuerst eine Linie quer über die Scheibe ziehen, Enden nahe am Rand."));
        return std::nullopt;
    }
    // The worker reads the frames through its own handle.
    const std::string Name = QFile::encodeName(FVideoName).toStdString();
    // Name and frame count are taken before the thread starts, so the worker touches no member of
    // this object while the event loop runs.
    const int32_t Frames = FVideo->Frames();
    // These three are used by both threads at once and so are atomic. Result and Failure can be
    // plain, because this thread reads them only after join().
    std::atomic<double> Done{0};
    std::atomic<bool> Cancel{false}, Finished{false};
    TSeriesResult Result;
    std::string Failure;
    std::thread Worker([&] {
        // An exception that leaves a thread's function ends the whole program, so its text is
        // carried over in Failure and shown by the calling thread.
        try {
            TSerVideo Video(Name);
            Result = FitSeries(
                Frames, [&Video](int32_t I, TBitmap24& Picture) { Video.ReadFrame(Picture, I); }, A, B,
                TSeriesOptions{},
                [&](double F) {
                    // F is a fraction, which the timer below scales to the dialog's range of 0 to
                    // 1000: 0.25 shows as 250. Returning false tells FitSeries that the user
                    // cancelled.
                    Done = F;
                    return !Cancel.load();
                });
        } catch (const std::exception& E) {
            Failure = E.what();
        }
        // Stands after the try block so that it is set on failure too; otherwise the wait loop
        // would not end.
        Finished = true;
    });
    QProgressDialog Progress(QStringLiteral("Scheibe in den Bildern des Videos anpassen …"),
                             QStringLiteral("Abbrechen"), 0, 1000, &FWindow);
    // Keeps input from the main window while the nested event loop runs.
    Progress.setWindowModality(Qt::WindowModal);
    Progress.setMinimumDuration(300);
    QTimer Poll;
    QEventLoop Wait;
    // The worker touches no widget, as these belong to this thread; the timer fetches its progress
    // instead. Cancelling only sets the flag: the loop goes on until the worker has finished,
    // because the thread uses locals of this function.
    connect(&Poll, &QTimer::timeout, &Wait, [&] {
        Progress.setValue(static_cast<int>(Done.load() * 1000));
        if (Progress.wasCanceled()) Cancel = true;
        if (Finished) Wait.quit();
    });
    Poll.start(50);
    Wait.exec();
    Worker.join();
    Progress.reset();
    if (!Failure.empty()) {
        FSeriesLabel->setText(QString::fromStdString(Failure));
        return std::nullopt;
    }
    // The message says why the series ended. FLastSeries stays empty and the add button disabled,
    // so a partial result cannot reach the list.
    if (Result.End != TSeriesEnd::Done) {
        FSeriesLabel->setText(QString::fromStdString(Result.Message));
        return Result;
    }
    const TSeriesSummary Summary = SummariseSeries(Result);
    // AddSeriesToList counts on this layout of three lines when it appends a reason as the fourth.
    FSeriesLabel->setText(
        QStringLiteral("Große Achse %1 ± %2 px (Streuung %3 px)\nKleine Achse %4 ± %5 px (Streuung %6 px)\n%7")
            .arg(Decimal(Result.Major.Mean, 2), Decimal(Result.Major.StandardError, 2),
                 Decimal(Result.Major.Scatter, 2), Decimal(Result.Minor.Mean, 2),
                 Decimal(Result.Minor.StandardError, 2), Decimal(Result.Minor.Scatter, 2),
                 QString::fromStdString(Summary.Basis)));
    // The stored copy and the enabled button go together: wherever FLastSeries is reset, the
    // button is disabled too.
    FLastSeries = std::make_unique<TSeriesResult>(Result);
    FSeriesAddButton->setEnabled(true);
    return Result;
}

// Follows the same rule as UpdateFrameLabel, with the header's time for frame 0 only, but returns
// the form used in the list of measurements.
std::string TCaptureTools::FrameTimeText(int32_t Index) {
    if (!FVideo) return std::string();
    std::optional<double> Time = FVideo->FrameTimeUtc(Index);
    if (!Time && Index == 0) Time = SerStartTimeUtc(FVideo->Header());
    return Time ? FormatUtc(*Time) : std::string();
}

bool TCaptureTools::AddSeriesToList() {
    if (!FLastSeries) return false;
    std::optional<TMeasurement> M = FWindow.Session.SeriesMeasurement(*FLastSeries);
    // FLastSeries is kept here, so the user can correct the sizes and click again. section(0, 2)
    // keeps the first three lines, so a second failure replaces the fourth line instead of adding
    // a fifth.
    if (!M) {
        // The result's three lines stay; the reason replaces an earlier one.
        FSeriesLabel->setText(FSeriesLabel->text().section(QLatin1Char('\n'), 0, 2) +
                              QStringLiteral("\nKeine Brennweite: Pixelgröße und Ausdehnung (oder "
                                             "Planetengröße) müssen größer als 0 sein."));
        return false;
    }
    // The series stands for the video, at the time of its middle frame.
    M->File = QFileInfo(FVideoName).fileName().toStdString();
    const std::vector<int32_t>& Used = FLastSeries->UsedFrames;
    // Integer division picks the middle entry: index 2 of five frames, and also of four. The time
    // stays empty when no frame was used or that frame has none.
    M->TimeUtc = Used.empty() ? std::string() : FrameTimeText(Used[Used.size() / 2]);
    FWindow.Session.AddMeasurement(*M);
    // Once is enough: a second click would count the same frames twice.
    FLastSeries.reset();
    FSeriesAddButton->setEnabled(false);
    return true;
}

}  // namespace trosk
