// The measuring window's layout: its controls and where they stand at the
// screen's resolution, the reading and tab order, the names a screen reader
// gives them, and the window's frame, smallest size and placing.
#include "app/uMain.h"

// Qt
#include <QCheckBox>
#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTableWidget>
#include <QWindow>

// Standard
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

// Local
#include "app/CaptureTools.h"
#include "app/LimbPanel.h"
#include "app/PictureLoader.h"
#include "app/ResultsPanel.h"
#include "app/ZoomBar.h"
#include "app/StarSolve.h"
#include "picture/PictureFile.h"
#include "platform/widgets/ButtonGlyphs.h"
#include "platform/widgets/CanvasPanel.h"
#include "platform/widgets/ColorConstants.h"
#include "platform/widgets/JvBalloonHint.h"
#include "platform/widgets/JvColorComboBox.h"
#include "platform/widgets/JvSpinEdit.h"
#include "platform/widgets/JvZoom.h"
#include "platform/widgets/LMDOneInstance.h"
#include "platform/widgets/NativePointer.h"
#include "platform/widgets/OpenPictureDialog.h"
#include "platform/widgets/PictureControl.h"
#include "platform/widgets/ScrollBox.h"

namespace trosk {

namespace {

// Colour of the bottom panel (red 240, green 202, blue 166).
const QColor Panel2Colour(240, 202, 166);

// The two input fields hold a four-digit extent with three decimals (the
// Moon's "2000.134") whole; the help buttons and the labels beside them
// move over by what the fields grew.
constexpr int InputFieldWidth = 68;
constexpr int HelpButtonLeft = 79;
constexpr int InputLabelLeft = 100;

// A bevel: a lowered frame or a lowered line along the bottom edge, drawn in
// the palette's shadow and light colours.
class TBevel : public QFrame {
public:
    enum TShape { bsFrame, bsBottomLine };
    TBevel(TShape Shape, QWidget* Parent) : QFrame(Parent), FShape(Shape) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter P(this);
        const QColor Shadow = palette().color(QPalette::Dark);
        const QColor Light = palette().color(QPalette::Light);
        const int W = width();
        const int H = height();
        if (FShape == bsBottomLine) {
            P.setPen(Shadow);
            P.drawLine(0, H - 2, W - 1, H - 2);
            P.setPen(Light);
            P.drawLine(0, H - 1, W - 1, H - 1);
            return;
        }
        P.setPen(Shadow);
        P.drawRect(0, 0, W - 2, H - 2);
        P.setPen(Light);
        P.drawLine(1, 1, W - 3, 1);
        P.drawLine(1, 1, 1, H - 3);
        P.drawLine(0, H - 1, W - 1, H - 1);
        P.drawLine(W - 1, 0, W - 1, H - 1);
    }

private:
    TShape FShape;
};

// Verdana where the desktop has it; otherwise the faces drawn after the
// same model, then any sans face. The first installed one is chosen once: a
// missing face named first sends Qt through fontconfig's whole list of
// stand-ins for it, at start and for each new size. With none of them
// installed, all are named and Qt's stand-ins decide.
const QStringList& WindowFamilies() {
    static const QStringList Families = [] {
        const QStringList Wanted{QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                                 QStringLiteral("Bitstream Vera Sans"), QStringLiteral("Tahoma")};
        for (const QString& Family : Wanted)
            if (QFontDatabase::hasFamily(Family)) return QStringList{Family};
        return Wanted;
    }();
    return Families;
}

QFont WindowFont(int PixelSize, bool Bold) {
    QFont Font;
    Font.setFamilies(WindowFamilies());
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(std::max(PixelSize, 1));
    Font.setBold(Bold);
    return Font;
}

QLabel* MakeLabel(const QString& Text, Qt::Alignment Alignment, QWidget* Parent) {
    auto* Label = new QLabel(Text, Parent);
    Label->setAlignment(Alignment);
    return Label;
}

}  // namespace

