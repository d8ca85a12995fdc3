#include "app/PictureLoader.h"

// Qt
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

// Standard
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "picture/PicturePreview.h"

namespace trosk {

namespace {

// The progress bar counts in thousandths.
constexpr int BarSteps = 1000;
// How often the bar follows the load while it shows.
constexpr int BarRefreshMs = 50;

// A preview that takes longer than this is not worth the wait (and the
// memory and processor it holds meanwhile): no preview.
constexpr auto PreviewBudget = std::chrono::seconds(4);

class TPreviewWatcher final : public ILoadProgress {
public:
    explicit TPreviewWatcher(const std::function<bool()>& Stopped)
        : FStopped(Stopped), FDeadline(std::chrono::steady_clock::now() + PreviewBudget) {}
    bool Progress(double) override {
        return !FStopped() && std::chrono::steady_clock::now() < FDeadline;
    }

private:
    const std::function<bool()>& FStopped;
    std::chrono::steady_clock::time_point FDeadline;
};

}  // namespace

bool ReadPreview(const QString& FileName, QSize Room, const std::function<bool()>& Stopped,
                 QImage& Picture, QSize& FullSize) {
    try {
        TBitmap24 Small;
        TPictureSize Full;
        TPreviewWatcher Watcher(Stopped);
        LoadPreview(Small, Full, QFile::encodeName(FileName).toStdString(), Room.width(),
                    Room.height(), &Watcher);
        if (Small.Empty()) return false;
        QImage Out(Small.Width(), Small.Height(), QImage::Format_BGR888);
        if (Out.isNull()) return false;
        for (int32_t Y = 0; Y < Small.Height(); ++Y)
            std::memcpy(Out.scanLine(Y), Small.ScanLine(Y), Small.RowBytes());
        Picture = std::move(Out);
        FullSize = QSize(Full.Width, Full.Height);
        return true;
    } catch (const std::exception&) {
        return false;  // the dialog shows no preview; opening reports the error
    }
}

// What the worker and the window's thread share during one load.
struct TPictureLoader::TJob final : ILoadProgress {
    std::atomic<bool> Stop{false};
    std::atomic<double> Fraction{0.0};

    bool Progress(double Done) override {
        Fraction.store(Done, std::memory_order_relaxed);
        return !Stop.load(std::memory_order_relaxed);
    }
};

TPictureLoader::TPictureLoader(QWidget* Parent) : QObject(Parent), FParent(Parent) {}

TPictureLoader::~TPictureLoader() {
    // Run cannot be active here (it runs on this object's thread, which is
    // the one destroying it), so no worker is left.
    delete FWindow.data();
}

QDialog* TPictureLoader::ProgressWindow() const {
    QDialog* Window = FWindow.data();
    return Window != nullptr && Window->isVisible() ? Window : nullptr;
}

void TPictureLoader::Cancel() {
    if (FJob != nullptr) FJob->Stop.store(true);
}

void TPictureLoader::CreateProgressWindow(const QString& FileName) {
    if (!FWindow) {
        auto* Window =
            new QDialog(FParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        Window->setWindowTitle(QStringLiteral("Bild wird geladen"));
        Window->setModal(false);
        Window->setAccessibleName(QStringLiteral("Ladefortschritt"));
        auto* Layout = new QVBoxLayout(Window);
        FLabel = new QLabel(Window);
        FLabel->setTextFormat(Qt::PlainText);
        FLabel->setMinimumWidth(320);
        FBar = new QProgressBar(Window);
        FBar->setRange(0, BarSteps);
        FBar->setAccessibleName(QStringLiteral("Fortschritt"));
        FCancelButton = new QPushButton(QStringLiteral("Abbrechen"), Window);
        FCancelButton->setAccessibleName(QStringLiteral("Laden abbrechen"));
        Layout->addWidget(FLabel);
        Layout->addWidget(FBar);
        Layout->addWidget(FCancelButton, 0, Qt::AlignRight);
        connect(FCancelButton, &QPushButton::clicked, this, &TPictureLoader::Cancel);
        // Escape in the progress window, or its closing, cancels as well.
        connect(Window, &QDialog::rejected, this, &TPictureLoader::Cancel);
        FWindow = Window;
    }
    const QString Name = QFileInfo(FileName).fileName();
    FLabel->setText(QStringLiteral("Lade %1 …").arg(Name.isEmpty() ? FileName : Name));
    FBar->setValue(0);
}

bool TPictureLoader::ClickMeantForProgress(const QPoint& Global) const {
    return FProgressHidden.isValid() && FProgressHidden.elapsed() < StrayClickMs &&
           FLastProgressRect.contains(Global);
}

bool TPictureLoader::eventFilter(QObject* Watched, QEvent* Event) {
    // Escape anywhere in the program cancels the load.
    if (FJob != nullptr && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        Cancel();
        return true;
    }
    return QObject::eventFilter(Watched, Event);
}

bool TPictureLoader::Run(const QString& FileName, const std::function<void(ILoadProgress*)>& Work) {
    TJob Job;
    std::exception_ptr Failure;
    std::atomic<bool> Done{false};
    QEventLoop Loop;

    FBusy = true;
    FJob = &Job;
    qApp->installEventFilter(this);
    QTimer ShowTimer;
    ShowTimer.setSingleShot(true);
    QTimer BarTimer;
    connect(&ShowTimer, &QTimer::timeout, this, [&] {
        CreateProgressWindow(FileName);
        FWindow->show();
        FWindow->raise();
        BarTimer.start(BarRefreshMs);
        emit ProgressShown();
    });
    connect(&BarTimer, &QTimer::timeout, this, [&] {
        if (FBar) FBar->setValue(static_cast<int>(Job.Fraction.load() * BarSteps));
    });
    ShowTimer.start(FShowDelay);

    std::thread Worker([&] {
        try {
            Work(&Job);
        } catch (...) {
            Failure = std::current_exception();
        }
        Done.store(true);
        // Loop outlives this thread: Run joins it before Loop goes.
        QMetaObject::invokeMethod(&Loop, "quit", Qt::QueuedConnection);
    });
    // Ends when the worker is done, or earlier when the application quits.
    if (!Done.load()) Loop.exec();
    if (!Done.load()) Job.Stop.store(true);
    Worker.join();

    ShowTimer.stop();
    BarTimer.stop();
    if (FWindow && FWindow->isVisible()) {
        // A click aimed at "Abbrechen" just as the load ends lands on
        // whatever lay beneath the window; remember where it stood.
        FLastProgressRect = FWindow->frameGeometry();
        FProgressHidden.start();
        FWindow->hide();
    }
    qApp->removeEventFilter(this);
    FJob = nullptr;
    FBusy = false;

    if (Failure) {
        try {
            std::rethrow_exception(Failure);
        } catch (const EPictureFile& E) {
            if (E.Kind() == TPictureError::Cancelled) return false;
            throw;
        }
    }
    return !Job.Stop.load();
}

}  // namespace trosk
