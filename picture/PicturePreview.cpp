// Self
#include "picture/PicturePreview.h"
#include "picture/PictureFormats.h"
#include "picture/PictureReaders.h"

// Standard
#include <algorithm>
#include <cstring>
#include <memory>

namespace trosk {

namespace {

struct TFileCloser {
    void operator()(std::FILE* File) const noexcept { std::fclose(File); }
};

}  // namespace

int32_t PreviewStep(int32_t Width, int32_t Height, int32_t RoomWidth, int32_t RoomHeight) {
    if (RoomWidth <= 0 || RoomHeight <= 0) return 1;
    // The smaller quotient keeps both sides filled: 4000 x 3000 in a room of 400 x 400 gives 10
    // and 7, so step 7 and a picture of 572 x 429. A picture smaller than the room gives 0, raised
    // to 1.
    return std::max(1, std::min(Width / RoomWidth, Height / RoomHeight));
}

void SubsamplePicture(TBitmap24& Out, const TBitmap24& In, int32_t StepX, int32_t StepY) {
    StepX = std::max(StepX, 1);
    StepY = std::max(StepY, 1);
    // Rounded up, because pixel 0 is taken too: width 10 at step 3 keeps columns 0, 3, 6 and 9.
    // The last one read, (W - 1) * StepX, still lies inside the row.
    const int32_t W = (In.Width() + StepX - 1) / StepX;
    const int32_t H = (In.Height() + StepY - 1) / StepY;
    TBitmap24 Fresh;
    // An empty In leaves Fresh empty and the loops idle. Otherwise the pixels start undefined, and
    // the loops below must write each of them.
    if (W > 0 && H > 0) AllocatePictureToFill(Fresh, W, H);
    for (int32_t Y = 0; Y < H; ++Y) {
        const uint8_t* Source = In.ScanLine(Y * StepY);
        uint8_t* Target = Fresh.ScanLine(Y);
        for (int32_t X = 0; X < W; ++X, Target += 3)
            std::memcpy(Target, Source + static_cast<size_t>(X) * static_cast<size_t>(StepX) * 3,
                        3);
    }
    // Swapped in last, so a failed allocation leaves Out as it was.
    Out.Swap(Fresh);
}

void LoadPreview(TBitmap24& Picture, TPictureSize& FullSize, const std::string& FileName,
                 int32_t RoomWidth, int32_t RoomHeight, ILoadProgress* Progress) {
    const TPictureFormat& Format = PictureFormatOf(FileName);
    if (Format.Preview == nullptr) {
        // No reduced decoding for these: read whole, then thin.
        TBitmap24 Full;
        LoadLayer(Full, FileName, Progress);
        FullSize = {Full.Width(), Full.Height()};
        const int32_t Step = PreviewStep(Full.Width(), Full.Height(), RoomWidth, RoomHeight);
        if (Step == 1)
            Picture.Swap(Full);
        else
            SubsamplePicture(Picture, Full, Step, Step);
        return;
    }
    // The file is closed on return and also when the preview reader throws.
    std::unique_ptr<std::FILE, TFileCloser> File(OpenRegularFile(FileName));
    Format.Preview(Picture, FullSize, File.get(), RoomWidth, RoomHeight, Progress);
}

}  // namespace trosk
