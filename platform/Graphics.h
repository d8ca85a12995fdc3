// Pure C++ picture types shared by every module: 24-bit bitmaps, their
// canvas with plain pen drawing, and the system colour table.
// No Qt here: the renderer and the readers build and test without a display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trosk {

// Values >= 0 hold red in the lowest byte, then green, then blue.
// A negative value names a system colour: the value with its top bit cleared
// is the index into the system colour table.
using TColor = int32_t;

enum TPenStyle : int32_t {
    psSolid = 0,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame
};

enum TPenMode : int32_t {
    pmBlack = 0,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

enum TBrushStyle : int32_t { bsSolid = 0, bsClear };

// Raised when a picture of the requested size cannot be held in memory.
// The message is German and ready for the error box.
class EOutOfPictureMemory : public std::runtime_error {
public:
    explicit EOutOfPictureMemory(const std::string& Message) : std::runtime_error(Message) {}
};

// ---------------------------------------------------------------------------
// System colours. Indices 0..24 as on the classic desktop (COLOR_SCROLLBAR = 0
// ... COLOR_INFOBK = 24). Until the program installs the desktop's palette
// the table holds the classic defaults. Indices outside the table read black.
constexpr int32_t SysColorCount = 25;
constexpr int32_t clBtnFaceIndex = 15;

int32_t GetSysColor(int32_t Index);            // RGB, red in the lowest byte
void SetSysColor(int32_t Index, int32_t Rgb);  // ignored outside 0..24
void ResetSysColors();                         // back to the classic defaults

// ---------------------------------------------------------------------------
// Colour resolution and raster operations: the one copy that the canvas and
// the line renderer share.

// A colour of zero or more comes back unchanged, top byte included; a
// negative one is looked up in the system colour table by its value with the
// top bit cleared. Callers read red, green and blue from the three low bytes
// and ignore the top byte.
int32_t ResolveColor(TColor Color);
// The resolved colour as the three bytes of a pixel: blue, green, red.
void ResolveBgr(TColor Color, uint8_t* Bgr);

// The raster operation of a pen mode on one 8-bit channel, from the pen's
// byte and the byte already in the picture. pmNop and any value outside the
// sixteen modes give Dest.
uint8_t RasterOp(TPenMode Mode, uint8_t Pen, uint8_t Dest);

// ---------------------------------------------------------------------------
class TBitmap24;

struct TPen {
    int32_t Width = 1;
    TColor Color = 0;  // black
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
};

struct TBrush {
    TBrushStyle Style = bsSolid;
    TColor Color = 0xFFFFFF;  // white
};

// Plain pen drawing on a TBitmap24. Every pixel the pen sets passes through
// the pen mode as a raster operation on the destination, byte by byte; a
// solid brush fills through the same mode with the brush colour. Each pixel
// is set at most once per call. A pen width of 1 or less draws one-pixel
// lines, where the dash styles give dash patterns; wider pens draw solid,
// with round ends. psClear draws no pen, psInsideFrame keeps a wide pen
// inside an ellipse's box and is solid otherwise. Nothing outside the bitmap
// is ever read or written, whatever the coordinates.
class TCanvas {
public:
    explicit TCanvas(TBitmap24& Owner) : FOwner(Owner) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Nestable: each Lock needs one Unlock.
    void Lock() { ++FLockCount; }
    void Unlock() {
        if (FLockCount > 0) --FLockCount;
    }
    int32_t LockCount() const { return FLockCount; }
    bool Locked() const { return FLockCount > 0; }

    TPen& Pen() { return FPen; }
    const TPen& Pen() const { return FPen; }
    TBrush& Brush() { return FBrush; }
    const TBrush& Brush() const { return FBrush; }

    int32_t PenPosX() const { return FPenX; }
    int32_t PenPosY() const { return FPenY; }

    void MoveTo(int32_t X, int32_t Y);
    // Draws from the pen position to (X, Y) and moves the pen position there
    // (also on an empty bitmap). A one-pixel pen sets one pixel per step
    // along the longer axis, the one nearest the exact line (a tie goes to
    // the larger coordinate), and leaves out the end point, so that joined
    // lines meet without setting the joint twice; a wide pen covers both
    // round ends.
    void LineTo(int32_t X, int32_t Y);
    // Ellipse inscribed in the box; right and bottom edges are exclusive,
    // reversed sides are normalised, an empty box draws nothing. A one-pixel
    // pen or psInsideFrame keeps the outline inside the box and touching all
    // four sides; a wider pen is centred on the outline. With a clear brush
    // only the outline, with a solid brush also the inside. Dash styles draw
    // ellipses solid. The pen position stays.
    void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);

private:
    TBitmap24& FOwner;
    TPen FPen;
    TBrush FBrush;
    int32_t FPenX = 0;
    int32_t FPenY = 0;
    int32_t FLockCount = 0;
};

// A picture of 24 bits per pixel: rows top-down, three bytes per pixel in
// the order blue, green, red, rows packed without padding.
class TBitmap24 {
public:
    TBitmap24();
    ~TBitmap24();
    TBitmap24(const TBitmap24&) = delete;
    TBitmap24& operator=(const TBitmap24&) = delete;

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth <= 0 || FHeight <= 0; }

    // New pixels are black. Negative sizes count as 0. Throws
    // EOutOfPictureMemory (and leaves the bitmap unchanged) when the picture
    // cannot be allocated.
    void SetSize(int32_t W, int32_t H);
    // As SetSize, but the pixels are left undefined: for a caller that
    // writes every pixel before anything reads one (the picture readers).
    // It may take over the memory of a large picture let go of before, which
    // spares the system's page faults and zeroing when one picture replaces
    // another of about its size.
    void SetSizeForOverwrite(int32_t W, int32_t H);
    // Whole copy of Source: size and pixels.
    void Assign(const TBitmap24& Source);
    // Exchanges size and pixels with Other without copying (canvas state stays).
    void Swap(TBitmap24& Other) noexcept;

    uint8_t* ScanLine(int32_t Y) { return FPixels.get() + static_cast<size_t>(Y) * RowBytes(); }
    const uint8_t* ScanLine(int32_t Y) const {
        return FPixels.get() + static_cast<size_t>(Y) * RowBytes();
    }
    size_t RowBytes() const { return static_cast<size_t>(FWidth) * 3; }
    size_t SizeBytes() const { return RowBytes() * static_cast<size_t>(FHeight); }

    TCanvas& Canvas() { return *FCanvas; }

    // Largest width x height that SetSize accepts.
    static constexpr int64_t MaxPixels = int64_t(1) << 30;
    // Bytes allocated after the last row, never part of the picture: code
    // that blends in whole vector chunks may read them and write them back
    // unchanged.
    static constexpr size_t WriteSlack = 32;

private:
    static uint8_t* AllocatePixels(int32_t W, int32_t H);
    static uint8_t* ReusePixels(int32_t W, int32_t H);
    void TakePixels(uint8_t* Fresh, int32_t W, int32_t H);

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    struct FreeDeleter {
        FreeDeleter() noexcept : Bytes(0) {}
        explicit FreeDeleter(size_t Allocated) noexcept : Bytes(Allocated) {}
        size_t Bytes;  // as allocated, WriteSlack included
        void operator()(uint8_t* P) const noexcept;
    };
    std::unique_ptr<uint8_t, FreeDeleter> FPixels;
    std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace trosk
