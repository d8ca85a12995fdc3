// What the benchmark programs share: how figures are reported, a folder for
// the files a run makes, and the two ways of loading a picture file that
// the file benchmarks time beside their bare library peers.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace trosk::bench {

// On a shared machine the minimum over repetitions is the figure least
// disturbed by other work: run with --benchmark_repetitions=N.
double Minimum(const std::vector<double>& Values);
// Milliseconds of wall-clock time, with the minimum beside mean and median:
// BENCHMARK(F)->Apply(Timed).
void Timed(benchmark::internal::Benchmark* Benchmark);

// A new folder below the system's temporary folder, named Name-XXXXXX;
// throws std::runtime_error when it cannot be made.
std::string MakeTempFolder(const std::string& Name);

// LoadLayer on Path into the same layer, again and again; an error row
// unless the picture is Width x Height.
void LoadLayerFile(benchmark::State& State, const std::string& Path, int Width, int Height);
// Qt's QImageReader on Path; an error row unless the picture is Width x
// Height. The label names the QImage format Qt chose.
void QtReadFile(benchmark::State& State, const std::string& Path, int Width, int Height);

// The console's table, then a summary line a picture format: the CPU-time
// median of <Format>_LoadLayer over that of <Format>_Bare<Library>, both of
// the same run (with --benchmark_repetitions; without, the single
// figures).
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    TRatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& Runs) override;
    void Finalize() override;

private:
    std::vector<std::string> FNames;         // in the order run
    std::map<std::string, double> FCpuTime;  // milliseconds, by name
};

}  // namespace trosk::bench
