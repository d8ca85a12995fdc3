// The About dialog: its texts, fonts and places, its window flags, the close
// button and Escape, centring on the main window, and the links it opens.
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/about/uAbout.h"

namespace trosk {
namespace {

// The texts carry CRLF line ends while the labels hold bare LF; this converts the expected side so
// that both can be compared exactly. Text is taken by value, so the caller's string stays as it
// was.
QString Shown(QString Text) { return Text.replace(QLatin1String("\r\n"), QLatin1String("\n")); }

// Gives each test a main window already on the screen and a new dialog that is still hidden. The
// dialog's opener is replaced by one that appends to Opened, so tests read there which addresses a
// click has asked for.
class AboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Main = std::make_unique<QWidget>();
        Main->setGeometry(150, 120, 853, 610);
        Main->show();
        // If the window never appears, the fatal failure in SetUp makes GoogleTest skip the test
        // body, which would otherwise use a null About.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
        About = new TfAbout(Main.get());
        About->SetOpener([this](const QString& Address) { Opened.push_back(Address); });
    }
    // About is not deleted by hand: it was created with Main as its parent, and Qt deletes
    // children with their parent. Doing it here also ends the dialog while Opened, which its
    // opener writes to, still exists.
    void TearDown() override { Main.reset(); }

    void Show() {
        // open() returns at once, unlike exec(), so the test can go on to send keys and clicks. A
        // failed ASSERT in this helper leaves only the helper, not the test that called it.
        About->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(About));
    }

    std::unique_ptr<QWidget> Main;
    TfAbout* About = nullptr;
    QStringList Opened;
};

TEST(AboutTexts, HeldExactly) {
    EXPECT_EQ(
        about::DescriptionText(),
        QStringLiteral("Mit diesem Programm kann man mit einem \"Mausstrich\" die äquivalente "
                       "Brennweite eines optischen Systems ausrechnen. Man benötigt dazu nur die "
                       "Länge des zu messenden Objektes in Bogensekunden und die Pixelgröße des "
                       "Detektors.\r\n"));
    // The blanks after the line breaks indent the text and count in the comparison, as does the
    // single one at the end.
    EXPECT_EQ(about::LimitationText(),
              QStringLiteral("Bekannte Fehler:\r\n  o Die korrekte Berechnung erfolgt unter der "
                             "Voraussetzung, dass der Detektor\r\n     quadratische Pixel besitzt. "
                             "Rechteckige Pixel werden nicht berücksichtigt. "));
    EXPECT_EQ(
        about::DisclaimerText(),
        QStringLiteral("Diese Software ist Freeware und \"ist wie sie ist\". Es werden keinerlei "
                       "Garantien übernommen!"));
    // From here on only the beginnings and ends are pinned; the names and addresses in between may
    // change without breaking the test.
    EXPECT_TRUE(about::RendererCreditText().startsWith(QStringLiteral("AaLines von ")));
    EXPECT_TRUE(about::RendererCreditText().endsWith(QStringLiteral("\r\n")));
    EXPECT_TRUE(about::CalculationCreditText().startsWith(QStringLiteral("Berechnungen nach ")));
    EXPECT_TRUE(about::MakerMailLink().startsWith(QStringLiteral("mailto:")));
    EXPECT_TRUE(about::MakerMailLink().endsWith(QStringLiteral("?subject=TROSK")));
    // Each web address opens as a web page, as the desktop's shell reads it.
    for (const QString& Web : {about::MakerWebLink(), about::RendererWebLink(),
                               about::ComponentLibraryWebLink(), about::CalculationWebLink()}) {
        const QUrl Url = QUrl::fromUserInput(Web);
        EXPECT_TRUE(Url.isValid()) << Web.toStdString();
        EXPECT_TRUE(Url.scheme().startsWith(QStringLiteral("http"))) << Web.toStdString();
        EXPECT_FALSE(Url.host().isEmpty()) << Web.toStdString();
    }
}

// One label's expected look, found by its object name. Text is what the label must return, with
// its line ends already converted.
struct TControlRow {
    const char* Name;
    QString Text;
    QRect Place;  // width 0: the label takes the size of its text
    const char* Family;
    int PixelSize;
    bool Bold, Italic, Underline;
    QColor Colour;  // invalid: the dialog's text colour
};