int TfMain::Scaled(int Value) const {
    // Rounded like the classic MulDiv, half away from zero.
    const int64_t Num = int64_t{Value} * FPixelsPerInch;
    const int64_t Half = DesignPixelsPerInch / 2;
    return static_cast<int>(Num >= 0 ? (Num + Half) / DesignPixelsPerInch
                                     : -((-Num + Half) / DesignPixelsPerInch));
}

void TfMain::PlaceScaled(QWidget* Control, int Left, int Top, int Width, int Height) {
    // Edges are scaled, not sizes, so that neighbours stay neighbours.
    const int X = Scaled(Left);
    const int Y = Scaled(Top);
    Control->setGeometry(X, Y, Scaled(Left + Width) - X, Scaled(Top + Height) - Y);
}

void TfMain::CreateControls() {
    setFont(WindowFont(Scaled(12), false));
    // The bottom bar: inputs, results.
    Panel2 = new QFrame(this);
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);
    {
        QPalette Pal = Panel2->palette();
        Pal.setColor(QPalette::Window, Panel2Colour);
        Panel2->setPalette(Pal);
        Panel2->setAutoFillBackground(true);
    }
    PlaceScaled(Panel2, 0, 526, 853, 84);
    FPanel2DesignWidth = Panel2->width();

    const Qt::Alignment TopLeft = Qt::AlignLeft | Qt::AlignTop;
    Label2 = MakeLabel(QString(), TopLeft, Panel2);
    PlaceScaled(Label2, 431, 17, 129, 27);
    Label3 = MakeLabel(QString(), TopLeft, Panel2);
    PlaceScaled(Label3, 573, 17, 129, 27);
    Label4 = MakeLabel(QString(), TopLeft, Panel2);
    PlaceScaled(Label4, 715, 17, 129, 27);
    Label5 = MakeLabel(QStringLiteral("Ausdehnung des zu vermessenden \nObjekts in Bogensekunden."),
                       Qt::AlignLeft | Qt::AlignVCenter, Panel2);
    PlaceScaled(Label5, InputLabelLeft, 10, 283, 40);
    Label6 = MakeLabel(QStringLiteral("Pixelgröße der Kamera in µm"), TopLeft, Panel2);
    PlaceScaled(Label6, InputLabelLeft, 56, 311, 18);
    Label7 = MakeLabel(QStringLiteral("äquivalente Brennweite in mm"), TopLeft, Panel2);
    Label7->setFont(WindowFont(Scaled(15), true));
    PlaceScaled(Label7, 529, 54, 273, 18);

    SpeedButton1 = new QToolButton(Panel2);
    SpeedButton1->setText(QStringLiteral("?"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    PlaceScaled(SpeedButton1, HelpButtonLeft, 19, 18, 19);
    SpeedButton2 = new QToolButton(Panel2);
    SpeedButton2->setText(QStringLiteral("?"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    PlaceScaled(SpeedButton2, HelpButtonLeft, 54, 18, 18);

    Edit1 = new QLineEdit(QStringLiteral("22.10"), Panel2);
    PlaceScaled(Edit1, 9, 17, InputFieldWidth, 22);
    // The planet's size at the moment of the photo, in the free space right
    // of the extent's label, where it moves none of the other controls.
    btn_PlanetSize = new QToolButton(Panel2);
    btn_PlanetSize->setText(QStringLiteral("Planet…"));
    btn_PlanetSize->setToolTip(
        QStringLiteral("Größe von Sonne, Mond oder Planet zum Aufnahmezeitpunkt"));
    btn_PlanetSize->setAccessibleName(QStringLiteral("Planetengröße berechnen"));
    // In the second row just before the focal field, moving with it: in the
    // first row it would stand where the result texts of a large photo need
    // to grow. A picture, not the word: at the smallest width the room
    // between the pixel size's label and the focal field holds no more.
    btn_PlanetSize->setIcon(QIcon(PlanetGlyph()));
    btn_PlanetSize->setIconSize(QSize(Scaled(18), Scaled(18)));
    btn_PlanetSize->setToolButtonStyle(Qt::ToolButtonIconOnly);
    PlaceScaled(btn_PlanetSize, 401, 52, 24, 22);
    Edit2 = new QLineEdit(QStringLiteral("5.625"), Panel2);
    PlaceScaled(Edit2, 9, 52, InputFieldWidth, 22);
    Edit3 = new QLineEdit(Panel2);
    Edit3->setReadOnly(true);
    PlaceScaled(Edit3, 431, 52, 87, 22);

    for (QWidget* Control : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                             static_cast<QWidget*>(Label4), static_cast<QWidget*>(Label7),
                             static_cast<QWidget*>(Edit3), static_cast<QWidget*>(btn_PlanetSize)})
        FRightAnchored.push_back({Control, FPanel2DesignWidth - Control->x()});
    // Right to left: the length, the current or stop point, the start point.
    {
        QLabel* Right = nullptr;
        for (QLabel* Result : {Label4, Label3, Label2}) {
            const int Gap = Right ? Right->x() - Result->x() - Result->width() : 0;
            FResults.push_back(
                {Result, FPanel2DesignWidth - Result->x() - Result->width(), Result->width(), Gap});
            Right = Result;
        }
    }

    // The right-hand column: file, About, line style, magnifier.
    Panel3 = new QFrame(this);
    Panel3->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel3->setLineWidth(1);
    PlaceScaled(Panel3, 697, 0, 156, 526);

    Bevel1 = new TBevel(TBevel::bsFrame, Panel3);
    PlaceScaled(Bevel1, 2, 3, 151, 520);
    const Qt::Alignment BottomLeft = Qt::AlignLeft | Qt::AlignBottom;
    Label8 = MakeLabel(QStringLiteral("Linienfarbe:"), BottomLeft, Panel3);
    PlaceScaled(Label8, 18, 166, 90, 22);
    Label9 = MakeLabel(QStringLiteral("Linienbreite:"), BottomLeft, Panel3);
    PlaceScaled(Label9, 18, 218, 90, 22);
    Label1 = MakeLabel(QStringLiteral("Linientransparenz:"), BottomLeft, Panel3);
    PlaceScaled(Label1, 18, 269, 130, 23);
    Bevel3 = new TBevel(TBevel::bsBottomLine, Panel3);
    PlaceScaled(Bevel3, 17, 155, 122, 10);
    Label10 = MakeLabel(QStringLiteral("Zoom:"), Qt::AlignRight | Qt::AlignVCenter, Panel3);
    {
        QPalette Pal = Label10->palette();
        Pal.setColor(QPalette::WindowText, Qt::black);
        Label10->setPalette(Pal);
    }
    PlaceScaled(Label10, 9, 345, 53, 22);
    Bevel2 = new TBevel(TBevel::bsBottomLine, Panel3);
    PlaceScaled(Bevel2, 17, 327, 122, 10);

    Panel4 = new QFrame(Panel3);
    Panel4->setFrameStyle(QFrame::NoFrame);
    Panel4->setVisible(false);
    PlaceScaled(Panel4, 9, 377, 140, 140);
    JvZoom1 = new TJvZoom(Panel4);
    PlaceScaled(JvZoom1, 0, 0, 135, 135);
    JvZoom1->SetZoomLevel(50);
    JvZoom1->SetCrosshair(true);
    JvZoom1->SetCrosshairColor(clFuchsia);
    JvZoom1->SetCrosshairSize(10);

    btn_FileOpen = new QPushButton(QStringLiteral("&Datei öffnen"), Panel3);
    btn_FileOpen->setIcon(QIcon(OpenFolderGlyph()));
    btn_FileOpen->setIconSize(QSize(GlyphSize, GlyphSize));
    PlaceScaled(btn_FileOpen, 17, 18, 122, 52);
    BitBtn1 = new QPushButton(Panel3);
    BitBtn1->setIcon(QIcon(AboutGlyph()));
    BitBtn1->setIconSize(QSize(GlyphSize, GlyphSize));
    PlaceScaled(BitBtn1, 52, 96, 48, 48);

    SpinEdit2 = new TJvSpinEdit(0, 100, 50, Panel3);
    PlaceScaled(SpinEdit2, 72, 344, 63, 22);
    SpinEdit9 = new TJvSpinEdit(1, 100, 100, Panel3);
    PlaceScaled(SpinEdit9, 18, 242, 119, 22);
    SpinEdit1 = new TJvSpinEdit(1, 100, 100, Panel3);
    PlaceScaled(SpinEdit1, 18, 293, 119, 22);
    JvColorComboBox1 = new TJvColorComboBox(Panel3);
    JvColorComboBox1->SetColorValue(clLime);
    // Wider than the classic 119 pixels, up to the labels' right edge: the
    // usual colour names ("Button face") then show whole at 96 dpi too.
    PlaceScaled(JvColorComboBox1, 18, 200, 130, 21);

    // The picture area.
    Panel1 = new TCanvasPanel(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    PlaceScaled(Panel1, 0, 0, 697, 526);
    ScrollBox1 = new TScrollBox(Panel1);
    // Like the classic scroll box it is no tab stop; the tab order runs
    // through the column and the bottom bar only.
    ScrollBox1->setFocusPolicy(Qt::NoFocus);
    ScrollBox1->setGeometry(1, 1, Panel1->width() - 2, Panel1->height() - 2);
    Image3 = new TPictureControl(ScrollBox1->Content());
    Image3->SetBitmap(&FBaseLayer);
    PlaceScaled(Image3, 0, 0, 690, 519);
    Image1 = new TPictureControl(ScrollBox1->Content());
    Image1->SetBitmap(&FDisplayLayer);
    PlaceScaled(Image1, 0, 0, 690, 519);
    Image1->raise();
    ScrollBox1->UpdateContentSize();
    ZoomBar = new TZoomBar(ScrollBox1, Image1, Image3, this);

    OpenPictureDialog1 = std::make_unique<TOpenPictureDialog>();
    OpenPictureDialog1->SetPreviewLoader(&ReadPreview);
    FPictureLoader = std::make_unique<TPictureLoader>(this);

    JvBalloonHint1 = new TJvBalloonHint(this);
    JvBalloonHint1->SetDefaultHeader(QStringLiteral("Einige Pixelgrößen"));
    JvBalloonHint2 = new TJvBalloonHint(this);
    JvBalloonHint2->SetDefaultHeader(QStringLiteral("Objektgrößen"));
    PlaceBalloons();
    LMDOneInstance1 = new TLMDOneInstance(this, this);

    // The limb tools: a check box below the open button, the rest in the
    // magnifier's place, seen while the magnifier is not.
    const auto ScaledFn = [this](int Value) { return Scaled(Value); };
    LimbPanel = new TLimbPanel(Session, Panel3);
    LimbPanel->PlaceIn(Panel4, ScaledFn);
    // The results below the picture, where the magnifier never covers them.
    ResultsPanel = new TResultsPanel(Session, ScaledFn, this);
    // Pixel size from the file, a video's frames and the series fit.
    CaptureTools = new TCaptureTools(*this);
    // "Sterne lösen", right of the About button.
    StarSolve = new TStarSolve(this, Panel3, [this] {
        return TStarSolveInput{&FBaseLayer, FPictureFileName, Edit2->text()};
    });
    PlaceScaled(StarSolve->Button, 106, 100, 33, 40);

    NameControlsForScreenReaders();
}

void TfMain::NameControlsForScreenReaders() {
    // The labels stand beside their fields but are not their buddies, and
    // two buttons show only a picture or a "?": say what each control is for.
    Edit1->setAccessibleName(QStringLiteral("Ausdehnung des Objekts in Bogensekunden"));
    Edit2->setAccessibleName(QStringLiteral("Pixelgröße der Kamera in µm"));
    Edit3->setAccessibleName(QStringLiteral("Äquivalente Brennweite in mm"));
    // Its figure differs from the headline's by about 0.1 %: say why.
    Edit3->setAccessibleDescription(
        QStringLiteral("Klassische Regel: ganze Pixel × Pixelgröße × 206 ÷ Ausdehnung"));
    Edit3->setToolTip(QStringLiteral(
        "Klassische Regel: ganze Pixel × Pixelgröße × 206 ÷ Ausdehnung.\n"
        "Das Ergebnis unter dem Bild rechnet genau (206,265, Länge auf Bruchteile eines Pixels)."));
    SpeedButton1->setAccessibleName(QStringLiteral("Hilfe zur Objektgröße"));
    SpeedButton2->setAccessibleName(QStringLiteral("Hilfe zur Pixelgröße"));
    // The flat "?" buttons say what they open when the pointer rests on them.
    SpeedButton1->setToolTip(QStringLiteral("Hilfe zur Objektgröße"));
    SpeedButton2->setToolTip(QStringLiteral("Hilfe zur Pixelgröße"));
    // The results are read by their text; the description says which is which.
    Label2->setAccessibleDescription(QStringLiteral("Startpunkt"));
    Label3->setAccessibleDescription(QStringLiteral("Aktueller Punkt oder Endpunkt"));
    Label4->setAccessibleDescription(QStringLiteral("Länge des Strichs"));
    Panel1->setAccessibleName(QStringLiteral("Bildfeld"));
    Panel2->setAccessibleName(QStringLiteral("Eingaben und Ergebnisse"));
    Panel3->setAccessibleName(QStringLiteral("Linieneinstellungen"));
    Panel4->setAccessibleName(QStringLiteral("Lupenfeld"));
    ScrollBox1->setAccessibleName(QStringLiteral("Bildausschnitt"));
    btn_FileOpen->setAccessibleName(QStringLiteral("Datei öffnen"));
    BitBtn1->setAccessibleName(QStringLiteral("Über TROSK"));
    BitBtn1->setToolTip(QStringLiteral("Über TROSK"));
    SpinEdit9->setAccessibleName(QStringLiteral("Linienbreite in Hundertstel Pixel"));
    SpinEdit1->setAccessibleName(QStringLiteral("Linientransparenz in Prozent"));
    SpinEdit2->setAccessibleName(QStringLiteral("Zoom der Lupe in Prozent"));
    JvColorComboBox1->setAccessibleName(QStringLiteral("Linienfarbe"));
    JvZoom1->setAccessibleName(QStringLiteral("Lupe"));
    Image1->setAccessibleName(QStringLiteral("Bild zum Messen"));
    Image3->setAccessibleName(QStringLiteral("Geladenes Bild"));
}

void TfMain::SetTabOrder() {
    // The reading order: the right-hand column from top to bottom, the
    // results below the picture, then the bottom bar from left to right.
    // Panel4 holds only the magnifier, which takes no focus; the limb tools
    // in its place are passed over while the magnifier covers them.
    QWidget* const Order[] = {btn_FileOpen,
                              LimbPanel->SnapBox,
                              BitBtn1,
                              StarSolve->Button,
                              JvColorComboBox1,
                              SpinEdit9,
                              SpinEdit1,
                              SpinEdit2,
                              LimbPanel->FitButton,
                              LimbPanel->ApertureEdit,
                              ResultsPanel->TakeButton,
                              static_cast<QWidget*>(ResultsPanel->List),
                              ResultsPanel->RemoveButton,
                              ResultsPanel->CopyButton,
                              Edit1,
                              Edit2,
                              btn_PlanetSize,
                              Edit3};
    QWidget* Previous = nullptr;
    for (QWidget* Current : Order) {
        if (Current->focusPolicy() == Qt::NoFocus && !Current->focusProxy()) continue;
        if (Previous) QWidget::setTabOrder(Previous, Current);
        Previous = Current;
    }
}

void TfMain::AlignControls() {
    if (!Panel2) return;
    const int W = width();
    const int H = height();
    const int BottomHeight = Scaled(526 + 84) - Scaled(526);
    const int ColumnWidth = Scaled(697 + 156) - Scaled(697);
    const int Top = std::max(0, H - BottomHeight);
    const int LeftWidth = std::max(0, W - ColumnWidth);
    Panel2->setGeometry(0, Top, W, BottomHeight);
    Panel3->setGeometry(LeftWidth, 0, ColumnWidth, Top);
    // The results take what they need to show whole; the picture the rest.
    FResultsHeight = ResultsPanel ? std::min(Top, ResultsPanel->NeededHeight(LeftWidth)) : 0;
    if (ResultsPanel) ResultsPanel->setGeometry(0, Top - FResultsHeight, LeftWidth, FResultsHeight);
    Panel1->setGeometry(0, 0, LeftWidth, Top - FResultsHeight);
    ScrollBox1->setGeometry(1, 1, std::max(0, Panel1->width() - 2),
                            std::max(0, Panel1->height() - 2));
    for (const TAnchored& A : FRightAnchored) A.Control->move(W - A.RightGap, A.Control->y());
    LayoutResults();
}

void TfMain::LayoutResults() {
    // Each result takes the width its text needs, at least its laid-out
    // width; the row grows to the left from the length's anchored right
    // edge and keeps its order and gaps, so that no text is cut and none
    // overlaps its neighbour.
    const int W = width();
    int Limit = std::numeric_limits<int>::max();  // the right neighbour's left edge
    for (const TResultSlot& Slot : FResults) {
        QLabel* Label = Slot.Label;
        const int Needed = Label->fontMetrics().horizontalAdvance(Label->text()) +
                           2 * Label->margin() + (Label->indent() > 0 ? Label->indent() : 0) + 1;
        const int Width = std::max(Slot.Width, Needed);
        const int Right = Limit == std::numeric_limits<int>::max()
                              ? W - Slot.RightGap
                              : std::min(W - Slot.RightGap, Limit - Slot.Gap);
        Label->setGeometry(Right - Width, Label->y(), Width, Label->height());
        Limit = Label->x();
    }
}

void TfMain::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    AlignControls();
    WMMinTrackSize();
}

void TfMain::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    WMMinTrackSize();
}

void TfMain::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    WMMinTrackSize();
    if (!FFrameSized && FShownSize.isEmpty()) FShownSize = size();
    // The window manager adds its frame after the window is mapped; the
    // window learns its size only then.
    if (!FFramePlaced && !FFrameWatch) {
        FFrameWatch = new QTimer(this);
        FFrameWatch->setSingleShot(true);
        FFrameWatch->setInterval(FrameWatchInterval);
        connect(FFrameWatch, &QTimer::timeout, this, &TfMain::PlaceFrame);
        FFrameWatch->start();
    }
}

