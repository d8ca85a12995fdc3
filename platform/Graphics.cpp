#include "platform/Graphics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__has_include)
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif
#endif

namespace trosk {

namespace {

// Defaults of the system colour table, COLOR_SCROLLBAR (0) .. COLOR_INFOBK (24),
// red in the lowest byte. They are the standard scheme of the Windows 7
// generation desktop ("Windows 7 Basic"/Aero: button face 240,240,240), the
// values a fresh desktop of that kind reports; the older grey scheme with its
// 192,192,192 button face would make the program look out of place on any
// current desktop. The program replaces the table with the desktop's palette
// at start-up; these values serve until then and in every test.
constexpr std::array<int32_t, SysColorCount> ClassicSysColors = {
    0xC8C8C8,  //  0 scroll bar               200 200 200
    0x000000,  //  1 background (desktop)       0   0   0
    0xD1B499,  //  2 active caption           153 180 209
    0xDBCDBF,  //  3 inactive caption         191 205 219
    0xF0F0F0,  //  4 menu                     240 240 240
    0xFFFFFF,  //  5 window                   255 255 255
    0x646464,  //  6 window frame             100 100 100
    0x000000,  //  7 menu text                  0   0   0
    0x000000,  //  8 window text                0   0   0
    0x000000,  //  9 caption text               0   0   0
    0xB4B4B4,  // 10 active border            180 180 180
    0xFCF7F4,  // 11 inactive border          244 247 252
    0xABABAB,  // 12 application workspace    171 171 171
    0xFF9933,  // 13 highlight                 51 153 255
    0xFFFFFF,  // 14 highlight text           255 255 255
    0xF0F0F0,  // 15 button face              240 240 240
    0xA0A0A0,  // 16 button shadow            160 160 160
    0x6D6D6D,  // 17 gray text                109 109 109
    0x000000,  // 18 button text                0   0   0
    0x544E43,  // 19 inactive caption text     67  78  84
    0xFFFFFF,  // 20 button highlight         255 255 255
    0x696969,  // 21 3D dark shadow           105 105 105
    0xE3E3E3,  // 22 3D light                 227 227 227
    0x000000,  // 23 info text                  0   0   0
    0xE1FFFF,  // 24 info background          255 255 225
};

std::array<int32_t, SysColorCount>& SysColors() {
    static std::array<int32_t, SysColorCount> Table = ClassicSysColors;
    return Table;
}

}  // namespace

int32_t GetSysColor(int32_t Index) {
    if (Index < 0 || Index >= SysColorCount) return 0;
    return SysColors()[static_cast<size_t>(Index)];
}

void SetSysColor(int32_t Index, int32_t Rgb) {
    if (Index < 0 || Index >= SysColorCount) return;
    SysColors()[static_cast<size_t>(Index)] = Rgb & 0xFFFFFF;
}

void ResetSysColors() { SysColors() = ClassicSysColors; }

// ---------------------------------------------------------------------------

int32_t ResolveColor(TColor Color) {
    if (Color >= 0) return Color;
    // The table answers indices it does not hold with black.
    return GetSysColor(static_cast<int32_t>(static_cast<uint32_t>(Color) & 0x7FFFFFFFu));
}

void ResolveBgr(TColor Color, uint8_t* Bgr) {
    const int32_t Rgb = ResolveColor(Color);
    Bgr[0] = static_cast<uint8_t>((Rgb >> 16) & 0xFF);
    Bgr[1] = static_cast<uint8_t>((Rgb >> 8) & 0xFF);
    Bgr[2] = static_cast<uint8_t>(Rgb & 0xFF);
}

uint8_t RasterOp(TPenMode Mode, uint8_t Pen, uint8_t Dest) {
    const auto Not = [](int V) { return static_cast<uint8_t>(~V & 0xFF); };
    switch (Mode) {
        case pmBlack:
            return 0;
        case pmWhite:
            return 255;
        case pmNop:
            return Dest;
        case pmNot:
            return Not(Dest);
        case pmCopy:
            return Pen;
        case pmNotCopy:
            return Not(Pen);
        case pmMergePenNot:
            return static_cast<uint8_t>(Pen | Not(Dest));
        case pmMaskPenNot:
            return static_cast<uint8_t>(Pen & Not(Dest));
        case pmMergeNotPen:
            return static_cast<uint8_t>(Not(Pen) | Dest);
        case pmMaskNotPen:
            return static_cast<uint8_t>(Not(Pen) & Dest);
        case pmMerge:
            return static_cast<uint8_t>(Pen | Dest);
        case pmNotMerge:
            return Not(Pen | Dest);
        case pmMask:
            return static_cast<uint8_t>(Pen & Dest);
        case pmNotMask:
            return Not(Pen & Dest);
        case pmXor:
            return static_cast<uint8_t>(Pen ^ Dest);
        case pmNotXor:
            return Not(Pen ^ Dest);
    }
    return Dest;  // a mode outside the sixteen leaves the picture alone
}

// ---------------------------------------------------------------------------


TBitmap24::TBitmap24() : FCanvas(std::make_unique<TCanvas>(*this)) {}

TBitmap24::~TBitmap24() = default;

namespace {

constexpr const char* OutOfMemoryText = "Das Bild ist zu groß: nicht genug Arbeitsspeicher";

#if defined(MADV_HUGEPAGE) || defined(MADV_FREE)
// Gives the system Advice (madvise) for the whole Align-sized pieces of
// Begin .. Begin + Bytes. Only a hint: a failure changes nothing.
void AdviseWhole(uint8_t* Begin, size_t Bytes, uintptr_t Align, int Advice) {
    const auto First = reinterpret_cast<uintptr_t>(Begin);
    const uintptr_t AlignedBegin = (First + Align - 1) & ~(Align - 1);
    const uintptr_t AlignedEnd = (First + Bytes) & ~(Align - 1);
    if (AlignedEnd > AlignedBegin)
        madvise(reinterpret_cast<void*>(AlignedBegin), AlignedEnd - AlignedBegin, Advice);
}
#endif

// The pages of a fresh picture are untouched zero pages; backing them with
// large pages turns thousands of page faults on the first write (decoding,
// copying into the second layer) into a few dozen.
void AdviseLargePages(uint8_t* Begin, size_t Bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    if (Bytes >= 2 * HugePage) AdviseWhole(Begin, Bytes, HugePage, MADV_HUGEPAGE);
#else
    (void)Begin;
    (void)Bytes;
#endif
}

}  // namespace

// Allocates a black picture of W x H (both > 0); the bitmap itself is not
// touched, so a failure leaves it as it was.
uint8_t* TBitmap24::AllocatePixels(int32_t W, int32_t H) {
    const int64_t Pixels = int64_t(W) * int64_t(H);
    if (Pixels > MaxPixels) throw EOutOfPictureMemory(OutOfMemoryText);
    // calloc: large blocks come as zero pages from the system, so a fresh
    // picture costs nothing until its rows are written.
    auto* Fresh =
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(Pixels) * 3 + WriteSlack, 1));
    if (Fresh == nullptr) throw EOutOfPictureMemory(OutOfMemoryText);
    AdviseLargePages(Fresh, static_cast<size_t>(Pixels) * 3);
    return Fresh;
}