const QColor Blue(0, 0, 255);
const QColor Black(0, 0, 0);

// Built at each call, so the texts come from the about functions while the test runs. The three
// texts that contain line breaks go through Shown; the others are compared as they are. The order
// of the rows has no meaning, since each label is looked up by name.
std::vector<TControlRow> ControlRows() {
    return {
        {"StaticText1", "TROSK", {196, 9, 200, 32}, "Verdana", 21, true, false, false, Blue},
        {"StaticText2", ":: trosk ::", {100, 41, 392, 20}, "Verdana", 11, true, false, false, Blue},
        {"StaticText4",
         Shown(about::DescriptionText()),
         {16, 73, 561, 48},
         "Verdana",
         11,
         false,
         false,
         false,
         Black},
        {"Label2",
         "Teile dieser Software basieren auf:",
         {48, 132, 177, 25},
         "MS Shell Dlg 2",
         11,
         false,
         false,
         false,
         {}},
        {"StaticText6",
         Shown(about::RendererCreditText()),
         {64, 158, 0, 0},
         "MS Shell Dlg 2",
         11,
         false,
         false,
         false,
         {}},
        {"URLLabel3",
         about::RendererWebLink(),
         {331, 157, 0, 0},
         "Tahoma",
         11,
         false,
         false,
         true,
         Blue},
        {"StaticText7",
         "Komponenten der OpenSource Bibliothek JEDI-VCL",
         {64, 171, 0, 0},
         "MS Shell Dlg 2",
         11,
         false,
         false,
         false,
         {}},
        {"URLLabel4",
         about::ComponentLibraryWebLink(),
         {331, 170, 0, 0},
         "Tahoma",
         11,
         false,
         false,
         true,
         Blue},
        {"StaticText10",
         about::CalculationCreditText(),
         {64, 184, 0, 0},
         "MS Shell Dlg 2",
         11,
         false,
         false,
         false,
         {}},
        {"Label1",
         about::CalculationWebLink(),
         {331, 183, 0, 0},
         "Tahoma",
         11,
         false,
         false,
         true,
         Blue},
        {"StaticText3",
         Shown(about::LimitationText()),
         {48, 208, 465, 65},
         "MS Shell Dlg 2",
         11,
         false,
         false,
         false,
         {}},
        {"Label3", "Web:", {360, 296, 41, 18}, "Tahoma", 11, true, false, false, {}},
        {"URLLabel1",
         about::MakerWebLink(),
         {406, 297, 139, 21},
         "Verdana",
         11,
         true,
         false,
         true,
         Blue},
        {"StaticText5",
         about::MakerNoticeText(),
         {32, 310, 225, 24},
         "Verdana",
         13,
         true,
         false,
         false,
         Black},
        // Placed by the width of the mail link's caption (MailLinkShowsItsWholeCaption).
        {"Label4", "eMail:", {}, "Tahoma", 11, true, false, false, {}},
        {"URLLabel2", about::MakerMailLink(), {}, "Verdana", 11, true, false, true, Blue},
        {"StaticText9",
         about::DisclaimerText(),
         {57, 354, 0, 0},
         "Tahoma",
         11,
         false,
         true,
         false,
         {}},
    };
}

TEST_F(AboutTest, EveryControlHasItsTextFontAndPlace) {
    for (const TControlRow& Row : ControlRows()) {
        SCOPED_TRACE(Row.Name);
        // The links are found as QLabel too, because TURLLabel derives from it. A missing label
        // ends the test, as the checks below need the pointer; their own failures are collected
        // and carry the row's name.
        auto* Label = About->findChild<QLabel*>(QString::fromUtf8(Row.Name));
        ASSERT_NE(Label, nullptr);
        EXPECT_EQ(Label->text(), Row.Text);
        if (Row.Place.isNull()) {
        } else if (Row.Place.width() > 0) {
            EXPECT_EQ(Label->geometry(), Row.Place);
        } else {
            EXPECT_EQ(Label->pos(), Row.Place.topLeft());
            EXPECT_EQ(Label->size(), Label->sizeHint());
        }
        const QFont Font = Label->font();
        // families() gives the family asked for, not the one the system put in its place, so this
        // holds on a machine without Verdana or Tahoma. value(0) yields an empty string if no
        // family was set.
        EXPECT_EQ(Font.families().value(0), QString::fromUtf8(Row.Family));
        // pixelSize() is -1 for a font sized in points, so the font must have been set in pixels.
        EXPECT_EQ(Font.pixelSize(), Row.PixelSize);
        EXPECT_EQ(Font.bold(), Row.Bold);
        EXPECT_EQ(Font.italic(), Row.Italic);
        EXPECT_EQ(Font.underline(), Row.Underline);
        // Rows with {} as their colour skip this check.
        if (Row.Colour.isValid()) {
            EXPECT_EQ(Label->palette().color(QPalette::WindowText), Row.Colour);
        }
    }
}

