/*
 * Pins down how the application object turns messages and escaped exceptions into error boxes. A
 * table drives the text rule on its own. The fixture then installs a recording hook, so errors
 * raised directly, in a guarded slot, from a timer or through notify arrive as caption and text
 * pairs that the tests read back. The hook sits on the one application instance, which must exist
 * before these tests run, and comes off after each. The last test builds a real message box and
 * measures it once it is on screen.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/widgets/Application.h"

using namespace trosk;

namespace {

struct BoxTextCase {
    const char* Name;
    const char* Message;
    const char* Shown;
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name and not
// the raw bytes of its pointers.
std::ostream& operator<<(std::ostream& Out, const BoxTextCase& C) { return Out << C.Name; }

class ErrorBoxText : public ::testing::TestWithParam<BoxTextCase> {};

TEST_P(ErrorBoxText, FullStopOnlyAfterCharactersSortingAfterPoint) {
    const BoxTextCase& C = GetParam();
    EXPECT_EQ(TApplication::ErrorBoxText(QString::fromUtf8(C.Message)).toStdString(), C.Shown);
}

// The last character decides: '/' (0x2F) comes just after '.' (0x2E), so "Pfad a/" gains a full
// stop, while '-' (0x2D), ',' (0x2C), ')' (0x29), '!' (0x21) and the blank (0x20) sort before it
// and stay as they are. Empty text has no last character and stays empty.
const BoxTextCase BoxTextCases[] = {
    {"Letter", "Datei a.jpg kann nicht geöffnet werden", "Datei a.jpg kann nicht geöffnet werden."},
    {"Digit", "JPEG-Fehler #42", "JPEG-Fehler #42."},
    {"Umlaut", "Bitmap ist ungültig", "Bitmap ist ungültig."},
    {"NonAsciiLast", "Größe ß", "Größe ß."},
    {"SlashSortsAfterPoint", "Pfad a/", "Pfad a/."},
    {"PointItself", "Ende.", "Ende."},
    {"Exclamation", "Achtung!", "Achtung!"},
    {"Comma", "a,", "a,"},
    {"Minus", "a-", "a-"},
    {"Parenthesis", "(a)", "(a)"},
    {"Blank", "a ", "a "},
    {"Empty", "", ""},
};

// The name becomes part of the test's name, so each must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, ErrorBoxText, ::testing::ValuesIn(BoxTextCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

struct Shown {
    QString Caption;
    QString Text;
};

class ApplicationErrors : public ::testing::Test {
protected:
    void SetUp() override {
        App = TApplication::Instance();
        ASSERT_NE(App, nullptr);
        // The lambda holds this fixture's address, so it must not stay installed once the test is
        // over.
        App->SetErrorBoxHook([this](const QString& Caption, const QString& Text) {
            Boxes.push_back({Caption, Text});
        });
    }
    void TearDown() override {
        // GoogleTest runs TearDown even after a failed assertion in SetUp, so App can still be
        // null here.
        if (App != nullptr) App->SetErrorBoxHook({});
    }
    TApplication* App = nullptr;
    std::vector<Shown> Boxes;
};

TEST_F(ApplicationErrors, TitleIsTheCaption) {
    App->SetTitle(QStringLiteral("TROSK ::: trosk :::"));
    EXPECT_EQ(App->Title(), QStringLiteral("TROSK ::: trosk :::"));
    App->ShowErrorMessage(QStringLiteral("Stream-Read-Fehler"));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("TROSK ::: trosk :::"));
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Stream-Read-Fehler."));
}

TEST_F(ApplicationErrors, ExceptionInGuardedSlotReachesTheBoxAndTheProgramGoesOn) {
    App->SetTitle(QStringLiteral("Titel"));
    QPushButton Button(QStringLiteral("Laden"));
    int Clicks = 0;
    QObject::connect(&Button, &QPushButton::clicked, [&Clicks] {
        TApplication::RunGuarded([&Clicks] {
            // Counted before the throw, so the number tells how often the slot was entered
            // although it never finishes.
            ++Clicks;
            throw std::runtime_error("Datei x.bmp kann nicht geöffnet werden");
        });
    });
    Button.show();
    QTest::mouseClick(&Button, Qt::LeftButton);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Caption, QStringLiteral("Titel"));
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Datei x.bmp kann nicht geöffnet werden."));
    // The button and the event loop still work.
    QTest::mouseClick(&Button, Qt::LeftButton);
    EXPECT_EQ(Clicks, 2);
    EXPECT_EQ(Boxes.size(), 2u);
    bool TimerRan = false;
    QTimer::singleShot(0, [&TimerRan] { TimerRan = true; });
    QTest::qWait(20);
    EXPECT_TRUE(TimerRan);
}

TEST_F(ApplicationErrors, ExceptionInTimerInsideTheEventLoop) {
    // Nothing guards this lambda: the exception leaves it while the event loop delivers the timer,
    // so it has to be caught around event delivery.
    QTimer::singleShot(0, [] { throw std::runtime_error("JPEG-Fehler #53"); });
    QTest::qWait(20);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("JPEG-Fehler #53."));
}

TEST_F(ApplicationErrors, UnknownExceptionTypeGivesGermanMessage) {
    QObject Receiver;
    // An int carries no message text, which forces the fallback message. The name starts out
    // empty, so setting it to "x" is a change and emits the signal.
    QObject::connect(&Receiver, &QObject::objectNameChanged, [] { throw 42; });
    QTimer::singleShot(0, &Receiver, [&Receiver] { Receiver.setObjectName(QStringLiteral("x")); });
    QTest::qWait(20);
    ASSERT_EQ(Boxes.size(), 1u);
    // Passing the expected text through the same rule keeps this true whether or not the message
    // brings its own full stop.
    EXPECT_EQ(Boxes[0].Text, TApplication::ErrorBoxText(TApplication::UnknownErrorMessage()));
    EXPECT_TRUE(Boxes[0].Text.startsWith(QStringLiteral("Ein unbekannter Fehler")));
}

TEST_F(ApplicationErrors, DirectNotifyCountsTheEventAsHandled) {
    class Thrower : public QObject {
    public:
        bool event(QEvent* Event) override {
            // Other events go on to QObject, so only the one sent below can throw.
            if (Event->type() == QEvent::User) throw std::runtime_error("Bitmap ist ungültig");
            return QObject::event(Event);
        }
    } Target;
    QEvent Event(QEvent::User);
    EXPECT_TRUE(App->notify(&Target, &Event));
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text, QStringLiteral("Bitmap ist ungültig."));
}

// The error box's own size follows its short message; the caption
// "TROSK ::: trosk :::" must still show whole in the title bar.
TEST(ErrorBox, IsWideEnoughForItsCaption) {
    const QString Caption = QStringLiteral("TROSK ::: trosk :::");
    const std::unique_ptr<QMessageBox> Box =
        TApplication::MakeErrorBox(Caption, QStringLiteral("Datei fehlt."), nullptr);
    Box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Box.get()));
    QFont Bold = Box->font();
    Bold.setBold(true);
    // The caption measured in bold plus four line heights: with a caption 200 pixels wide and a
    // height of 15, the box must be at least 260 wide.
    const int Needed =
        QFontMetrics(Bold).horizontalAdvance(Caption) + 4 * QFontMetrics(Bold).height();
    EXPECT_GE(Box->width(), Needed);
    EXPECT_EQ(Box->windowTitle(), Caption);
    EXPECT_EQ(Box->icon(), QMessageBox::Critical);
    EXPECT_EQ(Box->accessibleName(), QStringLiteral("Fehlermeldung"));
    Box->hide();
}

}  // namespace
