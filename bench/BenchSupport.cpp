/*
 * Times repeated decodes of one picture file and sets the CPU times of paired benchmarks against
 * each other. The two loading loops feed the library's rows; the reporter keeps one figure a
 * benchmark as ReportRuns receives them, and Finalize pairs them by name once all have run. The
 * pairing rests on how benchmark functions are named.
 */
#include "BenchSupport.h"

// Qt
#include <QImage>
#include <QImageReader>
#include <QString>

// Standard
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// Local
#include "picture/PictureFile.h"

namespace trosk::bench {

// Values must not be empty: min_element would then return end(), which cannot be dereferenced.
double Minimum(const std::vector<double>& Values) {
    return *std::min_element(Values.begin(), Values.end());
}

void Timed(benchmark::internal::Benchmark* Benchmark) {
    Benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);
}

std::string MakeTempFolder(const std::string& Name) {
    std::string Folder = (std::filesystem::temp_directory_path() / (Name + "-XXXXXX")).string();
    // mkdtemp overwrites the six X in place, so they must end the string and the buffer must be
    // writable.
    if (mkdtemp(Folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return Folder;
}

void LoadLayerFile(benchmark::State& State, const std::string& Path, int Width, int Height) {
    TBitmap24 Layer;
    for (auto _ : State) {
        LoadLayer(Layer, Path);
        benchmark::DoNotOptimize(Layer.ScanLine(0));
        benchmark::ClobberMemory();
    }
    // Checked after the loop, so the test costs no measured time and sees the last load only.
    if (Layer.Width() != Width || Layer.Height() != Height) State.SkipWithError("wrong size");
}

void QtReadFile(benchmark::State& State, const std::string& Path, int Width, int Height) {
    QImage Image;
    for (auto _ : State) {
        QImageReader Reader(QString::fromStdString(Path));
        Image = Reader.read();
        benchmark::DoNotOptimize(Image.constBits());
        benchmark::ClobberMemory();
    }
    if (Image.width() != Width || Image.height() != Height) State.SkipWithError("Qt failed");
    State.SetLabel(("QImage format " + std::to_string(int(Image.format()))).c_str());
}

void TRatioReporter::ReportRuns(const std::vector<Run>& Runs) {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run& R : Runs) {
        if (R.error_occurred) continue;
        const bool Median = R.run_type == Run::RT_Aggregate && R.aggregate_name == "median";
        const bool Single = R.run_type == Run::RT_Iteration && R.repetitions <= 1;
        // With repetitions, single runs are passed over and the median row counts; without them,
        // the one iteration row does.
        if (!Median && !Single) continue;
        const std::string& Name = R.run_name.function_name;
        // Tested before the assignment below creates the key, so each name is listed once.
        if (FCpuTime.count(Name) == 0) FNames.push_back(Name);
        // Timed reports milliseconds.
        FCpuTime[Name] = R.GetAdjustedCPUTime();
    }
}

void TRatioReporter::Finalize() {
    const std::string Suffix = "_LoadLayer";
    bool Header = false;
    for (const std::string& Name : FNames) {
        // The length test also keeps the subtraction below from wrapping round.
        if (Name.size() <= Suffix.size() ||
            Name.compare(Name.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
            continue;
        const std::string Format = Name.substr(0, Name.size() - Suffix.size());
        // Tiff16_LoadLayer gives Tiff16 and finds Tiff16_BareLibtiff; the underscore keeps
        // Tiff16Deflate_BareLibtiff from matching.
        const auto Bare = std::find_if(FNames.begin(), FNames.end(), [&Format](const auto& N) {
            return N.rfind(Format + "_Bare", 0) == 0;
        });
        // Without a peer, as when a filter left it out, or with a zero divisor, the format gets no
        // line.
        if (Bare == FNames.end() || FCpuTime[*Bare] <= 0) continue;
        if (!Header) {
            GetOutputStream() << "\nLoadLayer / bare decode, CPU-time medians:\n";
            Header = true;
        }
        char Line[160];
        std::snprintf(Line, sizeof Line, "  %-16s %8.1f ms / %8.1f ms = %5.2fx  (%s)\n",
                      Format.c_str(), FCpuTime[Name], FCpuTime[*Bare],
                      FCpuTime[Name] / FCpuTime[*Bare], Bare->c_str());
        GetOutputStream() << Line;
    }
    ConsoleReporter::Finalize();
}

}  // namespace trosk::bench
