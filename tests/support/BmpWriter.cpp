/*
 * Builds bitmap files in memory, byte by byte, and can write the bytes to disk. MakeBmp turns a
 * TBmpLayout into header, tail (masks, colour table, gap) and pixels, and only then writes the
 * file header, because its size and offset fields depend on the lengths of those parts. It does
 * not check the layout, so contradictory fields go out as given. The Bmp24 and Bmp8 forms fill a
 * layout from top-down pixels through BottomUp and pass it to MakeBmp.
 */
#include "support/BmpWriter.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace trosk::test {

namespace {

constexpr uint32_t FileHeaderSize = 14;
constexpr uint32_t CoreHeaderSize = 12;
constexpr uint32_t RgbMasksEnd = 52;
constexpr uint32_t Os2HeaderSize = 64;
constexpr uint32_t FaultySizeAbove = 256;  // sizes above stay short: a header that lies
constexpr uint32_t PixelsPerMetre = 2835;  // 72 dpi

// Low byte first, as the format requires; bits above the lowest 16 are dropped.
void Put16(std::vector<uint8_t>& Out, uint32_t V) {
    Out.push_back(static_cast<uint8_t>(V));
    Out.push_back(static_cast<uint8_t>(V >> 8));
}

// The low half goes first, so 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& Out, uint32_t V) {
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

bool MasksInHeader(uint32_t HeaderSize) {
    return HeaderSize >= RgbMasksEnd && HeaderSize != Os2HeaderSize;
}

// Rows of RowBytes bytes from top-down Source, in bottom-up file order, each
// padded to a multiple of 4.
template <typename TRow>
std::vector<uint8_t> BottomUp(int32_t Height, size_t RowBytes, TRow Row) {
    // Rounds up to the next multiple of 4: a 24-bit row 3 pixels wide has 9 bytes and takes 12.
    // The buffer starts zeroed and Row fills only RowBytes, so the padding stays zero.
    const size_t Stride = (RowBytes + 3) & ~size_t(3);
    std::vector<uint8_t> Pixels(Stride * static_cast<size_t>(Height), 0);
    for (int32_t Y = 0; Y < Height; ++Y)
        Row(Y, Pixels.data() + Stride * static_cast<size_t>(Height - 1 - Y));
    return Pixels;
}

}  // namespace

std::vector<uint8_t> MakeBmp(const TBmpLayout& S) {
    std::vector<uint8_t> Header;
    Put32(Header, S.HeaderSize);
    // The core header has 16-bit dimensions and ends after BitCount, so Compression, ColorsUsed
    // and HeaderFill have no effect here.
    if (S.HeaderSize == CoreHeaderSize) {
        Put16(Header, static_cast<uint32_t>(S.Width));
        Put16(Header, static_cast<uint32_t>(S.Height));
        Put16(Header, S.Planes);
        Put16(Header, S.BitCount);
    } else {
        // A negative Height keeps its two's complement bits, which is how a top-down picture is
        // marked.
        Put32(Header, static_cast<uint32_t>(S.Width));
        Put32(Header, static_cast<uint32_t>(S.Height));
        Put16(Header, S.Planes);
        Put16(Header, S.BitCount);
        Put32(Header, S.Compression);
        Put32(Header, static_cast<uint32_t>(S.Pixels.size()));
        Put32(Header, PixelsPerMetre);
        Put32(Header, PixelsPerMetre);
        Put32(Header, S.ColorsUsed);
        Put32(Header, 0);
        if (MasksInHeader(S.HeaderSize))
            for (uint32_t Mask : S.Masks) Put32(Header, Mask);
        // The fields above take 40 bytes, plus 4 for each mask written here. A size of 108 with
        // three masks is filled from byte 52 on with HeaderFill, while a size below 40 cuts fields
        // off the end.
        if (S.HeaderSize <= FaultySizeAbove) Header.resize(S.HeaderSize, S.HeaderFill);
    }
    std::vector<uint8_t> Tail;
    // Masks outside the header come before the colour table and count towards the pixel offset: a
    // 40-byte header with three masks and nothing else puts the pixels at 14 + 40 + 12 = 66.
    if (S.HeaderSize != CoreHeaderSize && !MasksInHeader(S.HeaderSize))
        for (uint32_t Mask : S.Masks) Put32(Tail, Mask);
    for (uint32_t Color : S.Palette) {
        // Entries are stored blue, green, red; the fourth, zero byte exists only after the longer
        // headers.
        Tail.push_back(static_cast<uint8_t>(Color));
        Tail.push_back(static_cast<uint8_t>(Color >> 8));
        Tail.push_back(static_cast<uint8_t>(Color >> 16));
        if (S.HeaderSize != CoreHeaderSize) Tail.push_back(0);
    }
    Tail.insert(Tail.end(), S.Gap.begin(), S.Gap.end());

    // Uses the bytes really produced, not S.HeaderSize, so the offset stays right even when the
    // header misstates its own length.
    const size_t Offset = FileHeaderSize + Header.size() + Tail.size();
    std::vector<uint8_t> File;
    File.reserve(Offset + S.Pixels.size());
    File.push_back(static_cast<uint8_t>(S.Signature[0]));
    File.push_back(static_cast<uint8_t>(S.Signature[1]));
    Put32(File, static_cast<uint32_t>(Offset + S.Pixels.size()));
    Put32(File, 0);
    // Any negative PixelOffset selects the computed offset. Another value changes only this field;
    // the pixels do not move.
    Put32(File,
          S.PixelOffset < 0 ? static_cast<uint32_t>(Offset) : static_cast<uint32_t>(S.PixelOffset));
    File.insert(File.end(), Header.begin(), Header.end());
    File.insert(File.end(), Tail.begin(), Tail.end());
    File.insert(File.end(), S.Pixels.begin(), S.Pixels.end());
    return File;
}

