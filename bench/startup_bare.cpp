// The peer of the start-up benchmark: a bare Qt Widgets window with the
// measuring window's controls, the same number of each Qt class, placed by
// hand as ours are, with Qt's default font and style and nothing else of
// ours. It ends on its first paint like the program (TROSK_EXIT_ON_FIRST_PAINT).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QWidget>

#include "platform/widgets/FirstPaint.h"

namespace {

QFrame* Frame(QWidget* Parent, int X, int Y, int W, int H) {
    auto* F = new QFrame(Parent);
    F->setFrameStyle(QFrame::Panel | QFrame::Raised);
    F->setGeometry(X, Y, W, H);
    return F;
}

QLabel* Label(const char* Text, QWidget* Parent, int X, int Y) {
    auto* L = new QLabel(QString::fromUtf8(Text), Parent);
    L->setGeometry(X, Y, 130, 22);
    return L;
}

QToolButton* ToolButton(const char* Text, QWidget* Parent, int X, int Y) {
    auto* B = new QToolButton(Parent);
    B->setText(QString::fromUtf8(Text));
    B->setGeometry(X, Y, 22, 22);
    return B;
}

// A spin field as ours is built: an edit with two small buttons.
void Spin(QWidget* Parent, int X, int Y) {
    auto* Box = new QWidget(Parent);
    Box->setGeometry(X, Y, 119, 22);
    (new QLineEdit(QStringLiteral("100"), Box))->setGeometry(0, 0, 100, 22);
    (new QToolButton(Box))->setGeometry(100, 0, 19, 11);
    (new QToolButton(Box))->setGeometry(100, 11, 19, 11);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication App(argc, argv);
    QWidget Window;
    Window.setWindowTitle(QStringLiteral("bare"));
    Window.resize(853, 610);

    // The picture area with its scrolled content, the two picture layers
    // and the zoom bar over it.
    QFrame* Picture = Frame(&Window, 0, 0, 697, 420);
    auto* Scroll = new QScrollArea(Picture);
    Scroll->setGeometry(1, 1, 695, 418);
    auto* Content = new QWidget;
    Content->resize(690, 519);
    (new QWidget(Content))->setGeometry(0, 0, 690, 519);
    (new QWidget(Content))->setGeometry(0, 0, 690, 519);
    Scroll->setWidget(Content);
    QFrame* Zoom = Frame(Picture, 480, 4, 200, 28);
    Label("100 %", Zoom, 30, 3);
    for (int I = 0; I < 5; ++I) ToolButton("+", Zoom, 2 + 36 * I, 3);

    // The results below the picture: a button, the list, two buttons, labels.
    QFrame* Results = Frame(&Window, 0, 420, 697, 106);
    (new QPushButton(QStringLiteral("&Messung übernehmen"), Results))->setGeometry(4, 4, 150, 26);
    (new QTableWidget(0, 5, Results))->setGeometry(160, 4, 400, 98);
    (new QPushButton(QStringLiteral("&Entfernen"), Results))->setGeometry(570, 4, 100, 26);
    (new QPushButton(QStringLiteral("&Kopieren"), Results))->setGeometry(570, 34, 100, 26);
    Label("Länge", Results, 4, 40);
    Label("Brennweite", Results, 4, 64);
    Label("", Results, 4, 84)->hide();

    // The right-hand column.
    QFrame* Column = Frame(&Window, 697, 0, 156, 526);
    Frame(Column, 2, 3, 151, 520);
    Frame(Column, 17, 155, 122, 10);
    Frame(Column, 17, 327, 122, 10);
    (new QPushButton(QStringLiteral("&Datei öffnen"), Column))->setGeometry(17, 18, 122, 52);
    (new QPushButton(Column))->setGeometry(52, 96, 48, 48);
    ToolButton("*", Column, 106, 100);
    (new QCheckBox(QStringLiteral("Am Rand einrasten"), Column))->setGeometry(17, 74, 130, 20);
    Label("Linienfarbe:", Column, 18, 166);
    (new QComboBox(Column))->setGeometry(18, 200, 130, 21);
    Label("Linienbreite:", Column, 18, 218);
    Spin(Column, 18, 242);
    Label("Linientransparenz:", Column, 18, 269);
    Spin(Column, 18, 293);
    Label("Zoom:", Column, 9, 345);
    Spin(Column, 72, 344);
    QFrame* Limb = Frame(Column, 9, 377, 140, 140);
    (new QPushButton(QStringLiteral("Scheibe anpassen"), Limb))->setGeometry(0, 0, 140, 26);
    Label("Öffnung mm:", Limb, 0, 30);
    (new QLineEdit(Limb))->setGeometry(0, 54, 80, 22);
    Label("", Limb, 0, 80)->hide();
    QFrame* Magnifier = Frame(Column, 9, 377, 140, 140);
    Magnifier->hide();
    (new QWidget(Magnifier))->setGeometry(0, 0, 135, 135);

    // The bottom bar: two inputs with their help buttons, results, the
    // focal length.
    QFrame* Bottom = Frame(&Window, 0, 526, 853, 84);
    (new QLineEdit(QStringLiteral("22.10"), Bottom))->setGeometry(9, 17, 68, 22);
    (new QLineEdit(QStringLiteral("5.625"), Bottom))->setGeometry(9, 52, 68, 22);
    (new QLineEdit(Bottom))->setGeometry(431, 52, 87, 22);
    ToolButton("?", Bottom, 79, 19);
    ToolButton("?", Bottom, 79, 54);
    ToolButton("P", Bottom, 401, 52);
    Label("Ausdehnung des zu vermessenden \nObjekts in Bogensekunden.", Bottom, 100, 10);
    Label("Pixelgröße der Kamera in µm", Bottom, 100, 56);
    Label("äquivalente Brennweite in mm", Bottom, 529, 54);
    Label("", Bottom, 431, 17);
    Label("", Bottom, 573, 17);
    Label("", Bottom, 715, 17);
    Label("", Bottom, 300, 17)->hide();

    trosk::ExitOnFirstPaintIfAsked(&Window);
    Window.show();
    return App.exec();
}
