// Loads one picture file as the program does and reports what it cost:
// the peak resident memory of this process against the picture's own bytes,
// and the time until the reader's first progress call (the window's
// progress bar) and until the end.
//
//   load_memory <picture file>
//
// One load per process, so that the peak is this file's. Files for it:
// bench/make_big_tiff.py.

// Standard
#include <chrono>
#include <cstdio>
#include <exception>

// System
#include <sys/resource.h>

// Local
#include "picture/PictureFile.h"
#include "platform/Graphics.h"

namespace {

using TClock = std::chrono::steady_clock;

class TFirstCall : public trosk::ILoadProgress {
public:
    explicit TFirstCall(TClock::time_point Start) : FStart(Start) {}
    bool Progress(double) override {
        ++Calls;
        if (Calls == 1) FirstSeconds = Seconds(FStart);
        return true;
    }
    static double Seconds(TClock::time_point Since) {
        return std::chrono::duration<double>(TClock::now() - Since).count();
    }
    long Calls = 0;
    double FirstSeconds = -1;

private:
    TClock::time_point FStart;
};

double PeakMiB() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return double(Usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int Argc, char** Argv) {
    if (Argc != 2) {
        std::fprintf(stderr, "usage: %s <picture file>\n", Argv[0]);
        return 2;
    }
    const double Before = PeakMiB();
    const TClock::time_point Start = TClock::now();
    TFirstCall Watch(Start);
    trosk::TBitmap24 Layer;
    try {
        trosk::LoadLayer(Layer, Argv[1], &Watch);
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    const double Total = TFirstCall::Seconds(Start);
    const double PictureMiB = double(Layer.Height()) * Layer.Width() * 3 / (1024.0 * 1024.0);
    std::printf(
        "picture %d x %d (%.0f MiB)\npeak RSS %.0f MiB (%.0f MiB before loading)\n"
        "first progress call %.3f s, %ld calls, whole load %.2f s\n",
        Layer.Width(), Layer.Height(), PictureMiB, PeakMiB(), Before, Watch.FirstSeconds,
        Watch.Calls, Total);
    return 0;
}
