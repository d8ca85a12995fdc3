// Start-up to the painted window: the program beside a bare Qt Widgets
// window with the same controls (startup_bare), both started as real
// processes on a private Xvfb server, in interleaved rounds (the order
// swaps every round, so that a drift in the machine's load falls on both).
// Each run ends on its window's first paint (TROSK_EXIT_ON_FIRST_PAINT);
// the figures are the wall time from fork to the child's end and the
// child's CPU time (user + system, from wait4), as medians, and their ratio.
//   taskset -c 1 build/bench/bench_startup [--rounds N] [--program PATH]
// --program times another build of the program (it needs the same hook).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.h"

namespace {

struct TRun {
    double WallMs = 0;
    double CpuMs = 0;
};

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

double Ms(const timeval& T) { return T.tv_sec * 1e3 + T.tv_usec / 1e3; }

// A private X server; its display number comes back through a pipe.
class TXvfb {
public:
    TXvfb() {
        int Fds[2];
        if (pipe(Fds) != 0) throw std::runtime_error("pipe");
        FPid = fork();
        if (FPid == 0) {
            close(Fds[0]);
            const int Null = open("/dev/null", O_WRONLY);
            dup2(Null, 1);
            dup2(Null, 2);
            const std::string Fd = std::to_string(Fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", Fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(Fds[1]);
        std::string Number;
        char C;
        while (read(Fds[0], &C, 1) == 1 && C != '\n') Number += C;
        close(Fds[0]);
        if (Number.empty()) throw std::runtime_error("Xvfb did not start");
        Display = ":" + Number;
    }
    ~TXvfb() {
        kill(FPid, SIGTERM);
        waitpid(FPid, nullptr, 0);
    }
    std::string Display;

private:
    pid_t FPid = -1;
};

// Starts Program, waits for its end; throws unless it painted.
TRun RunOnce(const std::string& Program, const std::string& Display,
             const std::string& RuntimeDir) {
    int Out[2];
    if (pipe(Out) != 0) throw std::runtime_error("pipe");
    const auto Start = std::chrono::steady_clock::now();
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Out[0]);
        dup2(Out[1], 1);
        const int Errors =
            open((RuntimeDir + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(Errors, 2);
        setenv("DISPLAY", Display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        setenv("XDG_RUNTIME_DIR", RuntimeDir.c_str(), 1);
        setenv("TROSK_EXIT_ON_FIRST_PAINT", "1", 1);
        execl(Program.c_str(), Program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(Out[1]);
    std::string Said;
    char Buffer[256];
    ssize_t Got;
    while ((Got = read(Out[0], Buffer, sizeof Buffer)) > 0) Said.append(Buffer, Got);
    close(Out[0]);
    int Status = 0;
    rusage Usage{};
    if (wait4(Pid, &Status, 0, &Usage) != Pid) throw std::runtime_error("wait4");
    const auto End = std::chrono::steady_clock::now();
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Said.find("painted") == std::string::npos)
    {
        std::string Errors, Line;
        std::ifstream In(RuntimeDir + "/stderr");
        while (std::getline(In, Line)) Errors += Line + "\n";
        throw std::runtime_error(Program + " ended without painting its window (status " +
                                 std::to_string(Status) + "):\n" + Errors);
    }
    return {std::chrono::duration<double, std::milli>(End - Start).count(),
            Ms(Usage.ru_utime) + Ms(Usage.ru_stime)};
}

}  // namespace

int main(int argc, char** argv) {
    std::string Program = TROSK_BINARY;
    const std::string Bare = BARE_BINARY;
    int Rounds = 21;
    for (int I = 1; I < argc; ++I) {
        if (!std::strcmp(argv[I], "--rounds") && I + 1 < argc) {
            Rounds = std::max(1, std::atoi(argv[++I]));
        } else if (!std::strcmp(argv[I], "--program") && I + 1 < argc) {
            Program = argv[++I];
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--program PATH]\n", argv[0]);
            return 2;
        }
    }
    try {
        const std::string RuntimeDir = trosk::bench::MakeTempFolder("trosk-startup");
        chmod(RuntimeDir.c_str(), 0700);
        TXvfb X;
        // One unmeasured start each: the files in the page cache, the
        // font cache warm, as on a desktop where the program was started before.
        RunOnce(Program, X.Display, RuntimeDir);
        RunOnce(Bare, X.Display, RuntimeDir);
        std::vector<double> WallP, CpuP, WallB, CpuB;
        for (int R = 0; R < Rounds; ++R) {
            for (int K = 0; K < 2; ++K) {
                const bool Ours = (K == 0) == (R % 2 == 0);
                const TRun Run = RunOnce(Ours ? Program : Bare, X.Display, RuntimeDir);
                (Ours ? WallP : WallB).push_back(Run.WallMs);
                (Ours ? CpuP : CpuB).push_back(Run.CpuMs);
            }
        }
        // The instance guard's lock and socket are left by the runs that
        // ended on their first paint.
        std::filesystem::remove_all(RuntimeDir);
        std::string Load;
        std::getline(std::ifstream("/proc/loadavg"), Load);
        std::printf("start-up to the first paint, %d interleaved rounds (load %s)\n", Rounds,
                    Load.c_str());
        std::printf("%-10s %12s %12s\n", "", "wall ms", "cpu ms");
        std::printf("%-10s %12.1f %12.1f\n", "trosk", Median(WallP), Median(CpuP));
        std::printf("%-10s %12.1f %12.1f\n", "bare Qt", Median(WallB), Median(CpuB));
        std::printf("%-10s %12.2f %12.2f\n", "ratio", Median(WallP) / Median(WallB),
                    Median(CpuP) / Median(CpuB));
        std::printf("(min: trosk %.1f / %.1f, bare %.1f / %.1f)\n",
                    *std::min_element(WallP.begin(), WallP.end()),
                    *std::min_element(CpuP.begin(), CpuP.end()),
                    *std::min_element(WallB.begin(), WallB.end()),
                    *std::min_element(CpuB.begin(), CpuB.end()));
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "bench_startup: %s\n", Error.what());
        return 1;
    }
    return 0;
}
