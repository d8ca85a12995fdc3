// Small versions of picture files for the open dialog's preview: only as
// much of the file is decoded as the preview pane can show. Pure C++, no Qt.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "picture/PictureFile.h"
#include "platform/Graphics.h"

namespace trosk {

struct TPictureSize {
    int32_t Width = 0;
    int32_t Height = 0;
};

// Reads a reduced version of FileName into Picture: at least RoomWidth x
// RoomHeight where the picture is that large, at most a few times that, in
// its own proportions. FullSize receives the picture's size in the file.
// A JPEG is decoded scaled down by libjpeg (1/2 to 1/8), a bitmap by reading
// every n-th row and pixel only; other kinds are read whole and thinned.
// Failures and Progress as for LoadLayer; Picture changes only on success.
void LoadPreview(TBitmap24& Picture, TPictureSize& FullSize, const std::string& FileName,
                 int32_t RoomWidth, int32_t RoomHeight, ILoadProgress* Progress = nullptr);

// The largest whole step n such that every n-th row and pixel of Width x
// Height still fills RoomWidth x RoomHeight; 1 when the room is empty or the
// picture is smaller.
int32_t PreviewStep(int32_t Width, int32_t Height, int32_t RoomWidth, int32_t RoomHeight);

// Out becomes every StepX-th pixel of every StepY-th row of In, from the
// top-left one.
void SubsamplePicture(TBitmap24& Out, const TBitmap24& In, int32_t StepX, int32_t StepY);

// The readers' preview entry points behind LoadPreview; File open at its
// start, closed by the caller.
void ReadJpegPreview(TBitmap24& Picture, TPictureSize& FullSize, std::FILE* File, int32_t RoomWidth,
                     int32_t RoomHeight, ILoadProgress* Progress);
void ReadBmpPreview(TBitmap24& Picture, TPictureSize& FullSize, std::FILE* File, int32_t RoomWidth,
                    int32_t RoomHeight, ILoadProgress* Progress);

}  // namespace trosk
