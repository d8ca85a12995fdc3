// Helpers shared by the picture-file tests: test data paths, PPM files,
// picture comparison, the layer before a load, a progress watcher, temporary
// folders; the bitmap writer comes from the test-support library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/PictureFile.h"
#include "platform/Graphics.h"
#include "support/BmpWriter.h"

namespace trosk::test {

std::string DataPath(const std::string& Relative);
std::vector<uint8_t> ReadFileBytes(const std::string& Path);

// Binary PPM (P6, maxval 255): rows top-down, R, G, B.
struct TPpm {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Rgb;
};
TPpm ReadPpm(const std::string& Path);

// "" when Picture holds exactly the PPM's pixels (B, G, R against R, G, B),
// else the size mismatch or the number of differing bytes and the first one.
std::string ComparePicture(const TBitmap24& Picture, const TPpm& Expected);

struct TDifference {
    int32_t Largest = 0;  // largest difference of one byte
    double Mean = 0;      // mean absolute difference per byte
};
TDifference Difference(const TBitmap24& Picture, const TPpm& Expected);

// The picture's pixels as 0xRRGGBB, rows top-down.
std::vector<uint32_t> PixelsRgb(const TBitmap24& Picture);
// Size and every byte.
bool SamePicture(const TBitmap24& A, const TBitmap24& B);
// The pixel at X, Y (rows top-down) as 0xRRGGBB.
uint32_t PixelAt(const TBitmap24& Picture, int32_t X, int32_t Y);

// A small picture standing for the layer's contents before a load, and
// whether a layer still holds exactly that: a refused or cancelled load must
// leave it so.
void MakePrevious(TBitmap24& Picture);
bool IsPrevious(const TBitmap24& Picture);

// Records every question; says no from the StopAt-th on (0: never).
class TWatcher : public ILoadProgress {
public:
    explicit TWatcher(int StopAt = 0) : FStopAt(StopAt) {}
    bool Progress(double Fraction) override;
    std::vector<double> Fractions;

private:
    int FStopAt;
};

// A fresh folder below the system's temporary folder, removed with its
// contents at the end of the test.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

}  // namespace trosk::test
