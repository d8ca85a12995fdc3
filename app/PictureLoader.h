// Loading a picture file beside the window: the file is decoded on a worker
// thread while the window's event loop goes on (repaints, moves, the
// magnifier). A load that takes longer than a moment shows a small progress
// window with the file name and "Abbrechen"; Escape cancels too.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

#include "picture/PictureFile.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace trosk {

// The open dialog's preview, read with the program's own readers so that it
// shows what the window will show, at a reduced size (see LoadPreview). Runs
// on the dialog's preview thread; gives up when Stopped() or after a few
// seconds (then no preview).
bool ReadPreview(const QString& FileName, QSize Room, const std::function<bool()>& Stopped,
                 QImage& Picture, QSize& FullSize);

class TPictureLoader : public QObject {
    Q_OBJECT

public:
    // Parent: the window over which the progress window shows.
    explicit TPictureLoader(QWidget* Parent);
    ~TPictureLoader() override;
    TPictureLoader(const TPictureLoader&) = delete;
    TPictureLoader& operator=(const TPictureLoader&) = delete;

    // Runs Work(Progress) on a worker thread and returns when it has ended,
    // running the event loop meanwhile. True when Work completed; false when
    // the load was cancelled (Abbrechen, Escape, Cancel(), the application
    // quitting); a failure of Work is thrown here, on the caller's thread.
    // Work must touch nothing that the window's thread uses meanwhile.
    // Not re-entrant: the caller checks Busy() first.
    bool Run(const QString& FileName, const std::function<void(ILoadProgress*)>& Work);

    bool Busy() const { return FBusy; }
    // Asks the running load to stop; Run returns false soon after.
    void Cancel();

    // How long a load runs before the progress window shows (default 500 ms).
    void SetShowDelay(int Milliseconds) { FShowDelay = Milliseconds; }
    // The progress window while it shows, else null; for tests.
    QDialog* ProgressWindow() const;
    QPushButton* CancelButton() const { return FCancelButton; }
    // Whether a press at Global (screen coordinates) was most likely meant
    // for the progress window that has just closed there: a click on
    // "Abbrechen" just as the load ended. The window under it must not take
    // it as its own.
    bool ClickMeantForProgress(const QPoint& Global) const;
    // How long after the progress window closed a press there counts as meant for it.
    static constexpr int StrayClickMs = 600;
    QProgressBar* ProgressBar() const { return FBar; }

signals:
    // The progress window has just been shown.
    void ProgressShown();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateProgressWindow(const QString& FileName);

    QWidget* FParent;
    bool FBusy = false;
    int FShowDelay = 500;
    QPointer<QDialog> FWindow;
    QRect FLastProgressRect;
    QElapsedTimer FProgressHidden;
    QLabel* FLabel = nullptr;
    QProgressBar* FBar = nullptr;
    QPushButton* FCancelButton = nullptr;
    struct TJob;
    TJob* FJob = nullptr;  // the running load's shared state, while Busy()
};

}  // namespace trosk