void TfMain::PlaceFrame() {
    // Once the frame is known: the smallest size is the outer one, and the
    // whole window, frame included, is centred on the desktop as it was
    // meant to be at start. The window manager may place the window after
    // the first request; the watch goes on until the frame stands centred.
    // Without a window manager there is no frame, and the window placed at
    // start is already the whole window.
    const QMargins Margins = FrameMargins();
    const QScreen* Screen = screen();
    if (Margins.isNull() || !Screen || !windowHandle()) {
        if (++FFrameTries < FrameWatchTries) FFrameWatch->start();
        return;
    }
    WMMinTrackSize();
    if (!FFrameSized) {
        // Before the frame was known the limit held the client area alone to
        // the outer size; with the frame counted the client area laid out for
        // the start may fit after all (it does on a 96-dpi screen).
        FFrameSized = true;
        const QSize Start(Scaled(StartClientWidth), Scaled(StartClientHeight));
        const QSize Wanted = Start.expandedTo(minimumSize());
        // Only while the user has not sized the window yet.
        if (size() == FShownSize && size() != Wanted) resize(Wanted);
    }
    const QRect Frame = geometry().marginsAdded(Margins);
    QRect Target = Frame;
    Target.moveCenter(Screen->availableGeometry().center());
    if ((Frame.topLeft() - Target.topLeft()).manhattanLength() <= 1 ||
        ++FFrameTries >= FrameWatchTries) {
        FFramePlaced = true;
        return;
    }
    windowHandle()->setFramePosition(Target.topLeft());
    FFrameWatch->start();
}

