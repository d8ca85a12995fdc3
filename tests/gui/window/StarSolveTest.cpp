// "Sterne lösen" in the window: the button is there and named, and a solve
// shows its progress window, whose "Abbrechen" ends the solver soon.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>

#include "StarField.h"
#include "WindowTestSupport.h"
#include "app/StarSolve.h"

namespace trosk::test {
namespace {

using StarSolveTest = WindowTest;

TEST_F(StarSolveTest, ButtonIsInTheColumnAndNamed) {
    QToolButton* Found = nullptr;
    for (QToolButton* B : W().findChildren<QToolButton*>())
        if (B->accessibleName() == QStringLiteral("Sterne lösen")) Found = B;
    ASSERT_NE(Found, nullptr);
    EXPECT_TRUE(Found->isVisibleTo(&W()));
    EXPECT_FALSE(Found->toolTip().isEmpty());
}

TEST_F(StarSolveTest, AbbrechenStopsTheSolve) {
    TBitmap24 Picture;
    TFieldLook Look;
    Look.HotPixels = 300;
    Look.MaxStars = 12;  // too few to solve soon: the search would go on for long
    RenderStarField(Picture, ReadStarField("orion_08"), {83.8, -5.4, 2.0, 0, false, 1800, 1200}, Look);
    TStarSolve Solver(&W(), &W(), {});
    QObject::connect(&Solver, &TStarSolve::ProgressShown, [&] {
        QTimer::singleShot(1500, [&] {
            ASSERT_NE(Solver.ProgressWindow(), nullptr);
            auto* Cancel = Solver.ProgressWindow()->findChild<QPushButton*>();
            ASSERT_NE(Cancel, nullptr);
            EXPECT_EQ(Cancel->text(), QStringLiteral("Abbrechen"));
            Cancel->click();
        });
    });
    const auto Start = std::chrono::steady_clock::now();
    const TPlateSolution S = Solver.Solve(Picture, 0);
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    EXPECT_FALSE(S.Solved);
    EXPECT_EQ(S.Message, "Abgebrochen");
    EXPECT_LT(Seconds, 15.0);
    EXPECT_FALSE(Solver.Busy());
    EXPECT_EQ(Solver.ProgressWindow(), nullptr);
}

// A picture may open (handed over by a second start, dropped) while the
// question is up: what is solved is what the window shows when the user
// answers, not the picture it showed when asked.
TEST_F(StarSolveTest, ThePictureIsTakenWhenTheQuestionIsAnswered) {
    TBitmap24 Field;
    RenderStarField(Field, ReadStarField("orion_08"), {83.8, -5.4, 2.0, 0, false, 600, 400}, {});
    const TBitmap24 Nothing;
    const TBitmap24* Shown = &Field;
    TStarSolve Solver(&W(), &W(), [&] { return TStarSolveInput{Shown, QStringLiteral("m42.png"), {}}; });
    bool Solving = false;
    QObject::connect(&Solver, &TStarSolve::ProgressShown, [&] {
        Solving = true;
        Solver.Cancel();
    });
    QTimer::singleShot(200, [&] {
        auto* Ask = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Ask, nullptr);
        Shown = &Nothing;  // the window has lost its picture meanwhile
        Ask->accept();
    });
    Solver.Start();
    EXPECT_FALSE(Solving);
    EXPECT_FALSE(Solver.Busy());
}

}  // namespace
}  // namespace trosk::test
