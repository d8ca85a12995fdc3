/*
 * Fills a non-editable combo box with a fixed list of colours and paints the closed box itself.
 * The constructor stores each TColor as an int in the item data; reading, selecting and drawing
 * the icons work from that data. A new selection, by the user or by SetColorValue, arrives through
 * currentIndexChanged, which refreshes the tool tip and then raises Changed. UpdateSwatches
 * derives the icon size from the font, and the closed box is laid out from that size.
 */
#include "platform/widgets/JvColorComboBox.h"

// Qt
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

// Standard
#include <algorithm>

// Local
#include "platform/widgets/ColorConstants.h"

namespace trosk {

namespace {

// ColorToRgb delivers red in the lowest byte and blue in the third: 0xFF8000 becomes red 0, green
// 128, blue 255.
QColor ToQColor(TColor Color) {
    const int32_t Rgb = ColorToRgb(Color);
    return QColor(Rgb & 0xFF, (Rgb >> 8) & 0xFF, (Rgb >> 16) & 0xFF);
}

QIcon Swatch(TColor Color, const QSize& Size) {
    QPixmap Picture(Size);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setPen(QColor(0, 0, 0));
    Painter.setBrush(ToQColor(Color));
    // The outline reaches one pixel past the rectangle's width and height, so a 15 by 12 picture
    // needs a rectangle of 14 by 11.
    Painter.drawRect(QRect(QPoint(0, 0), Size).adjusted(0, 0, -1, -1));
    return QIcon(Picture);
}

// Some desktop styles open a combo box's list as a menu over the whole
// screen height and ignore the number of rows to show. The colour list is
// long: it opens as a scrolling list below the box instead.
class TListPopupStyle : public QProxyStyle {
public:
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Return) const override {
        if (Hint == QStyle::SH_ComboBox_Popup) return 0;
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};

// Gap between the swatch and the name, and the field's inner margin.
constexpr int SwatchGap = 3;
constexpr int FieldMargin = 2;

}  // namespace

const std::vector<std::pair<TColor, QString>>& TJvColorComboBox::Entries() {
    // Built at the first call and shared by all boxes. The constructor selects index 10, so an
    // entry inserted above Lime shifts the starting colour.
    static const std::vector<std::pair<TColor, QString>> List = {
        {clBlack, QStringLiteral("Black")},
        {clMaroon, QStringLiteral("Maroon")},
        {clGreen, QStringLiteral("Green")},
        {clOlive, QStringLiteral("Olive green")},
        {clNavy, QStringLiteral("Navy blue")},
        {clPurple, QStringLiteral("Purple")},
        {clTeal, QStringLiteral("Teal")},
        {clGray, QStringLiteral("Gray")},
        {clSilver, QStringLiteral("Silver")},
        {clRed, QStringLiteral("Red")},
        {clLime, QStringLiteral("Lime")},
        {clYellow, QStringLiteral("Yellow")},
        {clBlue, QStringLiteral("Blue")},
        {clFuchsia, QStringLiteral("Fuchsia")},
        {clAqua, QStringLiteral("Aqua")},
        {clWhite, QStringLiteral("White")},
        {clMoneyGreen, QStringLiteral("Money green")},
        {clSkyBlue, QStringLiteral("Sky blue")},
        {clCream, QStringLiteral("Cream")},
        {clMedGray, QStringLiteral("Medium gray")},
        {clScrollBar, QStringLiteral("Scrollbar")},
        {clBackground, QStringLiteral("Desktop background")},
        {clActiveCaption, QStringLiteral("Active window title bar")},
        {clInactiveCaption, QStringLiteral("Inactive window title bar")},
        {clMenu, QStringLiteral("Menu background")},
        {clWindow, QStringLiteral("Window background")},
        {clWindowFrame, QStringLiteral("Window frame")},
        {clMenuText, QStringLiteral("Menu text")},
        {clWindowText, QStringLiteral("Window text")},
        {clCaptionText, QStringLiteral("Active window title bar text")},
        {clActiveBorder, QStringLiteral("Active window border")},
        {clInactiveBorder, QStringLiteral("Inactive window border")},
        {clAppWorkSpace, QStringLiteral("Application workspace")},
        {clHighlight, QStringLiteral("Selection background")},
        {clHighlightText, QStringLiteral("Selection text")},
        {clBtnFace, QStringLiteral("Button face")},
        {clBtnShadow, QStringLiteral("Button shadow")},
        {clGrayText, QStringLiteral("Dimmed text")},
        {clBtnText, QStringLiteral("Button text")},
        {clInactiveCaptionText, QStringLiteral("Inactive window title bar text")},
        {clBtnHighlight, QStringLiteral("Button highlight")},
        {cl3DDkShadow, QStringLiteral("Dark shadow 3D elements")},
        {cl3DLight, QStringLiteral("Highlight 3D elements")},
        {clInfoText, QStringLiteral("Tooltip text")},
        {clInfoBk, QStringLiteral("Tooltip background")},
    };
    return List;
}

TJvColorComboBox::TJvColorComboBox(QWidget* Parent) : QComboBox(Parent) {
    setEditable(false);
    setMaxVisibleItems(16);
    // The proxy follows the application's style; it belongs to the box.
    auto* PopupStyle = new TListPopupStyle;
    // setStyle does not take ownership; the parent link is what deletes the proxy with the box.
    PopupStyle->setParent(this);
    setStyle(PopupStyle);
    setAccessibleName(QStringLiteral("Farbauswahl"));
    // SetColorValue searches for the same int variant, so both casts must stay alike.
    for (const auto& [Color, Name] : Entries()) addItem(Name, QVariant(static_cast<int>(Color)));
    UpdateSwatches();
    // Set before the connection below, so construction raises no Changed; the tool tip therefore
    // needs its own call.
    setCurrentIndex(10);  // clLime, as the window starts
    UpdateToolTip();
    // Selecting the current entry again does not emit this signal. The tip is updated first, so a
    // receiver of Changed finds it current.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        UpdateToolTip();
        emit Changed();
    });
}