QMargins TfMain::FrameMargins() const {
    // Asked of the window system each time: the widget's own idea of its
    // frame is taken once, before the window manager has added one.
    const QWindow* Handle = windowHandle();
    return Handle && isVisible() ? Handle->frameMargins() : QMargins();
}

int TfMain::MinTrackLogical(int Outer, double FrameOnScreen) const {
    // The limit is in the screen's own pixels. Where Qt scales the window
    // (a desktop at 109 dpi gives a ratio of 1.135) a limit in Qt's units
    // would grow with it, to 851 x 625; so it is divided back. Qt rounds the
    // client limit to the nearest screen pixel when it passes it to the
    // window system: the smallest L whose rounded L * Ratio and the frame
    // reach Outer, so that the outer size is Outer or a pixel more.
    const double Ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const double Client = Outer - 0.5 - std::max(0.0, FrameOnScreen);
    if (Client <= 0) return 0;
    return std::max(0, static_cast<int>(std::ceil(Client / Ratio - 1e-9)));
}

void TfMain::WMMinTrackSize() {
    // Qt limits the client area; the limit is for the outer size, so take off
    // the frame that the window system adds (known once the window is shown).
    // In the screen's pixels where the window manager says so; else from
    // Qt's units, each edge of which Qt rounded from the screen's pixels,
    // scaled back (the frame cannot be known closer than that).
    const QMargins Frame = FrameMargins();
    const double Ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    double Width = (Frame.left() + Frame.right()) * Ratio;
    double Height = (Frame.top() + Frame.bottom()) * Ratio;
    if (!Frame.isNull()) {
        if (const std::optional<QMargins> Native = NativeFrameMargins(this)) {
            Width = Native->left() + Native->right();
            Height = Native->top() + Native->bottom();
        }
    }
    const QSize Limit(MinTrackLogical(MinTrackWidth, Width), MinTrackLogical(MinTrackHeight, Height));
    if (minimumSize() != Limit) setMinimumSize(Limit);
}

