// "Sterne lösen" in the window: the button is there and named, and a solve
// shows its progress window, whose "Abbrechen" ends the solver soon.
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

}  // namespace
}  // namespace trosk::test
