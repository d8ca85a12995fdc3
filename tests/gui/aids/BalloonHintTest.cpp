// Balloon hints: header, text, where the stem points, timing, reopening,
// two at once, closing and moving with the window, and the focus left alone.
#include <QApplication>
#include <QBitmap>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/widgets/JvBalloonHint.h"

namespace trosk {
namespace {

class BalloonHintTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<QWidget>();
        Window->setGeometry(200, 200, 400, 300);
        Field1 = new QLineEdit(Window.get());
        Field1->setGeometry(9, 17, 53, 22);
        Field2 = new QLineEdit(Window.get());
        Field2->setGeometry(9, 52, 53, 22);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Window->activateWindow();
        Field2->setFocus();
        Hint1 = new TJvBalloonHint(Window.get());
        Hint1->SetDefaultHeader(QStringLiteral("Einige Pixelgrößen"));
        Hint1->SetAnimationTime(0);
        Hint2 = new TJvBalloonHint(Window.get());
        Hint2->SetDefaultHeader(QStringLiteral("Objektgrößen"));
        Hint2->SetAnimationTime(0);
    }
    void TearDown() override { Window.reset(); }

    // The balloon window of a component that has opened once (it is kept).
    static TBalloonWindow& BalloonOf(const TJvBalloonHint* Hint) {
        TBalloonWindow* Balloon = Hint->Balloon();
        if (Balloon == nullptr) throw std::logic_error("the balloon was never opened");
        return *Balloon;
    }

    std::unique_ptr<QWidget> Window;
    QLineEdit* Field1 = nullptr;
    QLineEdit* Field2 = nullptr;
    TJvBalloonHint* Hint1 = nullptr;
    TJvBalloonHint* Hint2 = nullptr;
};

TEST_F(BalloonHintTest, EmptyHeaderShowsTheDefaultHeaderAndTheTextAsGiven) {
    const QString Text = QStringLiteral("Zeile 1\r\nZeile 2");
    Hint1->ActivateHint(Field2, Text, QString(), 5000);
    ASSERT_TRUE(Hint1->Showing());
    EXPECT_EQ(BalloonOf(Hint1).Header(), QStringLiteral("Einige Pixelgrößen"));
    EXPECT_EQ(BalloonOf(Hint1).Text(), Text);

    Hint1->ActivateHint(Field2, Text, QStringLiteral("Eigener Kopf"), 5000);
    EXPECT_EQ(BalloonOf(Hint1).Header(), QStringLiteral("Eigener Kopf"));
}

TEST_F(BalloonHintTest, LineBreaksMakeTheBalloonTaller) {
    Hint1->ActivateHint(Field2, QStringLiteral("eins"), QString(), 5000);
    const int OneLine = BalloonOf(Hint1).height();
    Hint1->ActivateHint(Field2, QStringLiteral("eins\r\nzwei\r\ndrei\r\nvier\r\nfünf"), QString(),
                        5000);
    EXPECT_GT(BalloonOf(Hint1).height(),
              OneLine + 3 * QFontMetrics(BalloonOf(Hint1).font()).height() - 4);
}

TEST_F(BalloonHintTest, StemPointsAtTheMiddleOfTheFieldsLowerEdge) {
    Hint2->ActivateHint(Field1, QStringLiteral("Text"), QString(), 5000);
    TBalloonWindow* Balloon = &BalloonOf(Hint2);
    const QPoint Tip = Field1->mapToGlobal(QPoint(Field1->width() / 2, Field1->height()));
    EXPECT_EQ(Balloon->Tip(), Tip);
    ASSERT_TRUE(Balloon->OpensDownward());  // plenty of room below on the test screen
    // The stem's tip is the balloon's topmost shown pixel, right at the tip.
    EXPECT_EQ(Balloon->geometry().top(), Tip.y());
    const QPoint Local = Balloon->mapFromGlobal(Tip);
    EXPECT_TRUE(Balloon->mask().contains(Local))
        << Local.x() << "," << Local.y() << " mask " << Balloon->mask().boundingRect().x() << ","
        << Balloon->mask().boundingRect().y() << " " << Balloon->mask().boundingRect().width()
        << "x" << Balloon->mask().boundingRect().height() << " pos " << Balloon->x() << ","
        << Balloon->y();
    EXPECT_FALSE(Balloon->mask().contains(QPoint(0, 0)));  // a rounded, stemmed shape
    // The body is shown whole, not just its outline.
    const QRect Body = Balloon->rect().adjusted(8, 20, -8, -8);
    EXPECT_EQ(QRegion(Body).subtracted(Balloon->mask()), QRegion());
}

TEST_F(BalloonHintTest, OpensWithoutTakingTheFocus) {
    ASSERT_EQ(QApplication::focusWidget(), Field2);
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 5000);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), Field2);
    EXPECT_EQ(QApplication::activeWindow(), Window.get());
    TBalloonWindow* Balloon = &BalloonOf(Hint1);
    EXPECT_TRUE(Balloon->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(Balloon->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(Balloon->CloseButton()->focusPolicy(), Qt::NoFocus);
}

TEST_F(BalloonHintTest, ClosesByItselfAfterItsTime) {
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 150);
    EXPECT_TRUE(Hint1->Showing());
    QTRY_VERIFY_WITH_TIMEOUT(!Hint1->Showing(), 5000);
}