// Compares pointers, so a name given to the wrong widget is noticed. The other tests that search
// by name depend on this match.
TEST_F(AboutTest, ControlsAreNamedAsTheirMembers) {
    EXPECT_EQ(About->findChild<QLabel*>(QStringLiteral("StaticText1")), About->StaticText1);
    EXPECT_EQ(About->findChild<QLabel*>(QStringLiteral("URLLabel2")), About->URLLabel2);
    EXPECT_EQ(About->findChild<QLabel*>(QStringLiteral("Label1")), About->Label1);
    EXPECT_EQ(About->findChild<QPushButton*>(QStringLiteral("BitBtn1")), About->BitBtn1);
    EXPECT_EQ(About->objectName(), QStringLiteral("fAbout"));
}

TEST_F(AboutTest, AlignmentsAndLinkCursors) {
    // The & form asks for one flag and lets others stand beside it; the EXPECT_EQ lines below
    // accept exactly the two flags named.
    EXPECT_TRUE(About->StaticText1->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(About->StaticText2->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(About->StaticText9->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(About->Label2->alignment() & Qt::AlignBottom);
    EXPECT_EQ(About->Label3->alignment(), Qt::AlignRight | Qt::AlignBottom);
    EXPECT_EQ(About->Label4->alignment(), Qt::AlignRight | Qt::AlignBottom);
    EXPECT_TRUE(About->URLLabel1->alignment() & Qt::AlignVCenter);
    EXPECT_TRUE(About->URLLabel2->alignment() & Qt::AlignVCenter);
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QLabel* Link :
         {static_cast<QLabel*>(About->URLLabel1), static_cast<QLabel*>(About->URLLabel2),
          static_cast<QLabel*>(About->URLLabel3), static_cast<QLabel*>(About->URLLabel4),
          static_cast<QLabel*>(About->Label1)})
        EXPECT_EQ(Link->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(AboutTest, FormHasFixedSizeNoCloseBoxAndNoSystemMenu) {
    EXPECT_EQ(About->windowTitle(), QStringLiteral("About"));
    // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
    EXPECT_EQ(About->minimumSize(), QSize(592, 416));
    EXPECT_EQ(About->maximumSize(), QSize(592, 416));
    const Qt::WindowFlags Flags = About->windowFlags();
    // This hint switches off the platform's default title bar buttons, so that just the flags
    // named explicitly apply. Without it Qt could add the close box again.
    EXPECT_TRUE(Flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(Flags.testFlag(Qt::WindowTitleHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(About->font().families().value(0), QStringLiteral("MS Shell Dlg 2"));
    EXPECT_EQ(About->font().pixelSize(), 11);
    EXPECT_FALSE(About->isVisible());  // created hidden
}

TEST_F(AboutTest, CloseButtonLooksAsDescribedAndIsTheOnlyFocus) {
    EXPECT_EQ(About->BitBtn1->text(), QStringLiteral("schließen"));
    EXPECT_EQ(About->BitBtn1->geometry(), QRect(246, 382, 100, 30));
    EXPECT_EQ(About->BitBtn1->iconSize(), QSize(24, 24));
    // Enter does not depend on a default button here: it reaches the button through the keyboard
    // focus.
    EXPECT_FALSE(About->BitBtn1->isDefault());
    // findChildren searches all levels, so a new control that takes the focus fails here, even
    // when nested in another widget.
    for (QWidget* Child : About->findChildren<QWidget*>())
        if (Child != About->BitBtn1) {
            EXPECT_EQ(Child->focusPolicy(), Qt::NoFocus) << Child->metaObject()->className();
        }
    // The dialog has to be shown first, as focusWidget() only knows a widget in the active window.
    Show();
    EXPECT_EQ(QApplication::focusWidget(), About->BitBtn1);
}

TEST(DoorGlyphTest, TwentyFourSquareWithATransparentBackground) {
    // A QPixmap needs a running GUI application, even though this test uses no dialog.
    const QPixmap Door = DoorGlyph();
    ASSERT_EQ(Door.size(), QSize(24, 24));
    const QImage Image = Door.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(Image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(Image.pixel(23, 0)), 0);
    EXPECT_EQ(qAlpha(Image.pixel(12, 12)), 255);
    // Counts opaque pixels of pure fuchsia. The mask strips the alpha byte before the comparison,
    // and transparent pixels are left out because their colour is not seen.
    int Fuchsia = 0;
    for (int Y = 0; Y < 24; ++Y)
        for (int X = 0; X < 24; ++X)
            if (qAlpha(Image.pixel(X, Y)) == 255 && (Image.pixel(X, Y) & 0xFFFFFF) == 0xFF00FF)
                ++Fuchsia;
    EXPECT_EQ(Fuchsia, 0);
}

// A plain QDialog rejects itself on Escape, so the dialog has to swallow the key. Events are
// processed before the check so that a close still waiting in the queue would show.
TEST_F(AboutTest, EscapeDoesNothing) {
    Show();
    QTest::keyClick(About, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(About->isVisible());
}

TEST_F(AboutTest, EnterOrSpaceOnTheFocusedButtonCloses) {
    // The second round opens the same dialog again, so it also shows that the focus returns to the
    // button after a close.
    for (Qt::Key Key : {Qt::Key_Return, Qt::Key_Space}) {
        Show();
        ASSERT_EQ(QApplication::focusWidget(), About->BitBtn1);
        QTest::keyClick(About->BitBtn1, Key);
        // Polls for up to five seconds, so a close that comes by way of the event loop passes as
        // well.
        QTRY_VERIFY_WITH_TIMEOUT(!About->isVisible(), 5000);
        EXPECT_EQ(About->result(), QDialog::Rejected);
    }
}

TEST_F(AboutTest, ShownModallyAndKeptBetweenShowings) {
    for (int Round = 0; Round < 2; ++Round) {
        // Has to be queued before exec(), which blocks in its own event loop; the timer fires
        // inside that loop. The click at its end is what lets exec() return, so without it the
        // test would hang.
        QTimer::singleShot(0, About, [this] {
            EXPECT_TRUE(About->isVisible());
            EXPECT_TRUE(About->isModal());
            EXPECT_EQ(QApplication::activeModalWidget(), About);
            About->BitBtn1->click();
        });
        // The second round would work on a dangling pointer if closing deleted the dialog; closing
        // must only hide it.
        EXPECT_EQ(About->exec(), QDialog::Rejected);
        EXPECT_FALSE(About->isVisible());
        EXPECT_EQ(About->StaticText1->text(), QStringLiteral("TROSK"));
    }
}

TEST_F(AboutTest, CentredOnTheMainWindowWhereverItIs) {
    for (const QPoint& Where : {QPoint(150, 120), QPoint(10, 30), QPoint(400, 200)}) {
        Main->move(Where);
        // Moving a window is a request to the window system, so wait until the new position is
        // reported before the dialog takes its place from it.
        QTRY_COMPARE_WITH_TIMEOUT(Main->pos(), Where, 5000);
        Show();
        // One pixel is allowed because centres are whole numbers. At x 150 the main window, 853
        // wide, has its centre at 576; the dialog, 592 wide with its left edge at 280, has it at
        // 575.
        EXPECT_LE((About->geometry().center() - Main->geometry().center()).manhattanLength(), 1)
            << Where.x() << "," << Where.y();
        // Closed in every round, so that the next Show has to work out the place again.
        About->BitBtn1->click();
        ASSERT_FALSE(About->isVisible());
    }
}

// Address is a function rather than a string, so the row's text is fetched when it is compared.
struct TLinkRow {
    const char* Name;
    QString (*Address)();
};

TEST_F(AboutTest, EachLinkOpensItsOwnCaptionAndLeavesTheDialogOpen) {
    const TLinkRow Rows[] = {
        {"URLLabel1", &about::MakerWebLink},    {"URLLabel2", &about::MakerMailLink},
        {"URLLabel3", &about::RendererWebLink}, {"URLLabel4", &about::ComponentLibraryWebLink},
        {"Label1", &about::CalculationWebLink},
    };
    Show();
    for (const TLinkRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        // Emptied before each click, so a size of one below proves that this click opened one
        // address and no more.
        Opened.clear();
        auto* Label = About->findChild<TURLLabel*>(QString::fromUtf8(Row.Name));
        ASSERT_NE(Label, nullptr);
        EXPECT_EQ(Label->text(), Row.Address());
        // Three pixels from the left edge, halfway down, is on the label whatever its text's
        // width. mouseClick delivers the events directly, so the result can be read without
        // waiting.
        QTest::mouseClick(Label, Qt::LeftButton, Qt::NoModifier, QPoint(3, Label->height() / 2));
        ASSERT_EQ(Opened.size(), 1);
        EXPECT_EQ(Opened.front(), Row.Address());
        EXPECT_TRUE(About->isVisible());
    }
    // The caption as it reads at the moment of the click is what opens.
    About->URLLabel1->setText(QStringLiteral("https://example.com/anders"));
    Opened.clear();
    // Calls the click handler directly, with no mouse event; it must read the label's current text
    // and not the address it was built with.
    About->URLLabel1Click();
    EXPECT_EQ(Opened, QStringList{QStringLiteral("https://example.com/anders")});
}

TEST_F(AboutTest, MailLinkCarriesTheSubject) {
    const QUrl Url(about::MakerMailLink());
    EXPECT_EQ(Url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(Url.query(), QStringLiteral("subject=TROSK"));
    // A mailto URL has no host; the mail address is its path, and the subject is the query checked
    // above.
    EXPECT_TRUE(Url.path().contains(QLatin1Char('@')));
}

TEST_F(AboutTest, APressOutsideOrAnotherButtonOpensNothing) {
    Show();
    // A link ignores the right button, and a left click on an ordinary label opens nothing either.
    QTest::mouseClick(About->URLLabel1, Qt::RightButton, Qt::NoModifier, QPoint(3, 5));
    QTest::mouseClick(About->StaticText5, Qt::LeftButton, Qt::NoModifier, QPoint(3, 5));
    EXPECT_TRUE(Opened.isEmpty());
}

// The mail link shows its caption whole, inside the dialog, with "eMail:"
// beside it and clear of the maker's notice.
TEST_F(AboutTest, MailLinkShowsItsWholeCaption) {
    Show();
    const TURLLabel* Link = About->URLLabel2;
    // The width is measured with the font in use, so the check also holds where another font
    // stands in for Verdana.
    EXPECT_GE(Link->width(), Link->fontMetrics().horizontalAdvance(Link->text()));
    EXPECT_TRUE(About->rect().contains(Link->geometry())) << Link->geometry().right();
    EXPECT_EQ(Link->y(), 313);
    const QLabel* Caption = About->Label4;
    EXPECT_EQ(Caption->size(), QSize(41, 18));
    EXPECT_LE(Caption->geometry().right(), Link->x());
    // Compares the drawn words, not the boxes. The caption is aligned right, so its text starts at
    // the label's right edge less the text width; that must not be left of where the notice's text
    // ends. The boxes themselves may overlap.
    EXPECT_GE(
        Caption->x() + Caption->width() - Caption->fontMetrics().horizontalAdvance(Caption->text()),
        About->StaticText5->x() +
            About->StaticText5->fontMetrics().horizontalAdvance(About->StaticText5->text()));
}

// Alt+F4 and the window manager's close end in close(): refused; the
// button still closes.
TEST_F(AboutTest, ClosesOnlyByItsButton) {
    Show();
    // close() returns false when the dialog ignores the close event.
    EXPECT_FALSE(About->close());
    // A QCloseEvent starts out accepted, so finding it not accepted shows that the dialog itself
    // refused it. sendEvent runs the handler before it returns.
    QCloseEvent Spontaneous;
    QApplication::sendEvent(About, &Spontaneous);
    EXPECT_FALSE(Spontaneous.isAccepted());
    EXPECT_TRUE(About->isVisible());
    // The button must get past the refusal above, or the dialog could not be closed at all.
    About->BitBtn1->click();
    EXPECT_FALSE(About->isVisible());
    EXPECT_EQ(About->result(), QDialog::Rejected);
}

}  // namespace
}  // namespace trosk
