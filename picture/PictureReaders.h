// The picture readers behind LoadLayer, with their file and memory
// entry points, and the checks they share. Tests and fuzz targets use the
// memory entry points; the program goes through LoadLayer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <string>

#include "picture/PictureFile.h"
#include "platform/Graphics.h"

namespace trosk {

enum class TPictureKind { Bitmap, Jpeg, Png, Tiff, Fits, Ser };

// The characters from the last "." of the name's last path component to its
// end, lower-cased in ASCII (A to Z only); empty when that component has no
// ".".
std::string PictureExtension(const std::string& FileName);
// The kind of the format table's row for the name's extension: ".bmp" is a
// bitmap, ".png" a PNG, ".tif"/".tiff" a TIFF, ".fit"/".fits"/".fts" a FITS
// file, ".ser" a SER video, everything else (no extension included) a JPEG.
// The file's contents are never looked at.
TPictureKind PictureKindOf(const std::string& FileName);

// Products and sums of sizes that stop at UINT64_MAX instead of wrapping
// around, so that a working memory worked out from header fields can never
// look small; CheckPictureSize refuses such a sum.
uint64_t SaturatingProduct(std::initializer_list<uint64_t> Factors);
uint64_t SaturatingSum(std::initializer_list<uint64_t> Terms);

// Refuses a picture of Width x Height before anything is allocated: a side
// of 0 or less, more
// than TBitmap24::MaxPixels pixels, or more memory than is available for the
// window's two layers of that size plus ExtraBytes of decoder working memory.
// Throws EPictureFile (TPictureError::TooLarge). This is the one place where
// a picture's size is weighed: every reader calls it with its header's
// sides as they are and all its own working memory, before allocating.
void CheckPictureSize(int64_t Width, int64_t Height, uint64_t ExtraBytes = 0);
// The same decision against a given amount of available memory.
void CheckPictureSize(int64_t Width, int64_t Height, uint64_t ExtraBytes, uint64_t AvailableBytes);
// Memory the system can give us now without swapping: MemAvailable from
// /proc/meminfo, else the free physical pages.
uint64_t AvailableMemoryBytes();

// Each reader decodes into a fresh picture and swaps it into Picture only
// after the whole file was read; on failure Picture is unchanged and an
// EPictureFile is thrown. The FILE* must be open for binary reading at the
// file's start; the caller closes it.
// Progress (may be null) is asked now and then whether to go on; see
// ILoadProgress.
void ReadBmpFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress = nullptr);
void ReadJpegFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress = nullptr);
void LoadBmpFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                       ILoadProgress* Progress = nullptr);
void LoadJpegFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                        ILoadProgress* Progress = nullptr);

// Opens FileName for binary reading when it is a regular file (links
// followed); anything else, or a file that cannot be opened, throws
// EPictureFile::CannotOpen. Never blocks on a FIFO or device. The caller
// closes the file.
std::FILE* OpenRegularFile(const std::string& FileName);

// PNG (libspng), TIFF (libtiff, first image) and FITS (CFITSIO, first HDU
// with an image of two or more axes). Deep samples become 8 bits: 16-bit
// PNG and TIFF over the type's full range, float TIFF 0..1 (or its own
// range when the data leaves 0..1), FITS through the automatic stretch.
void ReadPngFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress = nullptr);
void ReadTiffFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress = nullptr);
void ReadFitsFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress = nullptr);
void LoadPngFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                       ILoadProgress* Progress = nullptr);
void LoadTiffFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                        ILoadProgress* Progress = nullptr);
void LoadFitsFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                        ILoadProgress* Progress = nullptr);

// Asks Progress (may be null) whether to go on, with the share of the work
// done (0..1); throws EPictureFile::Cancelled() when the answer is no.
void ContinueLoading(ILoadProgress* Progress, double Fraction);

// The size error for an allocation that failed while reading.
[[noreturn]] void ThrowOutOfMemory();

// Runs Read, a reader's whole work; a failed allocation anywhere in it
// becomes the size error (TPictureError::TooLarge). Every entry point of
// every reader goes through here.
template <typename TRead>
void WithMemoryGuard(TRead&& Read) {
    try {
        Read();
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
}

// Gives the empty Picture the size Width x Height (black) for a reader to
// fill. The system is asked to back it with large pages, so that its first
// write costs fewer page faults. An allocation failure becomes an
// EPictureFile (TPictureError::TooLarge).
void AllocatePicture(TBitmap24& Picture, int32_t Width, int32_t Height);
// The same for a reader that writes every pixel before the picture is
// shown: the pixels start undefined, and the memory of a large picture let
// go of before may be taken over (TBitmap24::SetSizeForOverwrite).
void AllocatePictureToFill(TBitmap24& Picture, int32_t Width, int32_t Height);

}  // namespace trosk
