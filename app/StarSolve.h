// "Sterne lösen": the focal length from a star field. Asks for the pixel size
// and, optionally, the approximate focal length (the solver then searches
// only near that scale), solves the loaded picture with astrometry.net on a
// worker thread while a progress window offers "Abbrechen" (Escape too),
// and shows the result, which can go to the measurement list.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "astro/PlateResult.h"
#include "measure/Session.h"
#include "platform/Graphics.h"

class QDialog;
class QLabel;
class QToolButton;
class QWidget;

namespace trosk {

// What the window lends for one solve.
struct TStarSolveInput {
    const TBitmap24* Picture = nullptr;  // null or empty: no picture loaded
    QString FileName;
    QString PixelSizeText;               // the window's pixel size field
};

class TStarSolve : public QObject {
    Q_OBJECT

public:
    // Window: parent of the dialogs; Column: the right-hand column, where the
    // button goes; Input: asked at each click.
    TStarSolve(QWidget* Window, QWidget* Column, std::function<TStarSolveInput()> Input);
    ~TStarSolve() override;

    QToolButton* Button = nullptr;  // "Sterne lösen"

    // The button's action: ask, solve, show.
    void Start();
    bool Busy() const { return FBusy; }
    // Asks a running solve to stop.
    void Cancel();

    // Solves Picture (a private copy is made) with the progress window;
    // returns when done or cancelled. For the button and for tests.
    TPlateSolution Solve(const TBitmap24& Picture, double ScaleHint);
    // The progress window while it shows, else null; for tests.
    QDialog* ProgressWindow() const;
    // "Zur Messliste hinzufügen": the solution of FileName's picture into the
    // window's list of measurements (when the window has one) and out by
    // MeasurementReady; false when the scale or the pixel size gives no
    // focal length.
    bool AddToList(const TPlateSolution& S, double PixelSizeUm, const QString& FileName);

signals:
    // "Zur Messliste hinzufügen" in the result window.
    void MeasurementReady(const trosk::TMeasurement& Measurement);
    void ProgressShown();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ShowResult(const TPlateSolution& S, const TStarSolveInput& In, double PixelSizeUm,
                    int32_t Width, int32_t Height);

    QWidget* FWindow;
    TMeasureSession* FSession = nullptr;  // the main window's, if the window is one
    std::function<TStarSolveInput()> FInput;
    bool FBusy = false;
    struct TJob;
    TJob* FJob = nullptr;
    QPointer<QDialog> FProgress;
    QLabel* FProgressLabel = nullptr;
};

}  // namespace trosk
