#include "app/uMain.h"

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFileInfo>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QValidator>

// Standard
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

// Local
#include "app/EphemerisDialog.h"
#include "app/PictureLoader.h"
#include "app/LimbPanel.h"
#include "app/CaptureTools.h"
#include "app/StarSolve.h"
#include "app/ResultsPanel.h"
#include "app/ZoomBar.h"
#include "picture/PictureFile.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/ButtonGlyphs.h"
#include "platform/widgets/CanvasPanel.h"
#include "platform/widgets/JvBalloonHint.h"
#include "platform/widgets/JvZoom.h"
#include "platform/widgets/LMDOneInstance.h"
#include "platform/widgets/ColorConstants.h"
#include "platform/widgets/JvColorComboBox.h"
#include "platform/widgets/JvSpinEdit.h"
#include "platform/widgets/OpenPictureDialog.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"
#include "render/AaLines.h"

#ifndef TROSK_VERSION
#error "TROSK_VERSION must come from the build"
#endif

namespace trosk {

namespace {

// Nine blanks before the version, as the caption always had.
const QString Caption = QStringLiteral("TROSK :: trosk ::         (v " TROSK_VERSION ")");

// The start marker is a circle of this radius around the press point.
constexpr int32_t MarkerRadius = 4;

// Rows per rectangle handed to the screen's repaint: small enough that a
// diagonal line does not repaint its whole bounding box.
constexpr int32_t RepaintBandRows = 32;
// The same for a reduced view, in screen rows.
constexpr double RepaintBandScreenRows = 8;

// The wait cursor while a picture loads, restored on every way out.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Saturating addition for the marker's second point: a press far outside the
// picture must not overflow.
int32_t AddClamped(int32_t A, int32_t B) {
    const int64_t Sum = int64_t{A} + B;
    return static_cast<int32_t>(std::clamp<int64_t>(Sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

TfMain::TfMain(QWidget* Parent) : QWidget(Parent) {
    if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
        const int Dpi = static_cast<int>(std::lround(Screen->logicalDotsPerInchY()));
        if (Dpi > 0) FPixelsPerInch = Dpi;
    }

    setWindowTitle(Caption);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, Pal.color(QPalette::Button));
    setPalette(Pal);
    setAutoFillBackground(true);
    CreateControls();
    ConnectHandlers();
    SetTabOrder();
    // With its components in place the window learns whether it is a second
    // start; if so it never shows and the event loop ends as soon as it runs.
    LMDOneInstance1->EndSecondStart();

    resize(Scaled(StartClientWidth), Scaled(StartClientHeight));
    WMMinTrackSize();
    if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
        QRect Frame(QPoint(0, 0), size());
        Frame.moveCenter(Screen->availableGeometry().center());
        move(Frame.topLeft());
    }
    AlignControls();
    FormCreate();
}

TfMain::~TfMain() {
    // A stroke still held when the window goes ends as a release while the
    // controls are taken down; by then the session and the meter are gone,
    // so the picture no longer reports to this window.
    if (Image1) Image1->disconnect(this);
}

namespace {

// Each handler runs guarded: an exception it raises (a picture that cannot
// be read) reaches the application's error box without unwinding through
// Qt's widget code.
template <class... TArgs>
auto Guarded(TfMain* Window, void (TfMain::*Handler)(TArgs...)) {
    return [Window, Handler](TArgs... Args) {
        TApplication::RunGuarded([&] { (Window->*Handler)(Args...); });
    };
}

}  // namespace

void TfMain::ConnectHandlers() {
    connect(Image1, &TPictureControl::MouseDown, this, Guarded(this, &TfMain::Image1MouseDown));
    connect(Image1, &TPictureControl::MouseMove, this, Guarded(this, &TfMain::Image1MouseMove));
    connect(Image1, &TPictureControl::MouseUp, this, Guarded(this, &TfMain::Image1MouseUp));
    connect(SpinEdit9, &TJvSpinEdit::Changed, this, Guarded(this, &TfMain::ComboBox1Click));
    connect(SpinEdit1, &TJvSpinEdit::Changed, this, Guarded(this, &TfMain::ComboBox1Click));
    connect(JvColorComboBox1, &TJvColorComboBox::Changed, this,
            Guarded(this, &TfMain::ComboBox1Click));
    connect(btn_FileOpen, &QPushButton::clicked, this, Guarded(this, &TfMain::btn_FileOpenClick));
    connect(BitBtn1, &QPushButton::clicked, this, Guarded(this, &TfMain::BitBtn1Click));
    connect(Panel1, &TCanvasPanel::MouseEnter, this, Guarded(this, &TfMain::Panel1MouseEnter));
    connect(Panel1, &TCanvasPanel::MouseLeave, this, Guarded(this, &TfMain::Panel1MouseLeave));
    connect(SpinEdit2, &TJvSpinEdit::Changed, this, Guarded(this, &TfMain::SpinEdit2Change));
    connect(SpeedButton1, &QToolButton::clicked, this, Guarded(this, &TfMain::SpeedButton1Click));
    connect(btn_PlanetSize, &QToolButton::clicked, this,
            Guarded(this, &TfMain::btn_PlanetSizeClick));
    connect(SpeedButton2, &QToolButton::clicked, this, Guarded(this, &TfMain::SpeedButton2Click));
    InstallKeyFilter();
    ConnectSession();
    ConnectDesktopOpen();
}

void TfMain::closeEvent(QCloseEvent* Event) {
    // A load still running is dropped.
    if (FPictureLoader) FPictureLoader->Cancel();
    FormClose();
    QWidget::closeEvent(Event);
}

void TfMain::FormCreate() {
    // Qt paints every widget double-buffered, Panel1 and ScrollBox1
    // included; nothing to switch on.
    ScrollBox1->SetHorzPosition(0);
    ScrollBox1->SetVertPosition(0);
}

void TfMain::FormClose() { LineRenderer.reset(); }

void TfMain::Image1MouseDown(int X, int Y) {
    if (Loading()) return;  // the picture is about to be replaced
    // A click on "Abbrechen" just as the load ended reaches the picture
    // once the progress window has gone; it was not meant as a stroke.
    FIgnoringStroke = FPictureLoader && FPictureLoader->ClickMeantForProgress(QCursor::pos());
    if (FIgnoringStroke) return;
    if (HasPicture()) Session.BeginStroke();
    StrokeMeter.Press(X, Y);
}

void TfMain::Image1MouseMove(int X, int Y) {
    if (Loading() || FIgnoringStroke) return;
    StrokeMeter.Move(X, Y);
}

void TfMain::Image1MouseUp(int X, int Y) {
    if (Loading()) return;
    if (std::exchange(FIgnoringStroke, false)) return;
    if (!HasPicture()) return;
    const int32_t X1 = StrokeMeter.StartX(), Y1 = StrokeMeter.StartY();
    // The zoom bar saw this release first (it connected to the picture
    // before the window did): its ends are this stroke's, between whole
    // pixels when zoomed in.
    const QPointF A = ZoomBar->PreciseStart(), B = ZoomBar->PreciseEnd();
    // With snapping on, the release measures between the snapped ends,
    // rounded to pixels as every stroke is: the start text, the line, the
    // stop text, the length and the classic focal field follow from them.
    // The snap starts from the precise ends where they belong to this
    // stroke's pixels.
    if (LimbPanel->Snapping() && StrokeMeter.Drawing() &&
        Session.SnapStroke({static_cast<double>(X1), static_cast<double>(Y1)},
                           {static_cast<double>(X), static_cast<double>(Y)}, {A.x(), A.y()},
                           {B.x(), B.y()})) {
        const auto [SX1, SY1, SX2, SY2] = Session.StrokeInPixels();
        StrokeMeter.Press(SX1, SY1);
        StrokeMeter.Move(SX2, SY2);
        StrokeMeter.Release(SX2, SY2);
        Session.SetClassicLength(StrokeMeter.LineLength(SX2, SY2));
        return;
    }
    const int32_t Length = StrokeMeter.LineLength(X, Y);
    StrokeMeter.Release(X, Y);
    Session.EndStroke(X1, Y1, X, Y, Length, {A.x(), A.y()}, {B.x(), B.y()});
}

void TfMain::ComboBox1Click() {
    if (HasPicture()) DrawIt();
}

void TfMain::BitBtn1Click() {
    // A modal dialog would hold the finished load back until it closes.
    if (Loading()) return;
    if (!FAbout && FMakeAbout) FAbout = FMakeAbout();
    if (FAbout) FAbout->exec();
}

void TfMain::btn_FileOpenClick() {
    if (Loading()) return;  // one load at a time
    if (OpenPictureDialog1->Execute(this)) LoadPicture(OpenPictureDialog1->FileName());
}

bool TfMain::Loading() const { return FPictureLoader && FPictureLoader->Busy(); }

void TfMain::LoadPicture(const QString& FileName) {
    // A second open while a load runs does nothing.
    if (Loading()) return;
    TBusyCursor Busy;
    // The file is read completely before anything in the window changes: a
    // file that cannot be used, or a cancelled load, leaves the window
    // exactly as it was. The worker also makes the display layer's copy of
    // a picture of a new size, so that the window's thread only swaps.
    const std::string Name = QFile::encodeName(FileName).toStdString();
    const int32_t ShownWidth = FDisplayLayer.Width();
    const int32_t ShownHeight = FDisplayLayer.Height();
    TBitmap24 Fresh;
    TBitmap24 Copy;
    const bool Loaded = FPictureLoader->Run(FileName, [&](ILoadProgress* Progress) {
        LoadLayer(Fresh, Name, Progress);
        if (Fresh.Width() != ShownWidth || Fresh.Height() != ShownHeight) Copy.Assign(Fresh);
    });
    if (!FPendingOpen.isEmpty()) {
        // After this load's picture (or error box) is done with.
        QTimer::singleShot(0, this, [this] {
            const QString Next = std::exchange(FPendingOpen, QString());
            if (!Next.isEmpty()) OpenFile(Next);
        });
    }
    if (!Loaded) return;
    UsePicture(Fresh, Copy);
    FPictureFileName = FileName;
    CaptureTools->PictureLoaded(FileName);
    // The list names each measurement's picture and its capture time.
    TCaptureSource Source = TCaptureSource::None;
    const std::optional<double> Captured = CaptureTimeUtc(Name, Source);
    Session.SetPicture(&FBaseLayer, QFileInfo(FileName).fileName().toStdString(),
                       Captured ? FormatUtc(*Captured) : std::string());
}

void TfMain::UsePicture(TBitmap24& Picture) {
    TBitmap24 NoCopy;
    UsePicture(Picture, NoCopy);
}

void TfMain::UsePicture(TBitmap24& Picture, TBitmap24& Copy) {
    // What can still fail (memory) comes first, into fresh objects. A picture
    // of the size shown already (the next photo from the same camera) is
    // copied over the old display layer later, where nothing can fail, which
    // spares allocating and faulting in a third full-size buffer.
    const bool SameSize =
        FDisplayLayer.Width() == Picture.Width() && FDisplayLayer.Height() == Picture.Height();
    TBitmap24 FreshDisplay;
    if (!SameSize) {
        if (Copy.Width() == Picture.Width() && Copy.Height() == Picture.Height())
            FreshDisplay.Swap(Copy);
        else
            FreshDisplay.Assign(Picture);
    }
    auto Renderer = std::make_unique<TAaLine>();

    ScrollBox1->SetHorzPosition(0);
    ScrollBox1->SetVertPosition(0);
    Image3->move(0, 0);
    Image1->move(0, 0);
    StrokeMeter.Reset();
    FBaseLayer.Swap(Picture);
    if (SameSize)
        FDisplayLayer.Assign(FBaseLayer);
    else
        FDisplayLayer.Swap(FreshDisplay);
    FDirty.Clear();
    Image3->resize(FBaseLayer.Width(), FBaseLayer.Height());
    Image1->resize(Image3->size());
    Image3->move(0, 0);
    Image1->move(0, 0);
    ScrollBox1->UpdateContentSize();
    ZoomBar->PictureShown();
    // From now on the display layer covers the base layer's control
    // completely, so the screen need not paint what lies beneath it.
    Image1->setAttribute(Qt::WA_OpaquePaintEvent, true);
    Image3->InvalidateAll();
    Image1->InvalidateAll();
    LineRenderer = std::move(Renderer);
    // A new picture: the last stroke, snap and fit no longer apply.
    Session.SetPicture(&FBaseLayer, std::string(), std::string());
    // The pointer may already rest over the picture area (a picture named at
    // start, a dropped file): no enter comes then, so the magnifier shows now.
    if (Panel1->PointerControl() != nullptr) Panel1MouseEnter();
    DrawIt();
}

void TfMain::DrawIt() {
    if (!LineRenderer) return;
    // The display layer differs from the base layer only where the last line
    // and start marker went: putting those pixels back is the same as copying
    // the whole picture, at the cost of the line instead of the picture.
    InvalidateDirty();
    FDirty.Restore(FDisplayLayer, FBaseLayer);
    FDirty.Clear();

    const int32_t WidthValue = SpinEdit9->Value();
    const int32_t OpacityValue = SpinEdit1->Value();
    const double Width = WidthValue / 100.0;
    const double Opacity = OpacityValue / 100.0;
    LineRenderer->SetStyle(JvColorComboBox1->ColorValue(), true, Width, Opacity, 0.0, false,
                           psSolid, pmCopy);
    const int32_t X1 = StrokeMeter.StartX();
    const int32_t Y1 = StrokeMeter.StartY();
    const int32_t X2 = StrokeMeter.CurrentX();
    const int32_t Y2 = StrokeMeter.CurrentY();
    LineRenderer->DrawLine(X1, Y1, X2, Y2, &FDisplayLayer);

    FDirty.AddLine(*LineRenderer, X1, Y1, X2, Y2, FDisplayLayer);
    DrawOutline();
    ShowLinesWhenReduced(X1, Y1, X2, Y2, Opacity);
    InvalidateDirty();
}

void TfMain::ShowLinesWhenReduced(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Opacity) {
    // Zoomed out, one screen pixel shows the mean of many picture pixels and
    // the line drawn into the picture would fade into it: the control draws
    // the line and the outline over the reduced view too. The dirty rows hold
    // them, so the repaint of those rows covers them.
    std::vector<QLineF> Lines{QLineF(X1, Y1, X2, Y2)};
    const size_t N = FShownOutline.size();
    for (size_t I = 0; I < N; ++I) {
        const std::array<int32_t, 2>& P = FShownOutline[I];
        const std::array<int32_t, 2>& Q = FShownOutline[(I + 1) % N];
        Lines.emplace_back(P[0], P[1], Q[0], Q[1]);
    }
    Image1->SetReducedLines(std::move(Lines), ReducedColour(Opacity));
    // The start marker goes with the first move, as it does from the picture.
    Image1->ClearReducedMarker();
}

QColor TfMain::ReducedColour(double Opacity) const {
    uint8_t Bgr[3];
    ResolveBgr(JvColorComboBox1->ColorValue(), Bgr);
    QColor Colour(Bgr[2], Bgr[1], Bgr[0]);
    Colour.setAlphaF(static_cast<float>(std::clamp(Opacity, 0.0, 1.0)));
    return Colour;
}

void TfMain::DrawOutline() {
    // The fitted disc's outline, if any, in the line's style.
    FShownOutline = Session.Outline();
    const std::vector<std::array<int32_t, 2>>& Outline = FShownOutline;
    const size_t N = Outline.size();
    for (size_t I = 0; I < N; ++I) {
        const std::array<int32_t, 2>& P = Outline[I];
        const std::array<int32_t, 2>& Q = Outline[(I + 1) % N];
        LineRenderer->DrawLine(P[0], P[1], Q[0], Q[1], &FDisplayLayer);
        FDirty.AddLine(*LineRenderer, P[0], P[1], Q[0], Q[1], FDisplayLayer);
    }
}

void TfMain::SessionChanged() {
    // Every figure follows its inputs at once, the classic focal field too
    // once it shows a result: what it shows never contradicts the fields
    // beside it.
    if (Session.HasClassicResult() && Edit3)
        Edit3->setText(QString::fromStdString(Session.ClassicFocalText()));
    if (ResultsPanel) {
        ResultsPanel->Refresh();
        if (ResultsPanel->NeededHeight(ResultsPanel->width()) != FResultsHeight) AlignControls();
    }
    // The outline comes and goes with the fit; nothing else here changes
    // the picture.
    if (HasPicture() && !StrokeMeter.Drawing() && Session.Outline() != FShownOutline) DrawIt();
}

void TfMain::ConnectSession() {
    Session.SetPixelSizeUm(TStrokeMeter::ReadNumber(Edit2->text().toStdString()));
    Session.SetExtentTyped(TStrokeMeter::ReadNumber(Edit1->text().toStdString()));
    connect(Edit2, &QLineEdit::textChanged, this, [this](const QString& Text) {
        Session.SetPixelSizeUm(TStrokeMeter::ReadNumber(Text.toStdString()));
    });
    connect(Edit1, &QLineEdit::textChanged, this, &TfMain::ExtentChanged);
    Session.SetObserver([this] { SessionChanged(); });
}

void TfMain::ExtentChanged(const QString& Text) {
    // Typing over the planet dialog's figure makes the extent the user's own.
    if (!FEphemerisText.isEmpty() && Text == FEphemerisText) return;
    FEphemerisText.clear();
    Session.SetExtentTyped(TStrokeMeter::ReadNumber(Text.toStdString()));
}

void TfMain::InvalidateDirty() {
    // Zoomed out, a band of picture rows is a sliver of a screen row: bands
    // of a few screen rows instead, or a line across a large picture would
    // invalidate thousands of rectangles, each repainted on its own.
    const double Zoom = Image1->Zoom();
    const int32_t BandRows =
        Zoom >= 1.0 ? RepaintBandRows
                    : std::max(RepaintBandRows, static_cast<int32_t>(std::min(
                                                    std::ceil(RepaintBandScreenRows / Zoom), 1e9)));
    for (const TPixelRect& R : FDirty.Bands(BandRows))
        Image1->InvalidateRect(R.X, R.Y, R.W, R.H);
}

bool TfMain::HasPicture() { return !FBaseLayer.Empty(); }

void TfMain::SetStartText(const std::string& Text) {
    Label2->setText(QString::fromStdString(Text));
    LayoutResults();
}

void TfMain::SetCurrentText(const std::string& Text) {
    Label3->setText(QString::fromStdString(Text));
    LayoutResults();
}

void TfMain::SetLengthText(const std::string& Text) {
    Label4->setText(QString::fromStdString(Text));
    LayoutResults();
}

void TfMain::SetFocalText(const std::string& Text) { Edit3->setText(QString::fromStdString(Text)); }

std::string TfMain::GetExtentText() { return Edit1->text().toStdString(); }

std::string TfMain::GetPixelSizeText() { return Edit2->text().toStdString(); }

void TfMain::DrawStartMarker(int32_t X, int32_t Y) {
    if (!LineRenderer) return;
    const int32_t X2 = AddClamped(X, MarkerRadius), Y2 = AddClamped(Y, MarkerRadius);
    LineRenderer->DrawCircle(X, Y, X2, Y2, &FDisplayLayer);
    const TRect32 Box = FDirty.AddCircle(*LineRenderer, X, Y, X2, Y2, FDisplayLayer);
    // Shown at once rather than with the first move.
    if (!Box.Empty())
        Image1->InvalidateRect(Box.Left, Box.Top, Box.Right - Box.Left, Box.Bottom - Box.Top);
    // Zoomed out, the ring drawn into the picture is a speck of a screen
    // pixel: the control draws it over the reduced view at the size it has
    // at 1:1.
    Image1->SetReducedMarker(QPointF(X, Y), MarkerRadius, ReducedColour(SpinEdit1->Value() / 100.0));
}

void TfMain::RedrawLine() { DrawIt(); }

TScrollState TfMain::GetScroll(TScrollAxis Axis) { return ZoomBar->Scroll(Axis); }

void TfMain::SetScroll(TScrollAxis Axis, int32_t Position) { ZoomBar->SetScroll(Axis, Position); }

// ---------------------------------------------------------------------------
// The aids.

QString TfMain::PlanetSizeHint() {
    return QStringLiteral("Die Größe der Planeten findet man z.B. bei ssd.jpl.nasa.gov.");
}

QString TfMain::PixelSizeHint() {
    return QStringLiteral(
        "TouCam...5,6 µm\r\n"
        "Nikon D70...7.8 µm\r\n"
        "Canon EOS 10D...7.4 µm\r\n"
        "Canon EOS 20D...6.4 µm\r\n"
        "Audine...9.0 µm\r\n"
        "ATK 1C CCD...5.6 µm\r\n"
        "Meade Deep-Sky Imager...9.6 µm");
}

void TfMain::SpinEdit2Change() { JvZoom1->SetZoomLevel(SpinEdit2->Value()); }

void TfMain::Panel1MouseEnter() {
    if (HasPicture()) Panel4->setVisible(true);
}

void TfMain::Panel1MouseLeave() {
    if (HasPicture()) Panel4->setVisible(false);
}

void TfMain::btn_PlanetSizeClick() {
    // A modal dialog would hold a finished load back until it closes.
    if (Loading()) return;
    // One dialog for the run, so that the body and the place stay chosen
    // between two pictures; the time follows the picture shown.
    if (!FEphemeris) FEphemeris = new TfEphemeris(this);
    FEphemeris->SetPictureFile(FPictureFileName, CaptureTools->Frame());
    if (FEphemeris->exec() != QDialog::Accepted) return;
    const QString Diameter = FEphemeris->ChosenDiameterText();
    if (Diameter.isEmpty()) return;
    // The session learns all the body's sizes (each axis of a fit goes by
    // its own); the extent field shows the one chosen, for strokes. Every
    // figure, the classic focal field's included, follows from there.
    FEphemerisText = Diameter;
    Edit1->setText(Diameter);
    Session.SetBodySizes(FEphemeris->ChosenBodySizes(),
                         TStrokeMeter::ReadNumber(Diameter.toStdString()));
}

void TfMain::SpeedButton1Click() {
    JvBalloonHint2->ActivateHint(Edit1, PlanetSizeHint(), QString(), 5000);
}

void TfMain::SpeedButton2Click() {
    JvBalloonHint1->ActivateHint(Edit2, PixelSizeHint(), QString(), 5000);
}

}  // namespace trosk