QRect TJvColorComboBox::SwatchRect() const {
    QStyleOptionComboBox Option;
    initStyleOption(&Option);
    const QRect Field =
        style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
    const QSize Size = iconSize();
    return QRect(Field.left() + FieldMargin, Field.top() + (Field.height() - Size.height()) / 2,
                 Size.width(), Size.height());
}

QRect TJvColorComboBox::TextRect() const {
    QStyleOptionComboBox Option;
    initStyleOption(&Option);
    const QRect Field =
        style()->subControlRect(QStyle::CC_ComboBox, &Option, QStyle::SC_ComboBoxEditField, this);
    // right() is the swatch's last column, hence the + 1. With the field at 4 and an icon 15 wide,
    // the swatch covers 6 to 20 and the name starts at 24.
    const int Left = SwatchRect().right() + 1 + SwatchGap;
    return QRect(Left, Field.top(), std::max(0, Field.right() - Left), Field.height());
}

void TJvColorComboBox::paintEvent(QPaintEvent*) {
    // The frame and the arrow as the style draws them; swatch and name with
    // narrower margins than the style's, so that names such as "Button face"
    // fit the box at 96 pixels per inch.
    QStylePainter Painter(this);
    QStyleOptionComboBox Option;
    initStyleOption(&Option);
    // Emptied so that a style cannot draw text or icon under the ones painted below.
    Option.currentText.clear();
    Option.currentIcon = QIcon();
    Painter.drawComplexControl(QStyle::CC_ComboBox, Option);
    Painter.drawPixmap(SwatchRect().topLeft(), itemIcon(currentIndex()).pixmap(iconSize()));
    const QRect Text = TextRect();
    Painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // Elided to the width it is drawn in, so a long name ends in an ellipsis instead of running
    // under the arrow.
    Painter.drawText(Text, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, Text.width()));
}

void TJvColorComboBox::UpdateToolTip() {
    // The longest names do not fit the box; the tip shows them whole.
    setToolTip(QStringLiteral("Linienfarbe: ") + currentText());
}

TColor TJvColorComboBox::ColorValue() const {
    const QVariant Data = currentData();
    // currentData is invalid when nothing is selected; black is returned then.
    return Data.isValid() ? static_cast<TColor>(Data.toInt()) : clBlack;
}

void TJvColorComboBox::SetColorValue(TColor Color) {
    // Compares the TColor value, not the colour it resolves to: a system colour that looks white
    // does not select White.
    const int Index = findData(QVariant(static_cast<int>(Color)));
    if (Index >= 0) setCurrentIndex(Index);
}

void TJvColorComboBox::UpdateSwatches() {
    // Four pixels less than the text height, but at least 8; the width is a quarter more. A font
    // 16 high gives 15 by 12.
    const int Side = qMax(8, fontMetrics().height() - 4);
    const QSize Size(Side + Side / 4, Side);
    setIconSize(Size);
    for (int I = 0; I < count(); ++I)
        setItemIcon(I, Swatch(static_cast<TColor>(itemData(I).toInt()), Size));
}

void TJvColorComboBox::changeEvent(QEvent* Event) {
    QComboBox::changeEvent(Event);
    // The swatch size depends on the font, and the pictures hold colours already resolved, so
    // either change needs new ones. While the list is still empty, this just sets the icon size.
    if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::FontChange)
        UpdateSwatches();
}

}  // namespace trosk
