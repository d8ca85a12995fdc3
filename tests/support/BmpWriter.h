// Bitmap files for tests and benchmarks: one writer, assembled field by
// field so that a test can put faults in any field, and short forms for
// plain 24-bit and 8-bit pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace trosk::test {

// A bitmap file as it will stand, field by field.
struct TBmpLayout {
    int32_t Width = 2;
    int32_t Height = 2;  // negative: rows top-down
    uint16_t Planes = 1;
    uint16_t BitCount = 24;
    uint32_t Compression = 0;
    uint32_t HeaderSize = 40;  // 12 writes a core header
    uint32_t ColorsUsed = 0;
    // Bit-field masks: inside a header of 52 bytes or more (except the OS/2
    // header of 64), else right after the header.
    std::vector<uint32_t> Masks;
    std::vector<uint32_t> Palette;  // 0xRRGGBB; 4 bytes an entry, 3 after a core header
    std::vector<uint8_t> Gap;       // bytes between colour table and pixel data
    std::vector<uint8_t> Pixels;    // the pixel data as it stands in the file
    int64_t PixelOffset = -1;       // -1: where the pixel data really starts
    const char* Signature = "BM";
    uint8_t HeaderFill = 0;  // the header's bytes after the fields written
};
std::vector<uint8_t> MakeBmp(const TBmpLayout& Layout);

// Pads a row of file bytes to a multiple of 4.
std::vector<uint8_t> Padded(std::vector<uint8_t> Row);
// Rows joined in file order.
std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& Rows);

// A 24-bit bottom-up bitmap of Width x Height from Rgb: rows top-down, R, G,
// B bytes, Width * 3 bytes a row.
std::vector<uint8_t> Bmp24(int32_t Width, int32_t Height, const std::vector<uint8_t>& Rgb);
// The same from a pixel function: Pixel(X, Y) is the colour of the pixel X,
// Y counted from the top-left, as 0xRRGGBB.
std::vector<uint8_t> Bmp24(int32_t Width, int32_t Height,
                           const std::function<uint32_t(int32_t, int32_t)>& Pixel);
// An 8-bit bottom-up bitmap: Indices rows top-down, one byte a pixel, into
// Palette (0xRRGGBB).
std::vector<uint8_t> Bmp8(int32_t Width, int32_t Height, const std::vector<uint32_t>& Palette,
                          const std::vector<uint8_t>& Indices);

// Writes Bytes to Path; throws std::runtime_error when that fails.
void WriteFileBytes(const std::string& Path, const std::vector<uint8_t>& Bytes);

}  // namespace trosk::test
