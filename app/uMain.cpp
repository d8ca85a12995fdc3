#include "app/uMain.h"

// Qt
#include <QCheckBox>
#include <QPushButton>
#include <QApplication>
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
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

// Local
#include "app/EphemerisDialog.h"
#include "app/PictureLoader.h"
#include "app/LimbPanel.h"
#include "app/StarSolve.h"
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

// Colour of the bottom panel (red 240, green 202, blue 166).
const QColor Panel2Colour(240, 202, 166);

// The start marker is a circle of this radius around the press point.
constexpr int32_t MarkerRadius = 4;

// Rows per rectangle handed to the screen's repaint: small enough that a
// diagonal line does not repaint its whole bounding box.
constexpr int32_t RepaintBandRows = 32;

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

// The wait cursor while a picture loads, restored on every way out.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

QFont WindowFont(int PixelSize, bool Bold) {
    // Verdana where the desktop has it; otherwise the faces drawn after the
    // same model, then any sans face.
    QFont Font;
    Font.setFamilies({QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Bitstream Vera Sans"), QStringLiteral("Tahoma")});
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

// Saturating addition for the marker's second point: a press far outside the
// picture must not overflow.
int32_t AddClamped(int32_t A, int32_t B) {
    const int64_t Sum = int64_t{A} + B;
    return static_cast<int32_t>(std::clamp<int64_t>(Sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// The input fields' character rule for text that arrives other than by
// typing (pasted from the clipboard or the context menu, dropped, put in by
// the middle button): the same characters pass, a comma becomes a full
// stop, others are dropped, and one beep tells that something changed.
class TDecimalTextValidator : public QValidator {
public:
    TDecimalTextValidator(std::function<void()> Beep, QObject* Parent)
        : QValidator(Parent), FBeep(std::move(Beep)) {}

    State validate(QString& Input, int& Position) const override {
        QString Kept;
        Kept.reserve(Input.size());
        int NewPosition = Position;
        bool Changed = false;
        for (int I = 0; I < Input.size(); ++I) {
            const QChar Char = TfMain::FilteredChar(Input[I]);
            if (Char != Input[I]) Changed = true;
            if (Char.isNull()) {
                if (I < Position) --NewPosition;
                continue;
            }
            Kept += Char;
        }
        if (Changed) {
            Input = Kept;
            Position = std::max(0, NewPosition);
            if (FBeep) FBeep();
        }
        return Acceptable;
    }

private:
    std::function<void()> FBeep;
};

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
    setFont(WindowFont(Scaled(12), false));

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

TfMain::~TfMain() = default;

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
    PlaceScaled(Label5, 90, 10, 283, 40);
    Label6 = MakeLabel(QStringLiteral("Pixelgröße der Kamera in µm"), TopLeft, Panel2);
    PlaceScaled(Label6, 90, 56, 326, 18);
    Label7 = MakeLabel(QStringLiteral("äquivalente Brennweite in mm"), TopLeft, Panel2);
    Label7->setFont(WindowFont(Scaled(15), true));
    PlaceScaled(Label7, 529, 54, 273, 18);

    SpeedButton1 = new QToolButton(Panel2);
    SpeedButton1->setText(QStringLiteral("?"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    PlaceScaled(SpeedButton1, 67, 19, 18, 19);
    SpeedButton2 = new QToolButton(Panel2);
    SpeedButton2->setText(QStringLiteral("?"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    PlaceScaled(SpeedButton2, 67, 54, 18, 18);

    Edit1 = new QLineEdit(QStringLiteral("22.10"), Panel2);
    PlaceScaled(Edit1, 9, 17, 53, 22);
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
    PlaceScaled(Edit2, 9, 52, 53, 22);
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
    LimbPanel = new TLimbPanel(*this, Panel3);
    LimbPanel->PlaceIn(Panel4);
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
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    for (QLineEdit* Field : {Edit1, Edit2})
        Field->setValidator(new TDecimalTextValidator([this] { Beep(); }, Field));
    ConnectDesktopOpen();
}

void TfMain::SetTabOrder() {
    // Right-hand column first, then the bottom bar, then the picture area.
    // Panel4 holds only the magnifier, which takes no focus. The limb tools
    // come last, so the classic controls keep their order among themselves.
    QWidget* const Order[] = {SpinEdit9,
                              SpinEdit1,
                              btn_FileOpen,
                              Panel4,
                              SpinEdit2,
                              BitBtn1,
                              JvColorComboBox1,
                              Edit1,
                              Edit2,
                              btn_PlanetSize,
                              Edit3,
                              LimbPanel->SnapBox,
                              LimbPanel->FitButton,
                              LimbPanel->ApertureEdit,
                              StarSolve->Button};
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
    Panel2->setGeometry(0, Top, W, BottomHeight);
    Panel3->setGeometry(std::max(0, W - ColumnWidth), 0, ColumnWidth, Top);
    Panel1->setGeometry(0, 0, std::max(0, W - ColumnWidth), Top);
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

int TfMain::MinTrackLogical(int Outer, int FrameBefore, int FrameAfter) const {
    // The limit is in the screen's own pixels. Where Qt scales the window
    // (a desktop at 109 dpi gives a ratio of 1.135) a limit in Qt's units
    // would grow with it, to 851 x 625; so it is divided back. The frame's
    // edges come in Qt's units, each rounded from the screen's pixels: the
    // thinnest edge that rounds so is taken, so that the outer size never
    // falls short. Qt rounds the client limit to the nearest screen pixel
    // when it passes it to the window system.
    const double Ratio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    const auto OnScreen = [Ratio](int Length) {
        return Length <= 0 ? 0 : static_cast<int>(std::ceil((Length - 0.5) * Ratio - 1e-9));
    };
    const int Client = Outer - OnScreen(FrameBefore) - OnScreen(FrameAfter);
    if (Client <= 0) return 0;
    // The smallest L with round(L * Ratio) >= Client.
    return static_cast<int>(std::ceil((Client - 0.5) / Ratio - 1e-9));
}

void TfMain::WMMinTrackSize() {
    // Qt limits the client area; the limit is for the outer size, so take off
    // the frame that the window system adds (known once the window is shown).
    const QMargins Frame = FrameMargins();
    const QSize Limit(MinTrackLogical(MinTrackWidth, Frame.left(), Frame.right()),
                      MinTrackLogical(MinTrackHeight, Frame.top(), Frame.bottom()));
    if (minimumSize() != Limit) setMinimumSize(Limit);
}

void TfMain::Image1MouseDown(int X, int Y) {
    if (Loading()) return;  // the picture is about to be replaced
    if (LimbPanel && HasPicture()) LimbPanel->Forget();
    StrokeMeter.Press(X, Y);
}

void TfMain::Image1MouseMove(int X, int Y) {
    if (Loading()) return;
    StrokeMeter.Move(X, Y);
}

void TfMain::Image1MouseUp(int X, int Y) {
    if (Loading()) return;
    // With snapping on, the release measures between the snapped ends.
    if (!LimbPanel || !LimbPanel->Release(X, Y)) StrokeMeter.Release(X, Y);
}

void TfMain::ComboBox1Click() {
    if (HasPicture()) DrawIt();
}

void TfMain::BitBtn1Click() {
    // A modal dialog would hold the finished load back until it closes.
    if (Loading()) return;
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
    // From now on the display layer covers the base layer's control
    // completely, so the screen need not paint what lies beneath it.
    Image1->setAttribute(Qt::WA_OpaquePaintEvent, true);
    Image3->InvalidateAll();
    Image1->InvalidateAll();
    LineRenderer = std::move(Renderer);
    if (LimbPanel) LimbPanel->Forget();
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
    // The fitted disc's outline, if any, in the line's style.
    if (LimbPanel) LimbPanel->DrawOutline(*LineRenderer, FDisplayLayer, FDirty);
    InvalidateDirty();
}

void TfMain::InvalidateDirty() {
    for (const TPixelRect& R : FDirty.Bands(RepaintBandRows))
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
}

void TfMain::RedrawLine() { DrawIt(); }

TScrollState TfMain::GetScroll(TScrollAxis Axis) {
    TScrollState State;
    if (Axis == TScrollAxis::Horizontal) {
        State.Shown = ScrollBox1->HorzBarShown();
        State.Position = ScrollBox1->HorzPosition();
        State.ViewSize = ScrollBox1->width();
    } else {
        State.Shown = ScrollBox1->VertBarShown();
        State.Position = ScrollBox1->VertPosition();
        State.ViewSize = ScrollBox1->height();
    }
    return State;
}

void TfMain::SetScroll(TScrollAxis Axis, int32_t Position) {
    if (Axis == TScrollAxis::Horizontal)
        ScrollBox1->SetHorzPosition(Position);
    else
        ScrollBox1->SetVertPosition(Position);
}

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
    FEphemeris->SetPictureFile(FPictureFileName);
    if (FEphemeris->exec() != QDialog::Accepted) return;
    const QString Diameter = FEphemeris->ChosenDiameterText();
    if (Diameter.isEmpty()) return;
    Edit1->setText(Diameter);
    // A finished stroke shows its focal length: work it out again with the
    // new extent, as its release did.
    if (HasPicture() && !StrokeMeter.Drawing() && !Edit3->text().isEmpty())
        StrokeMeter.Release(StrokeMeter.CurrentX(), StrokeMeter.CurrentY());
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

void TfMain::SpeedButton1Click() {
    JvBalloonHint2->ActivateHint(Edit1, PlanetSizeHint(), QString(), 5000);
}

void TfMain::SpeedButton2Click() {
    JvBalloonHint1->ActivateHint(Edit2, PixelSizeHint(), QString(), 5000);
}

void TfMain::SetBeepHook(std::function<void()> Beep) { FBeep = std::move(Beep); }

QChar TfMain::FilteredChar(QChar Char) {
    const char16_t Code = Char.unicode();
    if (Code == u'\b' || Code == u' ' || Code == u'-' || Code == u'.' ||
        (Code >= u'0' && Code <= u'9'))
        return Char;
    return Code == u',' ? QChar(u'.') : QChar();
}

void TfMain::Beep() {
    if (FBeep)
        FBeep();
    else
        QApplication::beep();
}

void TfMain::EditKeyPress(QObject*, QChar& Key) {
    const QChar Kept = FilteredChar(Key);
    if (Kept == Key) return;
    Key = Kept;
    Beep();
}

bool TfMain::eventFilter(QObject* Watched, QEvent* Event) {
    if ((Watched == Edit1 || Watched == Edit2) &&
        (Event->type() == QEvent::KeyPress || Event->type() == QEvent::InputMethod))
        return FilterTypedText(Watched, Event);
    return QWidget::eventFilter(Watched, Event);
}

bool TfMain::FilterTypedText(QObject* Field, QEvent* Event) {
    // Only typed characters pass the filter. Keys that type nothing (arrows,
    // Delete) and Tab, which moves the focus, go their usual way; so do
    // Alt combinations, which are access keys rather than typing.
    QString Typed;
    if (Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab ||
            Key->key() == Qt::Key_Delete)
            return false;
        // Enter ends the input as in any field.
        if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) return false;
        const Qt::KeyboardModifiers Modifiers = Key->modifiers();
        if ((Modifiers & Qt::AltModifier) && !(Modifiers & Qt::ControlModifier)) return false;
        // Control combinations are the field's editing shortcuts (select
        // all, copy, paste, cut, undo); AltGr, which some desktops report as
        // Control with Alt, still types characters and is filtered.
        if ((Modifiers & Qt::ControlModifier) && !(Modifiers & Qt::AltModifier)) return false;
        // The decimal key of the numeric keypad types the decimal point,
        // whatever the keyboard layout puts on it (a German one sends ",").
        if ((Modifiers & Qt::KeypadModifier) &&
            (Key->key() == Qt::Key_Comma || Key->key() == Qt::Key_Period ||
             Key->text() == QLatin1String(","))) {
            static_cast<QLineEdit*>(Field)->insert(QStringLiteral("."));
            return true;
        }
        Typed = Key->text();
    } else {
        Typed = static_cast<QInputMethodEvent*>(Event)->commitString();
    }
    if (Typed.isEmpty()) return false;

    QString Kept;
    for (QChar Char : Typed) {
        EditKeyPress(Field, Char);
        if (!Char.isNull()) Kept += Char;
    }
    if (Kept == Typed) return false;

    if (Event->type() == QEvent::InputMethod) {
        auto* Input = static_cast<QInputMethodEvent*>(Event);
        Input->setCommitString(Kept, Input->replacementStart(), Input->replacementLength());
        return false;
    }
    if (!Kept.isEmpty()) static_cast<QLineEdit*>(Field)->insert(Kept);
    return true;
}

}  // namespace trosk
