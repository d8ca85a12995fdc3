// The one table of picture formats: for each, its extensions, how its first
// bytes look, its reader, its preview, where its file keeps a capture time,
// and its German name. The loader, the preview, the capture time, the open
// dialog and the start-up's help all read from here, so that a new format is
// one row and one reader. Pure C++, no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "picture/PictureFile.h"
#include "picture/PicturePreview.h"
#include "picture/PictureReaders.h"

namespace trosk {

using TReadFile = void (*)(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress);
using TReadPreview = void (*)(TBitmap24& Picture, TPictureSize& FullSize, std::FILE* File,
                              int32_t RoomWidth, int32_t RoomHeight, ILoadProgress* Progress);
// The moment the file itself states, and where in the file it stood; never throws.
using TReadCaptureTime = std::optional<double> (*)(const std::string& FileName,
                                                   TCaptureSource& Source);

struct TPictureFormat {
    TPictureKind Kind;
    // Short German name for messages and the help text ("JPEG", "SER-Video").
    const char* Name;
    // What the open dialog calls files of this kind.
    const char* DialogName;
    // Lower case, with the dot; the first one is the usual one.
    std::vector<std::string> Extensions;
    // Listed among the astronomers' formats in the open dialog.
    bool Astro;
    // True when the file's first bytes (as many as there are, up to
    // HeadBytes) are this format's.
    bool (*LooksLike)(const uint8_t* Head, size_t Size);
    TReadFile Read;
    // Null: the whole picture is read and thinned.
    TReadPreview Preview;
    // Null: files of this kind say nothing of their time.
    TReadCaptureTime CaptureTime;
};

// Bytes a content check may look at.
constexpr size_t HeadBytes = 16;

// Every format, JPEG first: a name with an extension that no row claims is
// read as JPEG.
const std::vector<TPictureFormat>& PictureFormats();
// The row for the name's extension (any case), the JPEG row when none claims it.
const TPictureFormat& PictureFormatOf(const std::string& FileName);
// The row whose content check accepts these first bytes; null for none.
const TPictureFormat* PictureFormatOfContent(const uint8_t* Head, size_t Size);
// Every extension of every row, in table order (".jpg", ".jpeg", ".bmp", ...).
std::vector<std::string> AllPictureExtensions();

}  // namespace trosk