TEST_F(BalloonHintTest, ASecondOpeningStartsTheFullTimeAgain) {
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 5000);
    const int Fresh = Hint1->RemainingTime();
    EXPECT_GT(Fresh, 4500);
    EXPECT_LE(Fresh, 5000);
    QTest::qWait(400);
    const int Later = Hint1->RemainingTime();
    EXPECT_LT(Later, Fresh);
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 5000);
    EXPECT_TRUE(Hint1->Showing());
    EXPECT_GT(Hint1->RemainingTime(), Later);
}

TEST_F(BalloonHintTest, ReopeningCountsFromTheReopening) {
    // Real time: a 600 ms balloon reopened after 400 ms still shows 400 ms
    // after the reopening, when the first opening would have ended.
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 600);
    QTest::qWait(400);
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 600);
    QElapsedTimer Clock;
    Clock.start();
    QTest::qWait(300);
    if (Clock.elapsed() < 550) {
        EXPECT_TRUE(Hint1->Showing());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Hint1->Showing(), 5000);
}

TEST_F(BalloonHintTest, TwoComponentsShowAtOnce) {
    Hint2->ActivateHint(Field1, QStringLiteral("Planeten"), QString(), 5000);
    Hint1->ActivateHint(Field2, QStringLiteral("Pixel"), QString(), 5000);
    EXPECT_TRUE(Hint1->Showing());
    EXPECT_TRUE(Hint2->Showing());
    EXPECT_NE(Hint1->Balloon(), Hint2->Balloon());
    Hint1->CancelHint();
    EXPECT_TRUE(Hint2->Showing());
}

TEST_F(BalloonHintTest, ClosesByItsButton) {
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 5000);
    QToolButton* Close = BalloonOf(Hint1).CloseButton();
    EXPECT_TRUE(Close->isVisible());
    // At the top right of the balloon's body.
    EXPECT_GT(Close->geometry().center().x(), BalloonOf(Hint1).width() / 2);
    Close->click();
    EXPECT_FALSE(Hint1->Showing());
    EXPECT_EQ(Hint1->RemainingTime(), -1);
}

TEST_F(BalloonHintTest, AClickOnTheBodyClosesItToo) {
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 5000);
    TBalloonWindow& Balloon = BalloonOf(Hint1);
    QTest::mouseClick(&Balloon, Qt::RightButton, {}, Balloon.rect().center());
    EXPECT_TRUE(Hint1->Showing());
    QTest::mouseClick(&Balloon, Qt::LeftButton, {}, Balloon.rect().center());
    EXPECT_FALSE(Hint1->Showing());
}

TEST_F(BalloonHintTest, ClosesWithTheWindow) {
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 5000);
    Hint2->ActivateHint(Field1, QStringLiteral("Text"), QString(), 5000);
    Window->close();
    EXPECT_FALSE(Hint1->Showing());
    EXPECT_FALSE(Hint2->Showing());
}

TEST_F(BalloonHintTest, MovesWithTheWindow) {
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 5000);
    const QPoint Before = BalloonOf(Hint1).pos();
    Window->move(Window->pos() + QPoint(37, 21));
    QTRY_COMPARE_WITH_TIMEOUT(BalloonOf(Hint1).pos(), Before + QPoint(37, 21), 5000);
    EXPECT_EQ(BalloonOf(Hint1).Tip(),
              Field2->mapToGlobal(QPoint(Field2->width() / 2, Field2->height())));
}

TEST_F(BalloonHintTest, SlidesOpen) {
    Hint1->SetAnimationTime(150);
    Hint1->ActivateHint(Field2, QStringLiteral("Text"), QString(), 5000);
    EXPECT_LT(BalloonOf(Hint1).Reveal(), 1.0);
    QTRY_COMPARE_WITH_TIMEOUT(BalloonOf(Hint1).Reveal(), 1.0, 5000);
    EXPECT_TRUE(Hint1->Showing());
}

TEST_F(BalloonHintTest, OpensAboveWhenThereIsNoRoomBelow) {
    const QRect Screen = Window->screen()->availableGeometry();
    Window->move(Window->x(), Screen.bottom() - Window->frameGeometry().height() + 1);
    QTRY_VERIFY_WITH_TIMEOUT(Window->geometry().bottom() > Screen.bottom() - 40, 5000);
    auto* Low = new QLineEdit(Window.get());
    Low->setGeometry(9, Window->height() - 24, 53, 22);
    Low->show();
    Hint1->ActivateHint(Low, QStringLiteral("eins\r\nzwei\r\ndrei"), QString(), 5000);
    TBalloonWindow* Balloon = &BalloonOf(Hint1);
    EXPECT_FALSE(Balloon->OpensDownward());
    EXPECT_EQ(Balloon->geometry().bottom(), Balloon->Tip().y());
    EXPECT_LE(Balloon->geometry().bottom(), Screen.bottom());
}

}  // namespace
}  // namespace trosk
