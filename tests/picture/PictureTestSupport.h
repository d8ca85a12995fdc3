// Helpers shared by the picture-file tests: test data paths, PPM files,
// picture comparison, temporary folders and a small bitmap-file writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace trosk::test {

std::string DataPath(const std::string& Relative);
std::vector<uint8_t> ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const std::vector<uint8_t>& Bytes);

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
    int32_t Largest = 0;    // largest difference of one byte
    double Mean = 0;        // mean absolute difference per byte
};
TDifference Difference(const TBitmap24& Picture, const TPpm& Expected);

// The picture's pixels as 0xRRGGBB, rows top-down.
std::vector<uint32_t> PixelsRgb(const TBitmap24& Picture);
// Size and every byte.
bool SamePicture(const TBitmap24& A, const TBitmap24& B);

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

// A bitmap file assembled field by field, faults included on request.
struct TBmpLayout {
    int32_t Width = 2;
    int32_t Height = 2;
    uint16_t Planes = 1;
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    uint32_t HeaderSize = 40;       // 12 writes a core header
    uint32_t ColorsUsed = 0;
    std::vector<uint32_t> Masks;    // after a 40-byte header, inside a longer one
    std::vector<uint32_t> Palette;  // 0xRRGGBB; 4 bytes an entry, 3 after a core header
    std::vector<uint8_t> Gap;       // bytes between colour table and pixel data
    std::vector<uint8_t> Pixels;    // the pixel data as it stands in the file
    int64_t PixelOffset = -1;       // -1: where the pixel data really starts
    const char* Signature = "BM";
};
std::vector<uint8_t> MakeBmp(const TBmpLayout& Layout);

// Pads a row of file bytes to a multiple of 4.
std::vector<uint8_t> Padded(std::vector<uint8_t> Row);
// Rows joined in file order.
std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& Rows);

}  // namespace trosk::test
