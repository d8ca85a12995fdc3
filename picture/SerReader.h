// SER videos, the raw format of planetary capture programs: a 178-byte
// header, frames of 8 or 16 bits per sample (mono, Bayer mosaic, RGB or
// BGR), and an optional trailer with one UTC time stamp per frame. One frame
// at a time is read, from where it stands in the file: a video of many
// gigabytes costs no more to open than one of its frames. Pure C++, no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "picture/PictureFile.h"
#include "platform/Graphics.h"

namespace trosk {

// The header's fixed numbers.
constexpr char SerFileId[] = "LUCAM-RECORDER";
constexpr size_t SerFileIdSize = 14;
constexpr uint64_t SerHeaderSize = 178;
constexpr uint64_t SerStampSize = 8;  // one trailer entry

enum class TSerColour : int32_t {
    Mono = 0,
    BayerRggb = 8,
    BayerGrbg = 9,
    BayerGbrg = 10,
    BayerBggr = 11,
    BayerCyym = 16,
    BayerYcmy = 17,
    BayerYmcy = 18,
    BayerMyyc = 19,
    Rgb = 100,
    Bgr = 101
};

struct TSerHeader {
    TSerColour Colour = TSerColour::Mono;
    int32_t Width = 0, Height = 0;
    int32_t BitsPerSample = 0;  // the header's true depth per plane, 1..16
    int32_t FramesClaimed = 0;  // as the header says
    int32_t Frames = 0;         // whole frames the file really holds
    // Byte order of 16-bit samples as this reader takes them (see ReadSerHeader).
    bool LittleEndian = true;
    int64_t LocalTicks = 0;  // 100 ns since 0001-01-01, local time of the capture computer
    int64_t UtcTicks = 0;    // the same in UTC; 0 when not written
    std::string Observer, Instrument, Telescope;
    bool HasTrailer = false;  // a time stamp for every frame follows the frames

    int32_t Planes() const;
    int32_t BytesPerSample() const { return BitsPerSample > 8 ? 2 : 1; }
    uint64_t FrameBytes() const;
};

// Random access to the bytes of a SER file: a file on disk or memory.
class ISerSource {
public:
    virtual ~ISerSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly Count bytes at Offset; false on a short read.
    virtual bool ReadAt(uint64_t Offset, void* Target, size_t Count) = 0;
};

// Bytes held in memory (not copied: they must outlive the source).
std::unique_ptr<ISerSource> SerMemorySource(const uint8_t* Data, size_t Size);

// Reads and checks the header; throws EPictureFile with a German cause for a
// file that is no SER video or one we cannot show. The byte-order field is
// read as almost every capture program writes it, opposite to the published
// description: 0 means little-endian, anything else big-endian.
TSerHeader ReadSerHeader(ISerSource& Source);

// Frame Index (0-based) into a fresh picture, swapped into Picture on
// success. Deep samples over the full 16-bit range onto 8 bits (samples of
// fewer bits are scaled up to that range first); Bayer mosaics through a
// simple demosaic (each 2 × 2 cell gives its colour to its four pixels).
void ReadSerFrame(TBitmap24& Picture, ISerSource& Source, const TSerHeader& Header, int32_t Index,
                  ILoadProgress* Progress = nullptr);

// UTC seconds since 1970 of the trailer's stamp for frame Index; nothing
// without a trailer or for a stamp that is no plausible time.
std::optional<double> SerFrameTimeUtc(ISerSource& Source, const TSerHeader& Header, int32_t Index);
// The header's UTC start time in the same unit; nothing when it is empty.
std::optional<double> SerStartTimeUtc(const TSerHeader& Header);
// .NET ticks (100 ns since 0001-01-01) as UTC seconds since 1970; nothing
// for a value outside the years 1900..2200.
std::optional<double> SerTicksToUnix(int64_t Ticks);

// A SER video on disk, kept open for stepping through its frames.
class TSerVideo {
public:
    // Throws EPictureFile as LoadLayer does.
    explicit TSerVideo(const std::string& FileName);
    ~TSerVideo();
    TSerVideo(const TSerVideo&) = delete;
    TSerVideo& operator=(const TSerVideo&) = delete;

    const TSerHeader& Header() const { return FHeader; }
    int32_t Frames() const { return FHeader.Frames; }
    void ReadFrame(TBitmap24& Picture, int32_t Index, ILoadProgress* Progress = nullptr);
    // The trailer's stamp for the frame, else nothing.
    std::optional<double> FrameTimeUtc(int32_t Index);

private:
    std::unique_ptr<ISerSource> FSource;
    TSerHeader FHeader;
};

// LoadLayer's entry points: the first frame.
void ReadSerFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress = nullptr);
void LoadSerFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                       ILoadProgress* Progress = nullptr);
// The first frame's time: its trailer stamp where there is one, else the
// header's UTC start time; Source says which. Never throws.
std::optional<double> SerCaptureTime(const std::string& FileName, TCaptureSource& Source);

}  // namespace trosk
