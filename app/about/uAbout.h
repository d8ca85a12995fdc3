// The About dialog: names the program, credits what it builds on, states the
// known limitation of the calculation and offers web and mail links.
#pragma once

// Qt
#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QString>

// Standard
#include <functional>

class QFrame;
class QPushButton;

namespace trosk {

// A label whose caption is an address; a click on it raises Click.
class TURLLabel : public QLabel {
    Q_OBJECT

public:
    explicit TURLLabel(const QString& Caption, QWidget* Parent = nullptr);

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool FPressed = false;
};

// The texts exactly as the program holds them ("\r\n" breaks lines).
namespace about {
QString DescriptionText();
QString LimitationText();
QString DisclaimerText();
QString RendererCreditText();
QString CalculationCreditText();
QString MakerNoticeText();
QString MakerWebLink();
QString MakerMailLink();
QString RendererWebLink();
QString ComponentLibraryWebLink();
QString CalculationWebLink();
}  // namespace about

// The picture of the close button: an open door with a landscape behind it,
// 24 x 24, its background transparent.
QPixmap DoorGlyph();

class TfAbout : public QDialog {
    Q_OBJECT

public:
    // Hands an address to the desktop; the result is of no interest.
    using TOpener = std::function<void(const QString& Address)>;

    static constexpr int ClientWidth = 592;
    static constexpr int ClientHeight = 416;

    // MainWindow: the window the dialog is centred on each time it shows.
    explicit TfAbout(QWidget* MainWindow = nullptr);

    // Replaces the desktop's handler (tests record instead).
    void SetOpener(TOpener Opener);
    static void OpenWithDesktop(const QString& Address);

    void setVisible(bool Visible) override;

    // Handlers.
    void BitBtn1Click();
    void URLLabel1Click();
    void URLLabel2Click();
    void URLLabel3Click();
    void URLLabel4Click();
    void Label1Click();

    // Controls, from top to bottom.
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText4 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* StaticText6 = nullptr;
    TURLLabel* URLLabel3 = nullptr;
    QLabel* StaticText7 = nullptr;
    TURLLabel* URLLabel4 = nullptr;
    QLabel* StaticText10 = nullptr;
    TURLLabel* Label1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QFrame* Bevel2 = nullptr;
    QLabel* Label3 = nullptr;
    TURLLabel* URLLabel1 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* Label4 = nullptr;
    TURLLabel* URLLabel2 = nullptr;
    QLabel* StaticText9 = nullptr;
    QFrame* Bevel3 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void changeEvent(QEvent* Event) override;

private:
    void CreateControls();
    void PlaceMailLink();
    void OpenCaption(const TURLLabel* Label);
    void CentreOnMainWindow();

    TOpener FOpener;
    bool FClosingByButton = false;
};

}  // namespace trosk