namespace {

// The memory of the last large picture let go of, kept for the next picture
// of about its size. A fresh block costs a page fault for every page the
// first write touches and the system's zeroing of it, on this kind of
// machine 10 to 15 ms for a 24-megapixel layer, up to ten times that where
// no large pages are to be had; a picture that replaces another (the next
// file of a night's series, the window's second layer) would pay that on
// every load. The kept block's pages are given back to the system as free
// to take (MADV_FREE): under memory pressure it takes them without writing
// them anywhere, else they are still there when the block is reused.
constexpr size_t SpareFrom = size_t(16) << 20;

struct TSpare {
    std::mutex Lock;
    uint8_t* Block = nullptr;
    size_t Bytes = 0;
};

TSpare& Spare() {
    static auto* Kept = new TSpare;  // never destroyed: bitmaps may outlive it
    return *Kept;
}

void OfferPages(uint8_t* Begin, size_t Bytes) {
#ifdef MADV_FREE
    AdviseWhole(Begin, Bytes, 4096, MADV_FREE);
#else
    (void)Begin;
    (void)Bytes;
#endif
}

}  // namespace

void TBitmap24::FreeDeleter::operator()(uint8_t* P) const noexcept {
    if (P == nullptr) return;
    if (Bytes < SpareFrom) {
        std::free(P);
        return;
    }
    OfferPages(P, Bytes);
    uint8_t* Older = P;
    {
        TSpare& Kept = Spare();
        const std::lock_guard<std::mutex> Hold(Kept.Lock);
        std::swap(Older, Kept.Block);
        Kept.Bytes = Bytes;
    }
    std::free(Older);  // the newest is the likelier size of the next picture
}

