// The user's figures from a plate solution: focal length, its sigma, the
// scale hint from a typed focal length, the result window's texts.
#include "astro/PlateResult.h"

#include <gtest/gtest.h>

#include <cmath>

namespace trosk {
namespace {

TPlateSolution Solved() {
    TPlateSolution S;
    S.Solved = true;
    S.ArcsecPerPixel = 1.2345;
    S.ArcsecPerPixelSigma = 0.00061;
    S.RotationDeg = 12.5;
    S.CentreRaDeg = 299.99999;  // 19h 59m 60.0s rounds up to 20h 00m 00.0s
    S.CentreDecDeg = -5.5;
    S.MatchedStars = 42;
    return S;
}

TEST(PlateResultTest, FocalLengthAndHintAreInverse) {
    // 3.76 µm at 1000 mm: 0.7756″/px.
    EXPECT_NEAR(ScaleHintFromFocal(3.76, 1000), 3.76 * 206.264806 / 1000, 1e-9);
    EXPECT_EQ(ScaleHintFromFocal(0, 1000), 0);
    EXPECT_EQ(ScaleHintFromFocal(3.76, -5), 0);
    EXPECT_EQ(ScaleHintFromFocal(std::nan(""), 1000), 0);
}

TEST(PlateResultTest, DescriptionNamesEveryFigure) {
    const std::string Text = DescribeSolution(Solved(), 4000, 3000, 5.0, 835.4183, 0.4128);
    for (const char* Part : {"Maßstab (Bildmitte): 1,23450 ± 0,00061″/px", "Bildfeld: 82,3′ × 61,7′",
                             "Drehung: 12,50°", "RA 20h 00m 00,0s", "Dek -05° 30′ 00″",
                             "Zugeordnete Sterne: 42", "Brennweite: 835,42 ± 0,41 mm"})
        EXPECT_NE(Text.find(Part), std::string::npos) << Part << "\n" << Text;
    // Without a pixel size there is no focal length, and the text says why.
    EXPECT_NE(DescribeSolution(Solved(), 4000, 3000, 0, 0, 0).find("Pixelgröße angeben"), std::string::npos);
    TPlateSolution Failed;
    Failed.Message = "Zu wenige Sterne";
    EXPECT_EQ(DescribeSolution(Failed, 10, 10, 5, 0, 0), "Zu wenige Sterne");
}

}  // namespace
}  // namespace trosk
