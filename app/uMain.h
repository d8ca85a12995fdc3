// The measuring window: the picture on the left, the line settings in the
// right-hand column, the inputs and results at the bottom. TfMain wires the
// widgets to the stroke meter, the picture readers and the line renderer.
#pragma once

// Qt
#include <QString>
#include <QWidget>

// Standard
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Local
#include "measure/Session.h"
#include "measure/StrokeMeter.h"
#include "app/uMainDirty.h"
#include "platform/Graphics.h"

class QChar;
class QColor;
class QDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QMimeData;
class QPushButton;
class QToolButton;
class QMargins;
class QTimer;

namespace trosk {

class TAaLine;
class TCanvasPanel;
class TJvBalloonHint;
class TJvColorComboBox;
class TJvSpinEdit;
class TJvZoom;
class TLimbPanel;
class TCaptureTools;
class TStarSolve;
class TLMDOneInstance;
class TOpenPictureDialog;
class TPictureLoader;
class TPictureControl;
class TResultsPanel;
class TScrollBox;
class TZoomBar;
class TfEphemeris;

class TfMain : public QWidget, public IMeasureView {
    Q_OBJECT

public:
    explicit TfMain(QWidget* Parent = nullptr);
    ~TfMain() override;

    // Pixels per inch at which the layout's places and sizes were laid out.
    static constexpr int DesignPixelsPerInch = 109;
    // Smallest outer size of the window, frame included; not scaled.
    static constexpr int MinTrackWidth = 750;
    static constexpr int MinTrackHeight = 550;
    // Client area at start, as laid out (scaled like the controls).
    static constexpr int StartClientWidth = 853;
    static constexpr int StartClientHeight = 610;

    // A layout length scaled from the design resolution to this screen's.
    int Scaled(int Value) const;
    int PixelsPerInch() const { return FPixelsPerInch; }

    // The About dialog, created after the window; BitBtn1 shows it modally.
    void SetAboutDialog(QDialog* Dialog) { FAbout = Dialog; }
    // Or built by Make on the first click of BitBtn1: few users open it, and
    // building it at start costs as much as a fifth of the window.
    void SetAboutFactory(std::function<QDialog*()> Make) { FMakeAbout = std::move(Make); }
    // The dialog BitBtn1 shows; null while it is yet to be built.
    QDialog* AboutDialog() const { return FAbout; }

    // Loads one picture file into both layers. Throws the reader's failure
    // and leaves the window exactly as it was when the file cannot be used.
    // The file is decoded on a worker thread while the window goes on; a
    // load that the user cancels changes nothing and throws nothing. While a
    // load runs, strokes, the About dialog and a second load do nothing.
    void LoadPicture(const QString& FileName);
    // Whether a picture is being loaded, and the loader (for tests).
    bool Loading() const;
    TPictureLoader* PictureLoader() const { return FPictureLoader.get(); }
    // The part of LoadPicture after the file has been read: shows Picture in
    // both layers (its pixels move into the base layer; Picture is left with
    // the previous base picture) and draws the empty line. Changes nothing
    // when it throws.
    void UsePicture(TBitmap24& Picture);
    // The same with Copy, when it has Picture's size, taken as the display
    // layer's copy of it (made beforehand, off the window's thread).
    void UsePicture(TBitmap24& Picture, TBitmap24& Copy);
    // Opens FileName as if it had been chosen in the open dialog (command
    // line, second start, a drop): a file that cannot be used shows the
    // error box and leaves the window as it was. During a load it opens
    // when the load ends.
    void OpenFile(const QString& FileName);
    // The local file a drop carrying Data opens (the first of several);
    // empty when it carries none.
    static QString DroppedFile(const QMimeData* Data);
    // Rebuilds the display layer from the base layer and draws the line from
    // the stroke's start point to its current point in the chosen style.
    void DrawIt();

    // IMeasureView
    bool HasPicture() override;
    void SetStartText(const std::string& Text) override;
    void SetCurrentText(const std::string& Text) override;
    void SetLengthText(const std::string& Text) override;
    void SetFocalText(const std::string& Text) override;
    std::string GetExtentText() override;
    std::string GetPixelSizeText() override;
    void DrawStartMarker(int32_t X, int32_t Y) override;
    void RedrawLine() override;
    TScrollState GetScroll(TScrollAxis Axis) override;
    void SetScroll(TScrollAxis Axis, int32_t Position) override;

    // The two picture layers: what the user sees, and the picture as loaded.
    TBitmap24& DisplayLayer() { return FDisplayLayer; }
    TBitmap24& BaseLayer() { return FBaseLayer; }
    // What the display layer may differ from the base layer in.
    const TDirtyRows& DirtyRows() const { return FDirty; }

    // Handlers.
    void FormCreate();
    void FormClose();
    void WMMinTrackSize();
    // An outer length in the screen's pixels, less the frame's two edges
    // together (in the screen's pixels), as a client length in Qt's units.
    int MinTrackLogical(int Outer, double FrameOnScreen) const;
    void Image1MouseDown(int X, int Y);
    void Image1MouseMove(int X, int Y);
    void Image1MouseUp(int X, int Y);
    void ComboBox1Click();
    void BitBtn1Click();
    void btn_FileOpenClick();
    // The aids: magnifier, help balloons, key filter.
    void SpinEdit2Change();
    void Panel1MouseEnter();
    void Panel1MouseLeave();
    void SpeedButton1Click();
    // Opens the "Planetengröße" dialog; its "Übernehmen" fills Edit1.
    void btn_PlanetSizeClick();
    void SpeedButton2Click();
    // Applies the input fields' filter to one typed character: Key comes back
    // as the character to insert, or as QChar() when nothing is inserted.
    void EditKeyPress(QObject* Sender, QChar& Key);
    // The filter's rule for one character: the character that reaches the
    // field, or QChar() when none does.
    static QChar FilteredChar(QChar Char);
    // Replaces the desktop's beep of the key filter (tests count instead).
    void SetBeepHook(std::function<void()> Beep);