// A picture of W x H (both > 0) with undefined pixels: the kept block when
// it fits and wastes at most a quarter of itself, else a fresh one.
uint8_t* TBitmap24::ReusePixels(int32_t W, int32_t H) {
    const int64_t Pixels = int64_t(W) * int64_t(H);
    if (Pixels > MaxPixels) throw EOutOfPictureMemory(OutOfMemoryText);
    const size_t Needed = static_cast<size_t>(Pixels) * 3 + WriteSlack;
    {
        TSpare& Kept = Spare();
        const std::lock_guard<std::mutex> Hold(Kept.Lock);
        if (Kept.Block != nullptr && Kept.Bytes >= Needed && Kept.Bytes - Needed <= Kept.Bytes / 4) {
            uint8_t* Block = Kept.Block;
            Kept.Block = nullptr;
            Kept.Bytes = 0;
            return Block;
        }
    }
    return AllocatePixels(W, H);
}

// Puts Fresh (as allocated for W x H) in place of the pixels, which go.
void TBitmap24::TakePixels(uint8_t* Fresh, int32_t W, int32_t H) {
    const size_t Bytes = static_cast<size_t>(W) * static_cast<size_t>(H) * 3 + WriteSlack;
    FPixels = std::unique_ptr<uint8_t, FreeDeleter>(Fresh, FreeDeleter{Bytes});
    FWidth = W;
    FHeight = H;
}

void TBitmap24::SetSize(int32_t W, int32_t H) {
    W = std::max(W, 0);
    H = std::max(H, 0);
    if (W == FWidth && H == FHeight) return;
    if (W == 0 || H == 0) {
        FPixels.reset();
        FWidth = W;
        FHeight = H;
        return;
    }
    uint8_t* Fresh = AllocatePixels(W, H);
    // Keep the overlapping part, as a resized picture does.
    if (FPixels) {
        const int32_t CopyW = std::min(W, FWidth);
        const int32_t CopyH = std::min(H, FHeight);
        for (int32_t Y = 0; Y < CopyH; ++Y)
            std::memcpy(Fresh + static_cast<size_t>(Y) * static_cast<size_t>(W) * 3, ScanLine(Y),
                        static_cast<size_t>(CopyW) * 3);
    }
    TakePixels(Fresh, W, H);
}

void TBitmap24::SetSizeForOverwrite(int32_t W, int32_t H) {
    W = std::max(W, 0);
    H = std::max(H, 0);
    if (W == FWidth && H == FHeight) return;
    if (W == 0 || H == 0) {
        SetSize(W, H);
        return;
    }
    TakePixels(ReusePixels(W, H), W, H);
}

void TBitmap24::Assign(const TBitmap24& Source) {
    if (&Source == this) return;
    if (Source.Empty()) {
        FPixels.reset();
        FWidth = Source.FWidth;
        FHeight = Source.FHeight;
        return;
    }
    if (FWidth != Source.FWidth || FHeight != Source.FHeight || !FPixels) {
        // Allocate before letting go of the old picture: a failure leaves
        // this bitmap unchanged.
        TakePixels(ReusePixels(Source.FWidth, Source.FHeight), Source.FWidth, Source.FHeight);
    }
    std::memcpy(FPixels.get(), Source.FPixels.get(), Source.SizeBytes());
}

void TBitmap24::Swap(TBitmap24& Other) noexcept {
    std::swap(FWidth, Other.FWidth);
    std::swap(FHeight, Other.FHeight);
    std::swap(FPixels, Other.FPixels);
}

}  // namespace trosk
