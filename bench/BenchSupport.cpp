#include "BenchSupport.h"

// Qt
#include <QImage>
#include <QImageReader>
#include <QString>

// Standard
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// Local
#include "picture/PictureFile.h"

namespace trosk::bench {

double Minimum(const std::vector<double>& Values) {
    return *std::min_element(Values.begin(), Values.end());
}

void Timed(benchmark::internal::Benchmark* Benchmark) {
    Benchmark->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", Minimum);
}

std::string MakeTempFolder(const std::string& Name) {
    std::string Folder = (std::filesystem::temp_directory_path() / (Name + "-XXXXXX")).string();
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

}  // namespace trosk::bench
