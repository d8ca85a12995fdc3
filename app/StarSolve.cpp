#include "app/StarSolve.h"

// Qt
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Standard
#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>

#include "app/uMain.h"
#include "measure/StrokeMeter.h"
#include "picture/PictureFile.h"

namespace trosk {

namespace {

constexpr int ClockRefreshMs = 500;

// A typed number, with comma or point; NaN when the field holds none.
double TypedNumber(const QString& Text) {
    QString T = Text.trimmed();
    T.replace(QLatin1Char(','), QLatin1Char('.'));
    bool Ok = false;
    const double V = T.toDouble(&Ok);
    return Ok && std::isfinite(V) ? V : std::nan("");
}

std::string TimeText(const QString& FileName) {
    try {
        const std::optional<double> Seconds =
            CaptureTimeUtc(QFile::encodeName(FileName).toStdString());
        if (!Seconds) return std::string();
        const std::time_t T = static_cast<std::time_t>(std::floor(*Seconds));
        std::tm Utc{};
        if (gmtime_r(&T, &Utc) == nullptr) return std::string();
        char Buffer[32];
        std::strftime(Buffer, sizeof Buffer, "%Y-%m-%d %H:%M:%S", &Utc);
        return Buffer;
    } catch (const std::exception&) {
        return std::string();  // a file that says nothing usable: no time
    }
}

}  // namespace

struct TStarSolve::TJob {
    std::atomic<bool> Stop{false};
};

TStarSolve::TStarSolve(QWidget* Window, QWidget* Column, std::function<TStarSolveInput()> Input)
    : QObject(Window), FWindow(Window), FInput(std::move(Input)) {
    if (auto* Main = qobject_cast<TfMain*>(Window)) FSession = &Main->Session;
    Button = new QToolButton(Column);
    Button->setText(QStringLiteral("★"));
    Button->setToolTip(QStringLiteral("Sterne lösen: Maßstab und Brennweite aus einem Sternfeld"));
    Button->setAccessibleName(QStringLiteral("Sterne lösen"));
    connect(Button, &QToolButton::clicked, this, &TStarSolve::Start);
}

TStarSolve::~TStarSolve() { delete FProgress.data(); }

QDialog* TStarSolve::ProgressWindow() const {
    QDialog* W = FProgress.data();
    return W != nullptr && W->isVisible() ? W : nullptr;
}

void TStarSolve::Cancel() {
    if (FJob != nullptr) FJob->Stop.store(true);
}

bool TStarSolve::eventFilter(QObject* Watched, QEvent* Event) {
    // Escape anywhere in the program cancels the solve.
    if (FJob != nullptr && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}

TPlateSolution TStarSolve::Solve(const TBitmap24& Picture, double ScaleHint) {
    // The worker gets its own copy: the window may load another picture
    // (a second start of the program hands over a file) meanwhile.
    TBitmap24 Copy;
    Copy.Assign(Picture);

    TJob Job;
    TPlateSolution Result;
    std::atomic<bool> Done{false};
    QEventLoop Loop;
    FBusy = true;
    FJob = &Job;
    qApp->installEventFilter(this);

    if (!FProgress) {
        auto* W = new QDialog(FWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        W->setWindowTitle(QStringLiteral("Sterne lösen"));
        W->setModal(false);
        auto* Layout = new QVBoxLayout(W);
        FProgressLabel = new QLabel(W);
        FProgressLabel->setTextFormat(Qt::PlainText);
        FProgressLabel->setMinimumWidth(320);
        auto* Bar = new QProgressBar(W);
        Bar->setRange(0, 0);  // the solver tells nothing of how far it is
        Bar->setAccessibleName(QStringLiteral("Fortschritt"));
        auto* CancelButton = new QPushButton(QStringLiteral("Abbrechen"), W);
        CancelButton->setAccessibleName(QStringLiteral("Lösen abbrechen"));
        Layout->addWidget(FProgressLabel);
        Layout->addWidget(Bar);
        Layout->addWidget(CancelButton, 0, Qt::AlignRight);
        connect(CancelButton, &QPushButton::clicked, this, &TStarSolve::Cancel);
        connect(W, &QDialog::rejected, this, &TStarSolve::Cancel);
        FProgress = W;
    }
    const QString Kind = ScaleHint > 0 ? QStringLiteral("beim angegebenen Maßstab")
                                       : QStringLiteral("über alle Maßstäbe");
    QElapsedTimer Clock;
    Clock.start();
    const auto ShowTime = [&] {
        FProgressLabel->setText(QStringLiteral("Sterne werden gelöst, %1 … %2 s")
                                    .arg(Kind)
                                    .arg(Clock.elapsed() / 1000));
    };
    ShowTime();
    FProgress->show();
    FProgress->raise();
    emit ProgressShown();
    QTimer Tick;
    connect(&Tick, &QTimer::timeout, this, ShowTime);
    Tick.start(ClockRefreshMs);

    std::thread Worker([&] {
        Result = SolveField(Copy, ScaleHint, &Job.Stop);  // never throws
        Done.store(true);
        QMetaObject::invokeMethod(&Loop, "quit", Qt::QueuedConnection);
    });
    if (!Done.load()) Loop.exec();
    if (!Done.load()) Job.Stop.store(true);  // the application quits
    Worker.join();

    Tick.stop();
    if (FProgress) FProgress->hide();
    qApp->removeEventFilter(this);
    FJob = nullptr;
    FBusy = false;
    return Result;
}

void TStarSolve::Start() {
    if (FBusy) return;
    const TStarSolveInput In = FInput ? FInput() : TStarSolveInput();
    if (In.Picture == nullptr || In.Picture->Empty()) {
        QMessageBox::information(FWindow, QStringLiteral("Sterne lösen"),
                                 QStringLiteral("Zuerst ein Bild eines Sternfelds öffnen."));
        return;
    }

    // Ask for the pixel size and the approximate focal length.
    QDialog Ask(FWindow);
    Ask.setWindowTitle(QStringLiteral("Sterne lösen"));
    auto* Form = new QFormLayout(&Ask);
    auto* Pixel = new QLineEdit(In.PixelSizeText.trimmed(), &Ask);
    Pixel->setAccessibleName(QStringLiteral("Pixelgröße in µm"));
    auto* Focal = new QLineEdit(&Ask);
    Focal->setPlaceholderText(QStringLiteral("leer: alle Maßstäbe absuchen"));
    Focal->setAccessibleName(QStringLiteral("Ungefähre Brennweite in mm"));
    Form->addRow(QStringLiteral("Pixelgröße (µm):"), Pixel);
    Form->addRow(QStringLiteral("Brennweite ungefähr (mm):"), Focal);
    auto* Note = new QLabel(QStringLiteral("Mit Brennweite geht es schnell; sie darf um den Faktor "
                                           "1,7 abweichen (Reducer, Barlow)."),
                            &Ask);
    Note->setWordWrap(true);
    Form->addRow(Note);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Ask);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Lösen"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    Form->addRow(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, &Ask, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, &Ask, &QDialog::reject);
    if (Ask.exec() != QDialog::Accepted) return;
    // A picture handed over by a second start, or dropped, may have opened
    // while the question was up: solve what the window shows now, under its
    // own name.
    const TStarSolveInput Now = FInput ? FInput() : TStarSolveInput();
    if (Now.Picture == nullptr || Now.Picture->Empty()) return;

    const double PixelUm = TypedNumber(Pixel->text());
    const double FocalMm = TypedNumber(Focal->text());
    const double Hint = ScaleHintFromFocal(std::isnan(PixelUm) ? 0 : PixelUm,
                                           std::isnan(FocalMm) ? 0 : FocalMm);
    // The size now: the window may show another picture by the time the
    // solve ends; the result belongs to the one that was solved (Solve
    // works on a copy; a copy it cannot allocate reaches the error box).
    const int32_t Width = Now.Picture->Width(), Height = Now.Picture->Height();
    const TPlateSolution S = Solve(*Now.Picture, Hint);
    ShowResult(S, Now, std::isnan(PixelUm) ? 0 : PixelUm, Width, Height);
}

void TStarSolve::ShowResult(const TPlateSolution& S, const TStarSolveInput& In, double PixelSizeUm,
                            int32_t Width, int32_t Height) {
    if (!S.Solved) {
        if (S.Message == "Abgebrochen") return;
        QMessageBox::warning(FWindow, QStringLiteral("Sterne lösen"),
                             QString::fromStdString(S.Message) + QLatin1Char('.'));
        return;
    }
    QDialog Box(FWindow);
    Box.setWindowTitle(QStringLiteral("Plattenlösung"));
    auto* Layout = new QVBoxLayout(&Box);
    const std::optional<TMeasurement> Entry = PlateMeasurement(
        S.ArcsecPerPixel, S.ArcsecPerPixelSigma, S.MatchedStars, PixelSizeUm, std::string(), std::string());
    const std::string Described =
        DescribeSolution(S, Width, Height, PixelSizeUm, Entry ? Entry->FocalMm : 0,
                         Entry ? Entry->FocalSigmaMm : 0);
    auto* Text = new QLabel(QString::fromStdString(Described), &Box);
    Text->setTextFormat(Qt::PlainText);
    Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Text->setAccessibleName(QStringLiteral("Ergebnis der Plattenlösung"));
    Layout->addWidget(Text);
    auto* Buttons = new QDialogButtonBox(&Box);
    QPushButton* Add = Buttons->addButton(QStringLiteral("Zur Messliste hinzufügen"),
                                          QDialogButtonBox::AcceptRole);
    Buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    Add->setEnabled(PixelSizeUm > 0);
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, &Box, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, &Box, &QDialog::reject);
    if (Box.exec() != QDialog::Accepted) return;
    AddToList(S, PixelSizeUm, In.FileName);
}

bool TStarSolve::AddToList(const TPlateSolution& S, double PixelSizeUm, const QString& FileName) {
    if (!S.Solved) return false;
    const std::optional<TMeasurement> M =
        PlateMeasurement(S.ArcsecPerPixel, S.ArcsecPerPixelSigma, S.MatchedStars, PixelSizeUm,
                         QFileInfo(FileName).fileName().toStdString(), TimeText(FileName));
    if (!M) return false;
    if (FSession != nullptr) FSession->AddMeasurement(*M);
    emit MeasurementReady(*M);
    return true;
}

}  // namespace trosk
