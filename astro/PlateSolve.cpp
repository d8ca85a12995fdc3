#include "astro/PlateSolve.h"

// System
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Libraries
#include <fitsio.h>

// Standard
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "astro/GermanFormat.h"
#include "astro/PlateFit.h"

extern char** environ;

namespace trosk {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Where Debian's astrometry.net looks for its index files (/etc/astrometry.cfg).
constexpr const char* IndexFolder = "/usr/share/astrometry";
// Pictures above this many pixels are binned before the solver sees them:
// its star finder's time grows with the pixels, the stars' centroids stay
// far better than the catalogue once binned.
constexpr double MaxSolverPixels = 12e6;
// How far the true scale may lie from the hint. First close to it (a typed
// focal length is usually near), then as far as a reducer or a Barlow lens
// that the typed focal length leaves out. The solver's search grows fast
// with the range.
constexpr double HintSpreadNear = 1.12;
constexpr double HintSpread = 1.7;
// The solver's own limits are processor seconds, so that a busy machine
// slows a solve but does not fail it; the wall-clock limits are the net
// under them (a hung child, a machine far too busy).
constexpr int32_t CpuNearS = 30;
constexpr int32_t CpuWideS = 90;
constexpr int32_t CpuAllScalesS = 600;
constexpr int32_t LimitWithHintS = 300;
constexpr int32_t LimitWithoutHintS = 1200;
// Fewer stars than this leave too few quads to match and check.
constexpr int32_t MinSourceStars = 8;
// How often the wait looks at the child and the cancel flag.
constexpr auto PollStep = std::chrono::milliseconds(25);
// After the polite signal, the group has this long before SIGKILL.
constexpr auto TermGrace = std::chrono::milliseconds(1000);
// Quads of an index file of scale number k span 2′·√2^k to 2′·√2^(k+1).
constexpr double SmallestQuadArcmin = 2.0;


// The private working folder (0700 by mkdtemp), removed with its contents.
class TWorkFolder {
public:
    TWorkFolder() {
        std::error_code Error;
        fs::path Base = fs::temp_directory_path(Error);
        if (Error) Base = "/tmp";
        std::string Pattern = (Base / "trosk-solve-XXXXXX").string();
        if (mkdtemp(Pattern.data()) != nullptr) FPath = Pattern;
    }
    ~TWorkFolder() {
        if (FPath.empty()) return;
        std::error_code Error;
        fs::remove_all(FPath, Error);
    }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    bool Valid() const { return !FPath.empty(); }
    std::string File(const char* Name) const { return (fs::path(FPath) / Name).string(); }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// The smallest quad diameter (arcminutes) of the installed index files; 0
// when none is installed. Names: index-tycho2-07..., index-4107..., index-5206-03...
double SmallestIndexArcmin() {
    std::error_code Error;
    int32_t Smallest = 99;
    for (fs::directory_iterator It(IndexFolder, Error), End; !Error && It != End; It.increment(Error)) {
        const std::string Name = It->path().filename().string();
        if (Name.rfind("index-", 0) != 0) continue;
        const std::string Rest = Name.substr(6);
        int32_t Scale = -1;
        if (Rest.rfind("tycho2-", 0) == 0 && Rest.size() >= 9 && std::isdigit(static_cast<unsigned char>(Rest[7])) &&
            std::isdigit(static_cast<unsigned char>(Rest[8])))
            Scale = (Rest[7] - '0') * 10 + (Rest[8] - '0');
        else if (Rest.size() >= 4 && std::all_of(Rest.begin(), Rest.begin() + 4, [](char C) {
                     return std::isdigit(static_cast<unsigned char>(C)) != 0;
                 }))
            Scale = (Rest[2] - '0') * 10 + (Rest[3] - '0');
        if (Scale >= 0) Smallest = std::min(Smallest, Scale);
    }
    if (Smallest == 99) return 0;
    return SmallestQuadArcmin * std::pow(std::sqrt(2.0), Smallest);
}

// Hot pixels: one pixel far above all eight neighbours, which stay near
// the sky. A star, even a sharp one, lights its neighbours with more than a
// sixth of its peak. The star finder would take hot pixels for the
// brightest stars and the solver would try them first.
constexpr int32_t HotToNeighbours = 6;

// Replaces each hot pixel by the median of its neighbours.
void RemoveHotPixels(std::vector<int16_t>& Grey, int32_t W, int32_t H) {
    std::vector<int16_t> Source = Grey;
    int16_t Around[8];
    for (int32_t Y = 1; Y + 1 < H; ++Y) {
        const int16_t* Up = &Source[static_cast<size_t>(Y - 1) * W];
        const int16_t* Mid = Up + W;
        const int16_t* Down = Mid + W;
        for (int32_t X = 1; X + 1 < W; ++X) {
            const int16_t V = Mid[X];
            // Cheap test first: most pixels are not above all neighbours.
            if (V <= Mid[X - 1] || V <= Mid[X + 1] || V <= Up[X] || V <= Down[X]) continue;
            Around[0] = Up[X - 1], Around[1] = Up[X], Around[2] = Up[X + 1], Around[3] = Mid[X - 1];
            Around[4] = Mid[X + 1], Around[5] = Down[X - 1], Around[6] = Down[X], Around[7] = Down[X + 1];
            const int16_t Brightest = *std::max_element(Around, Around + 8);
            if (V <= Brightest) continue;
            std::nth_element(Around, Around + 4, Around + 8);
            const int32_t Median = Around[4];
            if ((V - Median) > HotToNeighbours * (Brightest - Median))
                Grey[static_cast<size_t>(Y) * W + X] = static_cast<int16_t>(Median);
        }
    }
}

// The picture as a 16-bit grey FITS image, FITS row y+1 = picture row y,
// binned by Bin x Bin, hot pixels removed. Grey = R + G + B, averaged over a
// bin and scaled so that it fills most of the 16 bits without overflowing.
bool WriteFieldFits(const TBitmap24& Picture, int32_t Bin, const std::string& FileName,
                    std::vector<int16_t>& Grey) {
    const int32_t W = Picture.Width() / Bin, H = Picture.Height() / Bin;
    Grey.assign(static_cast<size_t>(W) * H, 0);
    std::vector<int32_t> Sum(static_cast<size_t>(W));
    const int32_t Factor = 40;  // 765 x 40 = 30600 < 32767
    for (int32_t Y = 0; Y < H; ++Y) {
        std::fill(Sum.begin(), Sum.end(), 0);
        for (int32_t Dy = 0; Dy < Bin; ++Dy) {
            const uint8_t* Src = Picture.ScanLine(Y * Bin + Dy);
            for (int32_t X = 0; X < W; ++X)
                for (int32_t Dx = 0; Dx < Bin; ++Dx) {
                    const uint8_t* Px = Src + 3 * static_cast<size_t>(X * Bin + Dx);
                    Sum[X] += Px[0] + Px[1] + Px[2];
                }
        }
        int16_t* Row = &Grey[static_cast<size_t>(Y) * W];
        for (int32_t X = 0; X < W; ++X) Row[X] = static_cast<int16_t>(Sum[X] * Factor / (Bin * Bin));
    }
    RemoveHotPixels(Grey, W, H);

    int Status = 0;
    fitsfile* File = nullptr;
    const std::string Name = "!" + FileName;  // "!": replace
    if (fits_create_file(&File, Name.c_str(), &Status) != 0) return false;
    long Axes[2] = {W, H};
    fits_create_img(File, SHORT_IMG, 2, Axes, &Status);
    long First[2] = {1, 1};
    fits_write_pix(File, TSHORT, First, static_cast<LONGLONG>(Grey.size()), Grey.data(), &Status);
    int CloseStatus = 0;
    fits_close_file(File, &CloseStatus);
    return Status == 0 && CloseStatus == 0;
}

enum class TRunEnd { Exited, Failed, Cancelled, TimedOut, NotStarted };

// Runs Args[0] (looked up on PATH) in its own process group, output to
// LogFile, until it exits, the time is up or Cancel is set; the group is
// killed in the last two cases.
TRunEnd RunChild(const std::vector<std::string>& Args, const std::string& LogFile, int32_t LimitS,
                 const std::atomic<bool>* Cancel) {
    std::vector<char*> Argv;
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attr;
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attr);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, LogFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    sigset_t NoSignals, Defaults;
    sigemptyset(&NoSignals);
    sigemptyset(&Defaults);
    sigaddset(&Defaults, SIGPIPE);
    sigaddset(&Defaults, SIGINT);
    sigaddset(&Defaults, SIGTERM);
    sigaddset(&Defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&Attr, &NoSignals);
    posix_spawnattr_setsigdefault(&Attr, &Defaults);
    posix_spawnattr_setpgroup(&Attr, 0);  // its own group: cancelling reaches its helpers too
    posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                        POSIX_SPAWN_SETSIGDEF);
    pid_t Child = -1;
    const int Error = posix_spawnp(&Child, Argv[0], &Actions, &Attr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    posix_spawnattr_destroy(&Attr);
    if (Error != 0) return TRunEnd::NotStarted;

    const Clock::time_point Deadline = Clock::now() + std::chrono::seconds(LimitS);
    int Status = 0;
    for (;;) {
        const pid_t Done = waitpid(Child, &Status, WNOHANG);
        if (Done == Child) break;
        if (Done < 0 && errno != EINTR) return TRunEnd::Failed;
        const bool Cancelled = Cancel != nullptr && Cancel->load();
        if (Cancelled || Clock::now() >= Deadline) {
            kill(-Child, SIGTERM);
            const Clock::time_point Hard = Clock::now() + TermGrace;
            while (waitpid(Child, &Status, WNOHANG) == 0 && Clock::now() < Hard)
                std::this_thread::sleep_for(PollStep);
            kill(-Child, SIGKILL);  // the helpers too, even when the leader went
            waitpid(Child, &Status, 0);
            return Cancelled ? TRunEnd::Cancelled : TRunEnd::TimedOut;
        }
        std::this_thread::sleep_for(PollStep);
    }
    // The leader is gone; nothing of its group may outlive the folder.
    kill(-Child, SIGKILL);
    if (WIFEXITED(Status) && WEXITSTATUS(Status) == 0) return TRunEnd::Exited;
    return TRunEnd::Failed;
}

// The matched stars from the solver's correspondence file, in full-size
// picture pixels.
bool ReadMatches(const std::string& FileName, int32_t Bin, std::vector<TMatchedStar>& Stars) {
    int Status = 0;
    fitsfile* File = nullptr;
    if (fits_open_table(&File, FileName.c_str(), READONLY, &Status) != 0) return false;
    long Rows = 0;
    fits_get_num_rows(File, &Rows, &Status);
    int ColX = 0, ColY = 0, ColRa = 0, ColDec = 0;
    fits_get_colnum(File, CASEINSEN, const_cast<char*>("field_x"), &ColX, &Status);
    fits_get_colnum(File, CASEINSEN, const_cast<char*>("field_y"), &ColY, &Status);
    fits_get_colnum(File, CASEINSEN, const_cast<char*>("index_ra"), &ColRa, &Status);
    fits_get_colnum(File, CASEINSEN, const_cast<char*>("index_dec"), &ColDec, &Status);
    std::vector<double> X(static_cast<size_t>(std::max(Rows, 0L))), Y(X.size()), Ra(X.size()),
        Dec(X.size());
    if (Rows > 0) {
        fits_read_col(File, TDOUBLE, ColX, 1, 1, Rows, nullptr, X.data(), nullptr, &Status);
        fits_read_col(File, TDOUBLE, ColY, 1, 1, Rows, nullptr, Y.data(), nullptr, &Status);
        fits_read_col(File, TDOUBLE, ColRa, 1, 1, Rows, nullptr, Ra.data(), nullptr, &Status);
        fits_read_col(File, TDOUBLE, ColDec, 1, 1, Rows, nullptr, Dec.data(), nullptr, &Status);
    }
    int CloseStatus = 0;
    fits_close_file(File, &CloseStatus);
    if (Status != 0) return false;
    Stars.clear();
    for (size_t I = 0; I < X.size(); ++I) {
        // FITS pixel 1 is the first binned pixel, whose centre lies in the
        // middle of Bin picture pixels.
        TMatchedStar S;
        S.X = (X[I] - 0.5) * Bin - 0.5;
        S.Y = (Y[I] - 0.5) * Bin - 0.5;
        S.RaDeg = Ra[I];
        S.DecDeg = Dec[I];
        Stars.push_back(S);
    }
    return true;
}

// The solver's reference point and the order of its distortion terms.
bool ReadWcs(const std::string& FileName, double& Ra, double& Dec, int32_t& SipOrder) {
    int Status = 0;
    fitsfile* File = nullptr;
    if (fits_open_file(&File, FileName.c_str(), READONLY, &Status) != 0) return false;
    fits_read_key(File, TDOUBLE, "CRVAL1", &Ra, nullptr, &Status);
    fits_read_key(File, TDOUBLE, "CRVAL2", &Dec, nullptr, &Status);
    int Order = 1;
    int OrderStatus = 0;
    if (fits_read_key(File, TINT, "A_ORDER", &Order, nullptr, &OrderStatus) != 0) Order = 1;
    SipOrder = Order;
    int CloseStatus = 0;
    fits_close_file(File, &CloseStatus);
    return Status == 0;
}

// Star brightness for the solver's order: the light within a small circle
// above the median of a ring around it. The star finder's own figure is the
// peak, which is the same for every saturated star; the solver tries the
// brightest stars first, and the catalogues hold the bright ones.
constexpr int32_t ApertureRadius = 4;
constexpr int32_t RingInner = 7, RingOuter = 10;

double ApertureFlux(const std::vector<int16_t>& Grey, int32_t W, int32_t H, double Fx, double Fy,
                    std::vector<int16_t>& Ring) {
    const int32_t Cx = static_cast<int32_t>(std::lround(Fx)), Cy = static_cast<int32_t>(std::lround(Fy));
    Ring.clear();
    double Sum = 0;
    int32_t Count = 0;
    for (int32_t Dy = -RingOuter; Dy <= RingOuter; ++Dy) {
        const int32_t Y = Cy + Dy;
        if (Y < 0 || Y >= H) continue;
        for (int32_t Dx = -RingOuter; Dx <= RingOuter; ++Dx) {
            const int32_t X = Cx + Dx;
            if (X < 0 || X >= W) continue;
            const int32_t R2 = Dx * Dx + Dy * Dy;
            const int16_t V = Grey[static_cast<size_t>(Y) * W + X];
            if (R2 <= ApertureRadius * ApertureRadius) {
                Sum += V;
                ++Count;
            } else if (R2 >= RingInner * RingInner && R2 <= RingOuter * RingOuter) {
                Ring.push_back(V);
            }
        }
    }
    if (Ring.empty()) return Sum;
    std::nth_element(Ring.begin(), Ring.begin() + Ring.size() / 2, Ring.end());
    return Sum - Count * static_cast<double>(Ring[Ring.size() / 2]);
}

struct TSource {
    double X, Y, Flux;  // FITS pixel of the binned picture (1-based)
};

// The star finder's positions, brightest first by ApertureFlux.
bool ReadSources(const std::string& FileName, const std::vector<int16_t>& Grey, int32_t W,
                 int32_t H, std::vector<TSource>& Sources) {
    int Status = 0;
    fitsfile* File = nullptr;
    if (fits_open_table(&File, FileName.c_str(), READONLY, &Status) != 0) return false;
    long Rows = 0;
    fits_get_num_rows(File, &Rows, &Status);
    int ColX = 0, ColY = 0;
    fits_get_colnum(File, CASEINSEN, const_cast<char*>("X"), &ColX, &Status);
    fits_get_colnum(File, CASEINSEN, const_cast<char*>("Y"), &ColY, &Status);
    std::vector<double> X(static_cast<size_t>(std::max(Rows, 0L))), Y(X.size());
    if (Rows > 0) {
        fits_read_col(File, TDOUBLE, ColX, 1, 1, Rows, nullptr, X.data(), nullptr, &Status);
        fits_read_col(File, TDOUBLE, ColY, 1, 1, Rows, nullptr, Y.data(), nullptr, &Status);
    }
    int CloseStatus = 0;
    fits_close_file(File, &CloseStatus);
    if (Status != 0) return false;
    Sources.clear();
    std::vector<int16_t> Ring;
    for (size_t I = 0; I < X.size(); ++I)
        Sources.push_back({X[I], Y[I], ApertureFlux(Grey, W, H, X[I] - 1, Y[I] - 1, Ring)});
    std::stable_sort(Sources.begin(), Sources.end(),
                     [](const TSource& A, const TSource& B) { return A.Flux > B.Flux; });
    return true;
}

bool WriteSources(const std::string& FileName, const std::vector<TSource>& Sources) {
    int Status = 0;
    fitsfile* File = nullptr;
    const std::string Name = "!" + FileName;
    if (fits_create_file(&File, Name.c_str(), &Status) != 0) return false;
    char* Types[] = {const_cast<char*>("X"), const_cast<char*>("Y"), const_cast<char*>("FLUX")};
    char* Forms[] = {const_cast<char*>("1D"), const_cast<char*>("1D"), const_cast<char*>("1D")};
    fits_create_tbl(File, BINARY_TBL, 0, 3, Types, Forms, nullptr, "SOURCES", &Status);
    std::vector<double> Column(Sources.size());
    const LONGLONG N = static_cast<LONGLONG>(Sources.size());
    if (N > 0) {
        for (size_t I = 0; I < Sources.size(); ++I) Column[I] = Sources[I].X;
        fits_write_col(File, TDOUBLE, 1, 1, 1, N, Column.data(), &Status);
        for (size_t I = 0; I < Sources.size(); ++I) Column[I] = Sources[I].Y;
        fits_write_col(File, TDOUBLE, 2, 1, 1, N, Column.data(), &Status);
        for (size_t I = 0; I < Sources.size(); ++I) Column[I] = Sources[I].Flux;
        fits_write_col(File, TDOUBLE, 3, 1, 1, N, Column.data(), &Status);
    }
    int CloseStatus = 0;
    fits_close_file(File, &CloseStatus);
    return Status == 0 && CloseStatus == 0;
}

TPlateSolution Refusal(std::string Message) {
    TPlateSolution S;
    S.Message = std::move(Message);
    return S;
}

}  // namespace