    // The texts of the two help balloons.
    static QString PlanetSizeHint();
    static QString PixelSizeHint();

    // Controls, in the order of creation within each parent.
    QFrame* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Bevel3 = nullptr;
    QLabel* Label10 = nullptr;
    QFrame* Bevel2 = nullptr;
    QFrame* Panel4 = nullptr;
    TJvZoom* JvZoom1 = nullptr;
    QPushButton* btn_FileOpen = nullptr;
    QPushButton* BitBtn1 = nullptr;
    TJvSpinEdit* SpinEdit2 = nullptr;
    TJvSpinEdit* SpinEdit9 = nullptr;
    TJvSpinEdit* SpinEdit1 = nullptr;
    TJvColorComboBox* JvColorComboBox1 = nullptr;
    TCanvasPanel* Panel1 = nullptr;
    TScrollBox* ScrollBox1 = nullptr;
    TPictureControl* Image3 = nullptr;
    TPictureControl* Image1 = nullptr;
    std::unique_ptr<TOpenPictureDialog> OpenPictureDialog1;
    TJvBalloonHint* JvBalloonHint1 = nullptr;
    TJvBalloonHint* JvBalloonHint2 = nullptr;
    TLMDOneInstance* LMDOneInstance1 = nullptr;
    // Opens the "Planetengröße" dialog.
    QToolButton* btn_PlanetSize = nullptr;

    // What a measurement is and every figure derived from it; the window
    // shows it. Declared before the stroke meter and the panels that use it.
    TMeasureSession Session;
    TStrokeMeter StrokeMeter{*this};
    std::unique_ptr<TAaLine> LineRenderer;
    // Snapping to the limb and the disc fit: the check box, the button, the aperture.
    TLimbPanel* LimbPanel = nullptr;
    TCaptureTools* CaptureTools = nullptr;  // pixel size from the file, SER frames and series
    // "Sterne lösen": the focal length from a star field.
    TStarSolve* StarSolve = nullptr;
    // Below the picture: the headline result, its basis, the list of measurements.
    TResultsPanel* ResultsPanel = nullptr;
    // Shows what the session says after a change of an input or a result.
    void SessionChanged();
    // Zoom and pan of the picture area; the viewport's scroll state in picture pixels.
    TZoomBar* ZoomBar = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void CreateControls();
    void ConnectSession();
    void InstallKeyFilter();
    void ExtentChanged(const QString& Text);
    void ShowLinesWhenReduced(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Opacity);
    // The line's colour at Opacity, for what the picture control draws over
    // a reduced view.
    QColor ReducedColour(double Opacity) const;
    void DrawOutline();
    void NameControlsForScreenReaders();
    void ConnectHandlers();
    void ConnectDesktopOpen();
    void SetTabOrder();
    void AlignControls();
    void PlaceScaled(QWidget* Control, int Left, int Top, int Width, int Height);
    void LayoutResults();
    void PlaceFrame();
    void PlaceBalloons();
    QMargins FrameMargins() const;
    void Beep();
    void InvalidateDirty();
    bool FilterTypedText(QObject* Field, QEvent* Event);

    int FPixelsPerInch = DesignPixelsPerInch;
    // Scaled design width of the bottom panel: the right-anchored controls
    // keep their distance to its right edge.
    int FPanel2DesignWidth = 0;
    struct TAnchored {
        QWidget* Control;
        int RightGap;
    };
    std::vector<TAnchored> FRightAnchored;
    // The result texts, right to left: each keeps its right edge's distance
    // to the bottom panel's right edge unless its right neighbour pushes it.
    struct TResultSlot {
        QLabel* Label;
        int RightGap;  // from the label's right edge to the panel's
        int Width;     // as laid out; a longer text widens it
        int Gap;       // to the right neighbour's left edge, as laid out
    };
    std::vector<TResultSlot> FResults;
    // Watching for the window manager's frame after the first showing.
    static constexpr int FrameWatchInterval = 25;  // milliseconds
    static constexpr int FrameWatchTries = 80;
    QTimer* FFrameWatch = nullptr;
    int FFrameTries = 0;
    bool FFramePlaced = false;
    bool FFrameSized = false;
    QSize FShownSize;  // at the first showing

    TBitmap24 FDisplayLayer;
    TBitmap24 FBaseLayer;
    TDirtyRows FDirty;
    QDialog* FAbout = nullptr;
    std::function<QDialog*()> FMakeAbout;
    std::unique_ptr<TPictureLoader> FPictureLoader;
    std::function<void()> FBeep;
    // The picture shown, for its capture time; empty before the first load.
    QString FPictureFileName;
    // A file handed over or dropped while a load ran; opened after it.
    QString FPendingOpen;
    TfEphemeris* FEphemeris = nullptr;
    // The extent text the planet dialog put in: while the field holds it,
    // the sizes from the ephemeris stand.
    QString FEphemerisText;
    // A press that was meant for the progress window: its stroke is ignored.
    bool FIgnoringStroke = false;
    // The fitted disc's outline as last drawn.
    std::vector<std::array<int32_t, 2>> FShownOutline;
    // The results panel's height as last laid out.
    int FResultsHeight = 0;
};

}  // namespace trosk
