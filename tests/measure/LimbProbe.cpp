// Tries the limb fit and the snapping on a picture file from the command
// line, for looking at real pictures while working on the fit:
//   limb_probe FILE X0 Y0 X1 Y1 [POLAR_TO_EQUATORIAL [RING_TO_EQUATORIAL]]
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "measure/Limb.h"
#include "picture/PictureFile.h"

int main(int Argc, char** Argv) {
    using namespace trosk;
    if (Argc < 6) {
        std::fprintf(stderr, "usage: %s FILE X0 Y0 X1 Y1 [POLAR/EQ [RING/EQ]]\n", Argv[0]);
        return 2;
    }
    TBitmap24 Picture;
    try {
        LoadLayer(Picture, Argv[1]);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    const TPointD A{std::atof(Argv[2]), std::atof(Argv[3])};
    const TPointD B{std::atof(Argv[4]), std::atof(Argv[5])};
    TDiscPrior Prior;
    if (Argc > 6) Prior.PolarToEquatorial = std::atof(Argv[6]);
    if (Argc > 7) Prior.RingToEquatorial = std::atof(Argv[7]);
    const TDiscFit F = FitDisc(Picture, A, B, Prior);
    std::printf("found %d centre %.2f %.2f axes %.2f +- %.2f x %.2f +- %.2f angle %.1f points %d\n",
                F.Found, F.CentreX, F.CentreY, F.MajorPx, F.MajorSigmaPx, F.MinorPx,
                F.MinorSigmaPx, F.AngleDeg, F.EdgePoints);
    if (!F.Caution.empty()) std::printf("caution: %s\n", F.Caution.c_str());
    if (F.RingFound)
        std::printf("ring %.2f +- %.2f x %.2f +- %.2f\n", F.RingMajorPx, F.RingMajorSigmaPx,
                    F.RingMinorPx, F.RingMinorSigmaPx);
    const auto Ends = SnapEndsToLimb(Picture, A, B);
    for (const TSnappedEnd& E : Ends)
        std::printf("end %.2f %.2f kind %d onlimb %d sigma %.2f %s\n", E.Point.X, E.Point.Y,
                    static_cast<int>(E.Kind), E.OnLimb, E.SigmaPx, E.Caution.c_str());
    return 0;
}