void TfMain::PlaceBalloons() {
    // The two fields stand one above the other, each with its "?" button
    // beside it: a balloon below a field would cover the other field's
    // button, or the other balloon's header and close box. Both open upward
    // into the picture area instead, side by side in height: the pixel-size
    // balloon (lower field) right of the "?" buttons with its stem slanting
    // to its field, the object-size balloon above it with its stem straight
    // down to its field. Neither covers the other, nor a "?" button.
    constexpr int StemHeight = 14;
    const int Spacing = Scaled(6);
    const auto TopMiddle = [](const QWidget* Field) {
        return Field->mapToGlobal(QPoint(Field->width() / 2, 0));
    };
    const auto PixelBody = [this, TopMiddle, Spacing](const QSize& Body) {
        const QPoint Tip = TopMiddle(Edit2);
        const int Left = SpeedButton2->mapToGlobal(QPoint(SpeedButton2->width(), 0)).x() + Spacing;
        return QRect(QPoint(Left, Tip.y() - StemHeight - Body.height()), Body);
    };
    JvBalloonHint1->SetPlacer([TopMiddle, PixelBody](QWidget* Field, const QSize& Body) {
        return TBalloonPlace{TopMiddle(Field), PixelBody(Body)};
    });
    JvBalloonHint2->SetPlacer(
        [this, TopMiddle, PixelBody, Spacing](QWidget* Field, const QSize& Body) {
            const QRect Below = PixelBody(
                TBalloonWindow::BodySizeFor(JvBalloonHint1->DefaultHeader(), PixelSizeHint()));
            const int Left = Field->mapToGlobal(QPoint(0, 0)).x();
            return TBalloonPlace{TopMiddle(Field),
                                 QRect(QPoint(Left, Below.top() - Spacing - Body.height()), Body)};
        });
}

}  // namespace trosk