TPlateSolution SolveField(const TBitmap24& Picture, double ScaleHintArcsecPerPixel,
                          const std::atomic<bool>* Cancel) {
    try {
        if (Picture.Empty()) return Refusal("Kein Bild geladen");
        const double Hint =
            std::isfinite(ScaleHintArcsecPerPixel) && ScaleHintArcsecPerPixel > 0 ? ScaleHintArcsecPerPixel : 0;
        const int32_t W = Picture.Width(), H = Picture.Height();

        const double IndexArcmin = SmallestIndexArcmin();
        if (IndexArcmin <= 0)
            return Refusal(
                "Keine Sternkataloge für astrometry.net gefunden (in /usr/share/astrometry). Abhilfe: "
                "die Pakete astrometry-data-tycho2-07, -08, -09 und -10-19 installieren");
        if (Hint > 0) {
            const double WidthArcmin = W * Hint / 60, HeightArcmin = H * Hint / 60;
            if (std::hypot(WidthArcmin, HeightArcmin) < IndexArcmin)
                return Refusal(GermanFormat(
                    "Das Bildfeld ist mit %.1f′ × %.1f′ zu klein für die installierten Sternkataloge, "
                    "die Felder ab etwa %.0f′ erkennen. Abhilfe: ein Bild mit kürzerer Brennweite "
                    "(Reducer) oder größerem Sensor lösen, die Brennweite an Sternfeldern dieses "
                    "Aufbaus messen, oder astrometry.net-Indexdateien für kleinere Felder installieren",
                    WidthArcmin, HeightArcmin, IndexArcmin));
        }

        TWorkFolder Folder;
        if (!Folder.Valid())
            return Refusal("Kein temporärer Ordner für die Plattenlösung anzulegen");
        int32_t Bin = 1;
        while (static_cast<double>(W / Bin) * (H / Bin) > MaxSolverPixels) ++Bin;
        if (W / Bin < 16 || H / Bin < 16) return Refusal("Das Bild ist zu klein für eine Plattenlösung");
        const std::string Field = Folder.File("field.fits");
        std::vector<int16_t> Grey;
        if (!WriteFieldFits(Picture, Bin, Field, Grey))
            return Refusal("Das Bild ließ sich nicht für die Plattenlösung aufbereiten (temporärer Ordner voll?)");

        // One deadline for both steps.
        const int32_t LimitS = Hint > 0 ? LimitWithHintS : LimitWithoutHintS;
        const Clock::time_point Deadline = Clock::now() + std::chrono::seconds(LimitS);
        const auto SecondsLeft = [&] {
            return static_cast<int32_t>(std::max<int64_t>(
                1, std::chrono::duration_cast<std::chrono::seconds>(Deadline - Clock::now()).count()));
        };
        const auto Ended = [&](TRunEnd End) -> std::string {
            switch (End) {
            case TRunEnd::NotStarted:
                return "astrometry.net (solve-field, image2xy) ist nicht installiert. Abhilfe: das Paket "
                       "astrometry.net installieren";
            case TRunEnd::Cancelled:
                return "Abgebrochen";
            case TRunEnd::TimedOut:
                return GermanFormat(Hint > 0 ? "Keine Lösung in %d Sekunden. Abhilfe: Pixelgröße und Brennweite "
                                         "prüfen (der Maßstab darf um den Faktor 1,7 abweichen) oder ein "
                                         "Bild mit mehr Sternen wählen"
                                       : "Keine Lösung in %d Sekunden. Abhilfe: Pixelgröße und Brennweite "
                                         "angeben, dann sucht die Lösung nur bei diesem Maßstab",
                              LimitS);
            case TRunEnd::Failed:
            case TRunEnd::Exited:
                break;
            }
            return std::string();
        };

        // Step 1: the stars' positions, by astrometry.net's star finder.
        const std::string Found = Folder.File("found.fits");
        const TRunEnd FindEnd = RunChild({"image2xy", "-O", "-o", Found, Field},
                                         Folder.File("image2xy.log"), SecondsLeft(), Cancel);
        if (!Ended(FindEnd).empty()) return Refusal(Ended(FindEnd));
        std::vector<TSource> Sources;
        if (FindEnd != TRunEnd::Exited || !ReadSources(Found, Grey, W / Bin, H / Bin, Sources))
            return Refusal("astrometry.net konnte im Bild keine Sterne suchen (image2xy gescheitert)");
        const std::string StarList = Folder.File("field.xyls");
        if (!WriteSources(StarList, Sources))
            return Refusal("Die Sternliste ließ sich nicht schreiben (temporärer Ordner voll?)");

        // Step 2: the solver on the star list, brightest first; with a hint
        // near it first, then wider.
        const auto SolveWithin = [&](double Spread, int32_t CpuSeconds) {
            std::vector<std::string> Args = {"solve-field",
                                             "--no-plots",
                                             "--overwrite",
                                             "--no-remove-lines",
                                             "--uniformize",
                                             "0",
                                             "--new-fits",
                                             "none",
                                             "--index-xyls",
                                             "none",
                                             "--rdls",
                                             "none",
                                             "--match",
                                             "none",
                                             "--crpix-center",
                                             "--width",
                                             std::to_string(W / Bin),
                                             "--height",
                                             std::to_string(H / Bin),
                                             "--x-column",
                                             "X",
                                             "--y-column",
                                             "Y",
                                             "--sort-column",
                                             "FLUX",
                                             "--cpulimit",
                                             std::to_string(CpuSeconds),
                                             "--dir",
                                             Folder.Path(),
                                             "--temp-dir",
                                             Folder.Path()};
            if (Spread > 0) {
                char Low[32], High[32];
                std::snprintf(Low, sizeof Low, "%.6g", Hint * Bin / Spread);
                std::snprintf(High, sizeof High, "%.6g", Hint * Bin * Spread);
                Args.insert(Args.end(), {"--scale-units", "arcsecperpix", "--scale-low", Low,
                                         "--scale-high", High});
            }
            Args.push_back(StarList);
            return RunChild(Args, Folder.File("solver.log"), SecondsLeft(), Cancel);
        };
        TRunEnd End = TRunEnd::Failed;
        if (Hint > 0) {
            End = SolveWithin(HintSpreadNear, CpuNearS);
            if (End == TRunEnd::Cancelled) return Refusal(Ended(End));
            if (!fs::exists(Folder.File("field.solved"))) End = SolveWithin(HintSpread, CpuWideS);
        } else {
            End = SolveWithin(0, CpuAllScalesS);
        }
        if (!Ended(End).empty()) return Refusal(Ended(End));

        // The star finder's list tells how many stars there were to match.
        const long Count = static_cast<long>(Sources.size());
        const bool Solved = fs::exists(Folder.File("field.solved"));
        if (!Solved) {
            if (Count < MinSourceStars)
                return Refusal(
                    Count == 0
                        ? std::string("Im Bild wurden keine Sterne gefunden (nur Rauschen, Wolken oder ein "
                                      "überbelichtetes Bild?). Abhilfe: ein Bild mit sichtbaren Sternen "
                                      "wählen, länger belichten oder mehrere Aufnahmen summieren")
                        : GermanFormat("Im Bild wurden nur %.0f Sterne gefunden; zum Lösen braucht es "
                                 "mindestens etwa 10. Abhilfe: länger belichten, mehrere Aufnahmen "
                                 "summieren oder ein Feld mit mehr Sternen wählen",
                                 static_cast<double>(Count)));
            if (Hint > 0)
                return Refusal(GermanFormat(
                    "Keine Lösung: die %.0f gefundenen Lichtpunkte passen bei %.2f″/px zu keinem "
                    "Sternmuster der Kataloge. Abhilfe: Pixelgröße und Brennweite prüfen, Hotpixel und "
                    "Rauschen durch Dunkelbild oder Summenbild mindern, oder ein Feld von mindestens "
                    "%.0f′ wählen",
                    static_cast<double>(Count), Hint, IndexArcmin));
            return Refusal(GermanFormat(
                "Keine Lösung: die %.0f gefundenen Lichtpunkte passen zu keinem Sternmuster der "
                "Kataloge. Abhilfe: Pixelgröße und Brennweite angeben, ein Feld von mindestens %.0f′ "
                "wählen, oder Rauschen und Hotpixel durch Dunkelbild oder Summenbild mindern",
                static_cast<double>(Count), IndexArcmin));
        }

        double Ra0 = 0, Dec0 = 0;
        int32_t SipOrder = 1;
        std::vector<TMatchedStar> Stars;
        if (!ReadWcs(Folder.File("field.wcs"), Ra0, Dec0, SipOrder) ||
            !ReadMatches(Folder.File("field.corr"), Bin, Stars))
            return Refusal("astrometry.net hat das Feld gelöst, aber sein Ergebnis ist unlesbar");
        const TPlateFit Fit = FitPlate(Stars, Ra0, Dec0, W, H, SipOrder);
        if (!Fit.Valid)
            return Refusal(GermanFormat(
                "Zu wenige zugeordnete Sterne (%.0f) für einen Maßstab mit Fehlerangabe. Abhilfe: "
                "länger belichten oder ein Feld mit mehr Sternen wählen",
                static_cast<double>(Stars.size())));
        TPlateSolution S;
        S.Solved = true;
        S.ArcsecPerPixel = Fit.ArcsecPerPixel;
        S.ArcsecPerPixelSigma = Fit.ArcsecPerPixelSigma;
        S.RotationDeg = Fit.RotationDeg;
        S.CentreRaDeg = Fit.CentreRaDeg;
        S.CentreDecDeg = Fit.CentreDecDeg;
        S.MatchedStars = static_cast<int32_t>(Stars.size());
        return S;
    } catch (const std::exception&) {
        // Out of memory while preparing the picture or the file names.
        return Refusal("Zu wenig Speicher für die Plattenlösung");
    }
}

}  // namespace trosk
