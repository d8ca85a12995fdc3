#include "app/about/uAbout.h"

// Qt
#include <QBitmap>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

// Standard
#include <algorithm>
#include <utility>

// Local
#include "app/about/AboutLinks.h"

namespace trosk {

namespace about {

QString DescriptionText() {
    return QStringLiteral(
        "Mit diesem Programm kann man mit einem \"Mausstrich\" die äquivalente Brennweite eines "
        "optischen Systems ausrechnen. Man benötigt dazu nur die Länge des zu messenden Objektes "
        "in Bogensekunden und die Pixelgröße des Detektors.\r\n");
}

QString LimitationText() {
    return QStringLiteral(
        "Bekannte Fehler:\r\n"
        "  o Die korrekte Berechnung erfolgt unter der Voraussetzung, dass der Detektor\r\n"
        "     quadratische Pixel besitzt. Rechteckige Pixel werden nicht berücksichtigt. ");
}

QString DisclaimerText() {
    return QStringLiteral(
        "Diese Software ist Freeware und \"ist wie sie ist\". Es werden keinerlei Garantien "
        "übernommen!");
}

QString RendererCreditText() {
    return QStringLiteral("AaLines von ") + QString::fromUtf8(LineRendererAuthor) +
           QStringLiteral("\r\n");
}

QString CalculationCreditText() {
    return QStringLiteral("Berechnungen nach ") + QString::fromUtf8(CalculationSource);
}

QString MakerNoticeText() { return QStringLiteral("© ") + QString::fromUtf8(MakerName); }

QString MakerWebLink() { return QString::fromUtf8(MakerWebAddress); }

QString MakerMailLink() {
    return QStringLiteral("mailto:") + QString::fromUtf8(MakerMailAddress) +
           QStringLiteral("?subject=TROSK");
}

QString RendererWebLink() { return QString::fromUtf8(MakerWebAddress); }
QString ComponentLibraryWebLink() { return QString::fromUtf8(ComponentLibraryWebAddress); }
QString CalculationWebLink() { return QString::fromUtf8(CalculationWebAddress); }

}  // namespace about

namespace {

const QColor Blue(0, 0, 255);
const QColor Black(0, 0, 0);

QFont Face(const QString& Family, int PixelSize, bool Bold = false, bool Italic = false,
           bool Underline = false) {
    // The named face where the desktop has it, else one of about the same
    // width, so that the texts fit the fixed places: Verdana is as wide as
    // DejaVu Sans, Tahoma (and the dialog face, which is Tahoma) narrower.
    const bool Wide = Family == QLatin1String("Verdana");
    QFont Font;
    Font.setFamilies(
        {Family, Wide ? QStringLiteral("DejaVu Sans") : QStringLiteral("DejaVu Sans Condensed"),
         QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(PixelSize);
    Font.setBold(Bold);
    Font.setItalic(Italic);
    Font.setUnderline(Underline);
    return Font;
}

const QString Verdana = QStringLiteral("Verdana");
const QString Tahoma = QStringLiteral("Tahoma");
const QString DialogFace = QStringLiteral("MS Shell Dlg 2");

// Line breaks as the label shows them.
QString Shown(const QString& Text) {
    QString Result = Text;
    Result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return Result;
}

void SetTextColour(QWidget* Widget, const QColor& Colour) {
    QPalette Pal = Widget->palette();
    Pal.setColor(QPalette::WindowText, Colour);
    Widget->setPalette(Pal);
}

// A separator: a sunken line along the top edge.
class TTopLineBevel : public QFrame {
public:
    explicit TTopLineBevel(QWidget* Parent) : QFrame(Parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        Painter.setPen(palette().color(QPalette::Dark));
        Painter.drawLine(0, 0, width() - 1, 0);
        Painter.setPen(palette().color(QPalette::Light));
        Painter.drawLine(0, 1, width() - 1, 1);
    }
};

// A label that keeps the given size and wraps its text inside it.
QLabel* FixedLabel(const QString& Text, const QRect& Place, Qt::Alignment Alignment,
                   QWidget* Parent) {
    auto* Label = new QLabel(Shown(Text), Parent);
    Label->setTextFormat(Qt::PlainText);
    Label->setWordWrap(true);
    Label->setAlignment(Alignment);
    Label->setGeometry(Place);
    return Label;
}

// A label that takes the size of its text.
template <typename TLabel = QLabel>
TLabel* AutoLabel(const QString& Text, const QPoint& Place, const QFont& Font, QWidget* Parent) {
    auto* Label = new TLabel(Shown(Text), Parent);
    Label->setTextFormat(Qt::PlainText);
    Label->setFont(Font);
    Label->move(Place);
    Label->adjustSize();
    return Label;
}

void MakeLink(QLabel* Label) {
    SetTextColour(Label, Blue);
    Label->setCursor(Qt::PointingHandCursor);
    Label->setToolTip(Label->text());  // in full, where the fixed place cuts it
}

}  // namespace

// ---------------------------------------------------------------------------
TURLLabel::TURLLabel(const QString& Caption, QWidget* Parent) : QLabel(Caption, Parent) {
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
}

void TURLLabel::mousePressEvent(QMouseEvent* Event) {
    FPressed = Event->button() == Qt::LeftButton;
    Event->accept();
}

void TURLLabel::mouseReleaseEvent(QMouseEvent* Event) {
    const bool Click = FPressed && Event->button() == Qt::LeftButton &&
                       rect().contains(Event->position().toPoint());
    FPressed = false;
    Event->accept();
    if (Click) emit this->Click();
}

// ---------------------------------------------------------------------------
QPixmap DoorGlyph() {
    // Drawn on the classic fuchsia background, which then becomes transparent.
    const QColor Fuchsia(255, 0, 255);
    QImage Image(24, 24, QImage::Format_RGB32);
    Image.fill(Fuchsia);
    {
        QPainter P(&Image);
        // The doorway: sky, sun, a green hill and a path.
        P.fillRect(QRect(7, 3, 12, 18), QColor(135, 196, 250));
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(255, 214, 0));
        P.drawEllipse(QRect(13, 5, 4, 4));
        P.setBrush(QColor(40, 160, 40));
        QPainterPath Hill;
        Hill.moveTo(7, 15);
        Hill.quadTo(12, 10, 19, 14);
        Hill.lineTo(19, 21);
        Hill.lineTo(7, 21);
        Hill.closeSubpath();
        P.fillPath(Hill, QColor(40, 160, 40));
        P.fillRect(QRect(12, 17, 3, 4), QColor(200, 170, 110));
        // The frame.
        P.setPen(QColor(90, 50, 20));
        P.setBrush(Qt::NoBrush);
        P.drawRect(QRect(6, 2, 13, 19));
        P.drawLine(3, 22, 21, 22);  // the sill
        // The door leaf, swung open toward the viewer on the left.
        QPolygon Leaf;
        Leaf << QPoint(6, 2) << QPoint(2, 5) << QPoint(2, 22) << QPoint(6, 21);
        P.setPen(QColor(70, 35, 10));
        P.setBrush(QColor(150, 90, 40));
        P.drawPolygon(Leaf);
        P.setPen(QColor(255, 220, 80));
        P.drawPoint(4, 13);  // the handle
    }
    QPixmap Pixmap = QPixmap::fromImage(Image);
    Pixmap.setMask(QBitmap::fromImage(Image.createMaskFromColor(Fuchsia.rgb(), Qt::MaskInColor)));
    return Pixmap;
}

// ---------------------------------------------------------------------------
TfAbout::TfAbout(QWidget* MainWindow)
    : QDialog(MainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FOpener(&TfAbout::OpenWithDesktop) {
    setObjectName(QStringLiteral("fAbout"));
    setWindowTitle(QStringLiteral("About"));
    // The layout keeps its pixel sizes on every screen; the user cannot
    // resize the dialog.
    setFixedSize(ClientWidth, ClientHeight);
    setSizeGripEnabled(false);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, Pal.color(QPalette::Button));
    setPalette(Pal);
    setAutoFillBackground(true);
    setFont(Face(DialogFace, 11));
    setModal(true);
    CreateControls();
}

void TfAbout::CreateControls() {
    StaticText1 = FixedLabel(QStringLiteral("TROSK"), QRect(196, 9, 200, 32),
                             Qt::AlignHCenter | Qt::AlignTop, this);
    StaticText1->setFont(Face(Verdana, 21, true));
    SetTextColour(StaticText1, Blue);
    StaticText2 = FixedLabel(QStringLiteral(":: trosk ::"), QRect(100, 41, 392, 20),
                             Qt::AlignHCenter | Qt::AlignTop, this);
    StaticText2->setFont(Face(Verdana, 11, true));
    SetTextColour(StaticText2, Blue);
    StaticText4 = FixedLabel(about::DescriptionText(), QRect(16, 73, 561, 48),
                             Qt::AlignLeft | Qt::AlignTop, this);
    StaticText4->setFont(Face(Verdana, 11));
    SetTextColour(StaticText4, Black);

    Bevel1 = new TTopLineBevel(this);
    Bevel1->setGeometry(8, 128, 577, 17);
    Label2 = FixedLabel(QStringLiteral("Teile dieser Software basieren auf:"),
                        QRect(48, 132, 177, 25), Qt::AlignLeft | Qt::AlignBottom, this);
    Label2->setWordWrap(false);

    const QFont DialogFont = font();
    const QFont LinkFont = Face(Tahoma, 11, false, false, true);
    StaticText6 = AutoLabel(about::RendererCreditText(), QPoint(64, 158), DialogFont, this);
    URLLabel3 = AutoLabel<TURLLabel>(about::RendererWebLink(), QPoint(331, 157), LinkFont, this);
    MakeLink(URLLabel3);
    StaticText7 = AutoLabel(QStringLiteral("Komponenten der OpenSource Bibliothek JEDI-VCL"),
                            QPoint(64, 171), DialogFont, this);
    URLLabel4 =
        AutoLabel<TURLLabel>(about::ComponentLibraryWebLink(), QPoint(331, 170), LinkFont, this);
    MakeLink(URLLabel4);
    StaticText10 = AutoLabel(about::CalculationCreditText(), QPoint(64, 184), DialogFont, this);
    Label1 = AutoLabel<TURLLabel>(about::CalculationWebLink(), QPoint(331, 183), LinkFont, this);
    MakeLink(Label1);

    StaticText3 = FixedLabel(about::LimitationText(), QRect(48, 208, 465, 65),
                             Qt::AlignLeft | Qt::AlignTop, this);
    // Leading blanks indent the lines; wrapping would eat them.
    StaticText3->setWordWrap(false);

    Bevel2 = new TTopLineBevel(this);
    Bevel2->setGeometry(7, 288, 577, 17);
    Label3 = FixedLabel(QStringLiteral("Web:"), QRect(360, 296, 41, 18),
                        Qt::AlignRight | Qt::AlignBottom, this);
    Label3->setFont(Face(Tahoma, 11, true));
    URLLabel1 = new TURLLabel(about::MakerWebLink(), this);
    URLLabel1->setGeometry(406, 297, 139, 21);
    URLLabel1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    URLLabel1->setFont(Face(Verdana, 11, true, false, true));
    MakeLink(URLLabel1);
    StaticText5 = FixedLabel(about::MakerNoticeText(), QRect(32, 310, 225, 24),
                             Qt::AlignLeft | Qt::AlignTop, this);
    StaticText5->setFont(Face(Verdana, 13, true));
    SetTextColour(StaticText5, Black);
    Label4 = FixedLabel(QStringLiteral("eMail:"), QRect(303, 313, 41, 18),
                        Qt::AlignRight | Qt::AlignBottom, this);
    Label4->setFont(Face(Tahoma, 11, true));
    URLLabel2 = new TURLLabel(about::MakerMailLink(), this);
    URLLabel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    URLLabel2->setFont(Face(Verdana, 11, true, false, true));
    MakeLink(URLLabel2);
    PlaceMailLink();
    StaticText9 =
        AutoLabel(about::DisclaimerText(), QPoint(57, 354), Face(Tahoma, 11, false, true), this);
    StaticText9->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Bevel3 = new TTopLineBevel(this);
    Bevel3->setGeometry(8, 373, 577, 17);

    BitBtn1 = new QPushButton(QIcon(DoorGlyph()), QStringLiteral("schließen"), this);
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->setGeometry(246, 382, 100, 30);
    // Enter and Space act on the button while it has the focus; it is not
    // the dialog's default button.
    BitBtn1->setDefault(false);
    BitBtn1->setAutoDefault(true);
    BitBtn1->setFocus();

    // Named as in the form, so that each control can be found by its name.
    const std::pair<QWidget*, const char*> Names[] = {
        {StaticText1, "StaticText1"}, {StaticText2, "StaticText2"},
        {StaticText4, "StaticText4"}, {Bevel1, "Bevel1"},
        {Label2, "Label2"},           {StaticText6, "StaticText6"},
        {URLLabel3, "URLLabel3"},     {StaticText7, "StaticText7"},
        {URLLabel4, "URLLabel4"},     {StaticText10, "StaticText10"},
        {Label1, "Label1"},           {StaticText3, "StaticText3"},
        {Bevel2, "Bevel2"},           {Label3, "Label3"},
        {URLLabel1, "URLLabel1"},     {StaticText5, "StaticText5"},
        {Label4, "Label4"},           {URLLabel2, "URLLabel2"},
        {StaticText9, "StaticText9"}, {Bevel3, "Bevel3"},
        {BitBtn1, "BitBtn1"}};
    for (const auto& [Control, Name] : Names) Control->setObjectName(QLatin1String(Name));

    connect(BitBtn1, &QPushButton::clicked, this, &TfAbout::BitBtn1Click);
    connect(URLLabel1, &TURLLabel::Click, this, &TfAbout::URLLabel1Click);
    connect(URLLabel2, &TURLLabel::Click, this, &TfAbout::URLLabel2Click);
    connect(URLLabel3, &TURLLabel::Click, this, &TfAbout::URLLabel3Click);
    connect(URLLabel4, &TURLLabel::Click, this, &TfAbout::URLLabel4Click);
    connect(Label1, &TURLLabel::Click, this, &TfAbout::Label1Click);
}

void TfAbout::PlaceMailLink() {
    // The mail link's caption is longer than its place of 243 pixels in the
    // faces at hand: the box takes the width of its caption and, where that
    // runs past the dialog's edge, moves left with "eMail:" beside it.
    constexpr int DesignLeft = 350;
    constexpr int DesignWidth = 243;
    constexpr int RightMargin = 8;
    constexpr int LabelGap = 6;  // between "eMail:" and the link, as laid out
    const int Width =
        std::max(DesignWidth, URLLabel2->fontMetrics().horizontalAdvance(URLLabel2->text()) + 2);
    const int Left = std::min(DesignLeft, ClientWidth - RightMargin - Width);
    URLLabel2->setGeometry(Left, 313, Width, 21);
    Label4->move(Left - LabelGap - Label4->width(), Label4->y());
}

void TfAbout::SetOpener(TOpener Opener) {
    FOpener = Opener ? std::move(Opener) : TOpener(&TfAbout::OpenWithDesktop);
}

void TfAbout::OpenWithDesktop(const QString& Address) {
    // Read as the desktop's shell reads an address typed by hand, so that a
    // bare host name opens the web browser. Where no program takes the
    // address nothing happens; the dialog stays.
    (void)QDesktopServices::openUrl(QUrl::fromUserInput(Address));
}

void TfAbout::OpenCaption(const TURLLabel* Label) {
    // The caption as it reads at the moment of the click is the address.
    FOpener(Label->text());
}

void TfAbout::BitBtn1Click() {
    // The only way out: a close from anywhere else is refused.
    FClosingByButton = true;
    close();
    FClosingByButton = false;
}

void TfAbout::closeEvent(QCloseEvent* Event) {
    // Alt+F4 and the window manager's close would end the dialog past its
    // button; the dialog closes only by the button.
    if (!FClosingByButton && isVisible()) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

void TfAbout::changeEvent(QEvent* Event) {
    // Some window managers (openbox) draw a minimise button whatever the
    // dialog asks for; a minimise is undone like any other way out that is
    // not the button. Restoring the dialog brings its main window back with
    // it, as the window manager minimised both.
    QDialog::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange && isVisible() &&
        (windowState() & Qt::WindowMinimized)) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && (windowState() & Qt::WindowMinimized))
                setWindowState(windowState() & ~Qt::WindowMinimized);
        });
    }
}
void TfAbout::URLLabel1Click() { OpenCaption(URLLabel1); }
void TfAbout::URLLabel2Click() { OpenCaption(URLLabel2); }
void TfAbout::URLLabel3Click() { OpenCaption(URLLabel3); }
void TfAbout::URLLabel4Click() { OpenCaption(URLLabel4); }
void TfAbout::Label1Click() { OpenCaption(Label1); }

void TfAbout::keyPressEvent(QKeyEvent* Event) {
    // The dialog has no cancel button: Escape does nothing.
    if (Event->key() == Qt::Key_Escape) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfAbout::setVisible(bool Visible) {
    if (Visible && !isVisible()) {
        CentreOnMainWindow();
        BitBtn1->setFocus();
    }
    QDialog::setVisible(Visible);
}

void TfAbout::CentreOnMainWindow() {
    const QWidget* Main = parentWidget() ? parentWidget()->window() : nullptr;
    QRect Area;
    if (Main && Main->isVisible())
        Area = Main->geometry();
    else if (const QScreen* Screen = screen())
        Area = Screen->availableGeometry();
    if (Area.isEmpty()) return;
    QRect Place(QPoint(0, 0), size());
    Place.moveCenter(Area.center());
    setGeometry(Place);
}

}  // namespace trosk