// A row whose length is already a multiple of 4, or zero, comes back unchanged.
std::vector<uint8_t> Padded(std::vector<uint8_t> Row) {
    while (Row.size() % 4 != 0) Row.push_back(0);
    return Row;
}

// Adds no padding, so rows that need it must go through Padded first.
std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& Rows) {
    std::vector<uint8_t> All;
    for (const auto& Row : Rows) All.insert(All.end(), Row.begin(), Row.end());
    return All;
}

std::vector<uint8_t> Bmp24(int32_t Width, int32_t Height, const std::vector<uint8_t>& Rgb) {
    // Rgb must be tightly packed, without row padding; the check keeps the row copies below inside
    // the buffer.
    if (Rgb.size() != size_t(Width) * size_t(Height) * 3)
        throw std::invalid_argument("Bmp24: Rgb does not hold Width x Height pixels");
    TBmpLayout S;
    S.Width = Width;
    S.Height = Height;
    S.Pixels = BottomUp(Height, size_t(Width) * 3, [&](int32_t Y, uint8_t* Out) {
        const uint8_t* In = Rgb.data() + size_t(Y) * size_t(Width) * 3;
        for (int32_t X = 0; X < Width; ++X, In += 3, Out += 3) {
            // Swaps R, G, B input into the blue, green, red order of the file.
            Out[0] = In[2];
            Out[1] = In[1];
            Out[2] = In[0];
        }
    });
    return MakeBmp(S);
}

std::vector<uint8_t> Bmp24(int32_t Width, int32_t Height,
                           const std::function<uint32_t(int32_t, int32_t)>& Pixel) {
    TBmpLayout S;
    S.Width = Width;
    S.Height = Height;
    S.Pixels = BottomUp(Height, size_t(Width) * 3, [&](int32_t Y, uint8_t* Out) {
        for (int32_t X = 0; X < Width; ++X, Out += 3) {
            // Pixel is called once for each pixel, left to right from the top row down, although
            // the rows land in the file in reverse.
            const uint32_t Color = Pixel(X, Y);
            Out[0] = static_cast<uint8_t>(Color);
            Out[1] = static_cast<uint8_t>(Color >> 8);
            Out[2] = static_cast<uint8_t>(Color >> 16);
        }
    });
    return MakeBmp(S);
}

std::vector<uint8_t> Bmp8(int32_t Width, int32_t Height, const std::vector<uint32_t>& Palette,
                          const std::vector<uint8_t>& Indices) {
    if (Indices.size() != size_t(Width) * size_t(Height))
        throw std::invalid_argument("Bmp8: Indices does not hold Width x Height pixels");
    TBmpLayout S;
    S.Width = Width;
    S.Height = Height;
    S.BitCount = 8;
    // MakeBmp does not derive this count from Palette, so it has to be set along with it.
    S.ColorsUsed = static_cast<uint32_t>(Palette.size());
    S.Palette = Palette;
    S.Pixels = BottomUp(Height, size_t(Width), [&](int32_t Y, uint8_t* Out) {
        std::memcpy(Out, Indices.data() + size_t(Y) * size_t(Width), size_t(Width));
    });
    return MakeBmp(S);
}

void WriteFileBytes(const std::string& Path, const std::vector<uint8_t>& Bytes) {
    // Binary mode keeps bytes of value 0x0A from being expanded to line endings on Windows.
    std::ofstream Out(Path, std::ios::binary);
    Out.write(reinterpret_cast<const char*>(Bytes.data()),
              static_cast<std::streamsize>(Bytes.size()));
    // A failed open also ends here, since it leaves the stream in a failed state and the write
    // then does nothing.
    if (!Out) throw std::runtime_error("cannot write " + Path);
}

}  // namespace trosk::test
