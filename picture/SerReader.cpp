// Self
#include "picture/SerReader.h"

// Local
#include "picture/DeepSamples.h"
#include "picture/PictureReaders.h"

// System
#include <sys/stat.h>
#include <unistd.h>

// Standard
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace trosk {

namespace {

// Offsets of the header's fields.
constexpr size_t ColourAt = 18;
constexpr size_t EndianAt = 22;
constexpr size_t WidthAt = 26;
constexpr size_t HeightAt = 30;
constexpr size_t DepthAt = 34;
constexpr size_t FramesAt = 38;
constexpr size_t ObserverAt = 42;
constexpr size_t InstrumentAt = 82;
constexpr size_t TelescopeAt = 122;
constexpr size_t TextSize = 40;
constexpr size_t LocalTimeAt = 162;
constexpr size_t UtcTimeAt = 170;

// .NET ticks: 100 ns since 0001-01-01 00:00; the top two bits may carry the
// time's kind (local or UTC) when a program wrote DateTime.ToBinary().
constexpr int64_t TicksPerSecond = 10000000;
// 719162 days of 86400 seconds lie between the two epochs, and each second is 10000000 ticks.
constexpr int64_t TicksAtUnixEpoch = 621355968000000000;
constexpr uint64_t TickBits = (uint64_t(1) << 62) - 1;
constexpr double EarliestPlausible = -2208988800.0;  // 1900-01-01
constexpr double LatestPlausible = 7258118400.0;     // 2200-01-01

// Built from single bytes, lowest first, so neither the host's byte order nor the alignment of P
// matters. The memcpy carries the bit pattern over to the signed type: FF FF FF FF gives -1, which
// the header checks can then refuse.
int32_t Int32At(const uint8_t* P) {
    const uint32_t U = uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 |
                       uint32_t(P[3]) << 24;
    int32_t V;
    std::memcpy(&V, &U, sizeof V);
    return V;
}

// Runs from P[7] down to P[0], so the first byte ends up lowest, as in Int32At.
int64_t Int64At(const uint8_t* P) {
    uint64_t U = 0;
    for (int I = 7; I >= 0; --I) U = U << 8 | P[I];
    int64_t V;
    std::memcpy(&V, &U, sizeof V);
    return V;
}

// A text may fill its whole field with no terminator, so the search for one stops at TextSize.
// Padding spaces at the end are dropped; leading ones stay.
std::string TextAt(const uint8_t* P) {
    const char* C = reinterpret_cast<const char*>(P);
    std::string S(C, strnlen(C, TextSize));
    while (!S.empty() && (S.back() == ' ' || S.back() == '\0')) S.pop_back();
    return S;
}

// Builds the exception but does not throw it; the caller writes the throw, so the compiler sees
// that the path ends there.
EPictureFile Broken(const std::string& Reason) {
    return EPictureFile(TPictureError::Ser, "SER-Datei ist beschädigt: " + Reason);
}

bool IsBayer(TSerColour C) {
    return C == TSerColour::BayerRggb || C == TSerColour::BayerGrbg ||
           C == TSerColour::BayerGbrg || C == TSerColour::BayerBggr;
}

// Reads by absolute offset and leaves the descriptor's own position alone, so calls may come in
// any order. If the size can't be found it stays 0, and ReadSerHeader then refuses the source as
// too short.
class TFileSource : public ISerSource {
public:
    // Borrows Handle; the owner closes it.
    explicit TFileSource(int Handle) : FHandle(Handle) {
        struct stat Info {};
        if (fstat(Handle, &Info) == 0 && Info.st_size > 0) FSize = static_cast<uint64_t>(Info.st_size);
    }
    uint64_t Size() const override { return FSize; }
    bool ReadAt(uint64_t Offset, void* Target, size_t Count) override {
        auto* Bytes = static_cast<uint8_t*>(Target);
        while (Count > 0) {
            // pread may deliver less than asked, so the loop goes on from where it stopped. An
            // interrupted call is repeated; 0 means the file ended early. After a failure Target
            // may be partly filled.
            const ssize_t Got = pread(FHandle, Bytes, Count, static_cast<off_t>(Offset));
            if (Got < 0 && errno == EINTR) continue;
            if (Got <= 0) return false;
            Bytes += Got;
            Offset += static_cast<uint64_t>(Got);
            Count -= static_cast<size_t>(Got);
        }
        return true;
    }

private:
    int FHandle;
    uint64_t FSize = 0;
};

// Borrows the bytes: Data must stay valid as long as the source is in use.
class TMemorySource : public ISerSource {
public:
    TMemorySource(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
    uint64_t Size() const override { return FSize; }
    bool ReadAt(uint64_t Offset, void* Target, size_t Count) override {
        // Offset is compared first so that the subtraction can't wrap; adding Offset and Count
        // instead could overflow and let a bad range through.
        if (Offset > FSize || Count > FSize - Offset) return false;
        if (Count > 0) std::memcpy(Target, FData + Offset, Count);
        return true;
    }

private:
    const uint8_t* FData;
    uint64_t FSize;
};

// Owns the handle of a TSerVideo.
class TOwnedFileSource : public TFileSource {
public:
    // The base class borrows the descriptor and this class closes the stream it belongs to, so the
    // FILE must not be closed elsewhere.
    explicit TOwnedFileSource(std::FILE* File) : TFileSource(fileno(File)), FFile(File) {}
    ~TOwnedFileSource() override { std::fclose(FFile); }

private:
    std::FILE* FFile;
};

// The frame's samples as 8-bit values, plane by plane interleaved as in the file.
class TSampleMap {
public:
    // Looks through the frame for a sample above the stated depth, stopping at the first, and
    // fixes one scale for the whole frame. The map keeps a reference to the header and a pointer
    // to the samples, so both must outlive it.
    TSampleMap(const TSerHeader& H, const uint8_t* Frame, size_t Samples) : FHeader(H) {
        if (H.BytesPerSample() == 1) {
            // With a stated depth of 7 bits Max is 127; one sample of 200 switches the scale to
            // 255, and the bytes then pass unchanged.
            const int32_t Max = (1 << std::min(H.BitsPerSample, 8)) - 1;
            bool Over = false;
            for (size_t I = 0; I < Samples && !Over; ++I) Over = Frame[I] > Max;
            // Samples above the stated depth: the program wrote full bytes.
            FEightMax = Over ? 255 : Max;
        } else {
            const int32_t Max = (1 << H.BitsPerSample) - 1;
            bool Over = false;
            // With a stated depth of 12 bits Max is 4095, so a single sample of 4096 or more makes
            // the frame count as 16-bit. At a depth of 16 nothing can exceed Max, which is 65535
            // already.
            for (size_t I = 0; I < Samples && !Over; ++I) Over = Sample16(Frame, I) > uint32_t(Max);
            // Samples above the stated depth: the program left them aligned
            // to the top bits. Either way the full range of what the camera
            // can give maps onto 0..255.
            FDeepMax = Over ? 65535u : uint32_t(Max);
        }
        FFrame = Frame;
    }
    uint8_t operator()(size_t I) const {
        if (FHeader.BytesPerSample() == 1) {
            const uint32_t V = FFrame[I];
            // Adding half the divisor rounds to nearest: at 7 bits, 64 gives (16320 + 63) / 127 =
            // 129.
            return FEightMax == 255 ? uint8_t(V) : uint8_t((V * 255 + FEightMax / 2) / FEightMax);
        }
        const uint32_t V = Sample16(FFrame, I);
        if (FDeepMax == 65535u) return SixteenToEight(V);
        // The same rounding for deep samples: at 12 bits, 2048 gives (522240 + 2047) / 4095 = 128,
        // and 4095 gives 255.
        return static_cast<uint8_t>((uint64_t(V) * 255 + FDeepMax / 2) / FDeepMax);
    }

private:
    uint32_t Sample16(const uint8_t* F, size_t I) const {
        const uint8_t* P = F + 2 * I;
        return FHeader.LittleEndian ? uint32_t(P[0]) | uint32_t(P[1]) << 8
                                    : uint32_t(P[1]) | uint32_t(P[0]) << 8;
    }

    const TSerHeader& FHeader;
    const uint8_t* FFrame = nullptr;
    int32_t FEightMax = 255;
    uint32_t FDeepMax = 65535;
};

// Where the red, green and blue samples of a 2 × 2 cell sit: index = dy * 2 + dx.
struct TCellLayout {
    // G1 and G2 are averaged in Convert, so their order doesn't matter.
    int R, G1, G2, B;
};

// For GRBG the cell reads G R over B G, so red is at 1, blue at 2 and the greens at 0 and 3.
// Convert also calls this for colours that are no mosaic; they get the default, which is then not
// used.
TCellLayout LayoutOf(TSerColour C) {
    switch (C) {
        case TSerColour::BayerGrbg:
            return {1, 0, 3, 2};
        case TSerColour::BayerGbrg:
            return {2, 0, 3, 1};
        case TSerColour::BayerBggr:
            return {3, 1, 2, 0};
        default:  // RGGB
            return {0, 1, 2, 3};
    }
}

// Turns the raw samples into B, G, R rows. A mosaic is resolved cell by cell: the four pixels of a
// 2 × 2 cell get the same colour, so the picture keeps its full size without interpolation between
// cells.
void Convert(TBitmap24& Fresh, const TSerHeader& H, const uint8_t* Frame, ILoadProgress* Progress) {
    const size_t W = static_cast<size_t>(H.Width);
    const size_t Planes = static_cast<size_t>(H.Planes());
    const TSampleMap Map(H, Frame, W * static_cast<size_t>(H.Height) * Planes);
    TProgressPacer Pacer(Progress, H.Height, 64);
    // A mosaic less than two pixels wide or high has no complete cell; it has one plane and so is
    // shown as grey.
    const bool Bayer = IsBayer(H.Colour) && H.Width >= 2 && H.Height >= 2;
    const TCellLayout Cell = LayoutOf(H.Colour);
    for (int32_t Y = 0; Y < H.Height; ++Y) {
        uint8_t* Out = Fresh.ScanLine(Y);
        const size_t Row = static_cast<size_t>(Y) * W * Planes;
        if (Bayer) {
            // The cell this row belongs to; an odd last row borrows the one above.
            int32_t CellY = Y & ~1;
            // Going back by two keeps CellY even, so the colour layout still holds. With a height
            // of 5, row 4 uses the cell of rows 2 and 3. A height of at least 2 keeps the result
            // from going negative.
            if (CellY + 1 >= H.Height) CellY -= 2;
            for (size_t X = 0; X < W; ++X, Out += 3) {
                size_t CellX = X & ~size_t(1);
                // The same for an odd last column: with a width of 3, column 2 uses columns 0 and
                // 1. CellX is unsigned, so the minimum width of 2 matters here too.
                if (CellX + 1 >= W) CellX -= 2;
                size_t At[4];
                for (int I = 0; I < 4; ++I)
                    At[I] = (static_cast<size_t>(CellY) + size_t(I / 2)) * W + CellX + size_t(I % 2);
                Out[0] = Map(At[Cell.B]);
                // The sum is formed in int, so two greens of 255 don't wrap; the added 1 rounds a
                // half up.
                Out[1] = static_cast<uint8_t>((Map(At[Cell.G1]) + Map(At[Cell.G2]) + 1) / 2);
                Out[2] = Map(At[Cell.R]);
            }
        } else if (Planes == 1) {
            for (size_t X = 0; X < W; ++X, Out += 3) Out[0] = Out[1] = Out[2] = Map(Row + X);
        } else {
            // Three planes mean Rgb or Bgr, which differ just in which end of the triple is red.
            const bool Rgb = H.Colour == TSerColour::Rgb;
            for (size_t X = 0; X < W; ++X, Out += 3) {
                const size_t P = Row + X * 3;
                Out[0] = Map(P + (Rgb ? 2 : 0));
                Out[1] = Map(P + 1);
                Out[2] = Map(P + (Rgb ? 0 : 2));
            }
        }
        Pacer.Step();
    }
}

}  // namespace

std::unique_ptr<ISerSource> SerMemorySource(const uint8_t* Data, size_t Size) {
    return std::make_unique<TMemorySource>(Data, Size);
}

// A mosaic has one sample a pixel, so it counts as one plane like grey.
int32_t TSerHeader::Planes() const {
    return Colour == TSerColour::Rgb || Colour == TSerColour::Bgr ? 3 : 1;
}

uint64_t TSerHeader::FrameBytes() const {
    // Width × Height is at most TBitmap24::MaxPixels once the header was
    // accepted, so this cannot overflow.
    return uint64_t(Width) * uint64_t(Height) * uint64_t(Planes()) * uint64_t(BytesPerSample());
}

// Checks the fields before anything is computed from them. The other functions that take a
// TSerHeader rely on these checks: positive sizes, a depth of 1 to 16, a known colour, and a frame
// count that the source really holds.
TSerHeader ReadSerHeader(ISerSource& Source) {
    uint8_t Raw[SerHeaderSize];
    if (Source.Size() < SerHeaderSize || !Source.ReadAt(0, Raw, sizeof Raw))
        throw Broken("der Kopf ist unvollständig");
    if (std::memcmp(Raw, SerFileId, SerFileIdSize) != 0)
        throw Broken("die Kennung „LUCAM-RECORDER“ fehlt");
    TSerHeader H;
    const int32_t Colour = Int32At(Raw + ColourAt);
    // Checked while still a plain number, so the cast below yields just the values listed here.
    switch (Colour) {
        case 0: case 8: case 9: case 10: case 11: case 100: case 101:
            break;
        case 16: case 17: case 18: case 19:
            throw EPictureFile::Unsupported("SER", "Farbmaske aus Cyan, Magenta und Gelb");
        default:
            throw Broken("unbekannte Farbkennung " + std::to_string(Colour));
    }
    H.Colour = static_cast<TSerColour>(Colour);
    // Zero is taken as little-endian, any other value as big-endian. This matters to two-byte
    // samples alone.
    H.LittleEndian = Int32At(Raw + EndianAt) == 0;
    H.Width = Int32At(Raw + WidthAt);
    H.Height = Int32At(Raw + HeightAt);
    H.BitsPerSample = Int32At(Raw + DepthAt);
    H.FramesClaimed = Int32At(Raw + FramesAt);
    if (H.Width <= 0 || H.Height <= 0)
        throw Broken("Bildgröße " + std::to_string(H.Width) + " × " + std::to_string(H.Height));
    // The shifts in TSampleMap that compute the largest sample value rely on this range.
    if (H.BitsPerSample < 1 || H.BitsPerSample > 16)
        throw Broken("Bittiefe " + std::to_string(H.BitsPerSample));
    if (H.FramesClaimed <= 0) throw Broken("sie enthält keine Bilder");
    // The pixel count alone, before any size is multiplied.
    CheckPictureSize(H.Width, H.Height, 0, UINT64_MAX);
    H.Observer = TextAt(Raw + ObserverAt);
    H.Instrument = TextAt(Raw + InstrumentAt);
    H.Telescope = TextAt(Raw + TelescopeAt);
    H.LocalTicks = Int64At(Raw + LocalTimeAt);
    H.UtcTicks = Int64At(Raw + UtcTimeAt);
    // A capture that was cut off (full disk, crash) keeps the frames it wrote.
    const uint64_t Room = Source.Size() - SerHeaderSize;
    // Counts whole frames: with 307200 bytes a frame, 100 claimed and 10000000 bytes after the
    // header, 32 remain. The sizes checked above keep the divisor from being zero, and the minimum
    // with the claimed count fits int32_t.
    H.Frames = static_cast<int32_t>(std::min<uint64_t>(uint64_t(H.FramesClaimed), Room / H.FrameBytes()));
    if (H.Frames == 0) throw Broken("das erste Bild ist unvollständig");
    // The time stamps follow the last claimed frame, so a shortened file has none. The rest must
    // hold one stamp for every frame, or the trailer counts as absent.
    H.HasTrailer = H.Frames == H.FramesClaimed &&
                   Room - uint64_t(H.Frames) * H.FrameBytes() >= uint64_t(H.Frames) * SerStampSize;
    return H;
}

// H must come from ReadSerHeader on the same Source. Index counts from 0, while the message counts
// from 1. Picture is not touched until the final swap, so an exception leaves the old one in
// place.
void ReadSerFrame(TBitmap24& Picture, ISerSource& Source, const TSerHeader& H, int32_t Index,
                  ILoadProgress* Progress) {
    if (Index < 0 || Index >= H.Frames)
        throw Broken("Bild " + std::to_string(Index + 1) + " fehlt");
    const uint64_t Bytes = H.FrameBytes();
    // Unlike the header's check, this one passes the frame's bytes as well, because the raw
    // samples and the new bitmap are in memory together.
    CheckPictureSize(H.Width, H.Height, Bytes);
    ContinueLoading(Progress, 0);
    std::vector<uint8_t> Frame(static_cast<size_t>(Bytes));
    if (!Source.ReadAt(SerHeaderSize + uint64_t(Index) * Bytes, Frame.data(), Frame.size()))
        throw EPictureFile::StreamRead();
    TBitmap24 Fresh;
    AllocatePictureToFill(Fresh, H.Width, H.Height);
    Convert(Fresh, H, Frame.data(), Progress);
    ContinueLoading(Progress, 1);
    Picture.Swap(Fresh);
}

std::optional<double> SerTicksToUnix(int64_t Ticks) {
    // Clearing the top two bits also makes the value non-negative, so the subtraction below can't
    // overflow.
    const int64_t Clean = static_cast<int64_t>(static_cast<uint64_t>(Ticks) & TickBits);
    if (Clean == 0) return std::nullopt;
    const int64_t Since = Clean - TicksAtUnixEpoch;
    // Whole seconds and remainder are converted separately, because present-day tick counts exceed
    // the 53 bits a double holds exactly. Both parts carry the same sign, so times before 1970
    // work too: -15000000 ticks give -1 - 0.5 = -1.5.
    const double Seconds = double(Since / TicksPerSecond) + double(Since % TicksPerSecond) / TicksPerSecond;
    if (Seconds < EarliestPlausible || Seconds > LatestPlausible) return std::nullopt;
    return Seconds;
}

std::optional<double> SerStartTimeUtc(const TSerHeader& H) { return SerTicksToUnix(H.UtcTicks); }

std::optional<double> SerFrameTimeUtc(ISerSource& Source, const TSerHeader& H, int32_t Index) {
    if (!H.HasTrailer || Index < 0 || Index >= H.Frames) return std::nullopt;
    uint8_t Stamp[SerStampSize];
    // Stamps stand in frame order directly behind the last frame.
    const uint64_t At = SerHeaderSize + uint64_t(H.Frames) * H.FrameBytes() + uint64_t(Index) * SerStampSize;
    if (!Source.ReadAt(At, Stamp, sizeof Stamp)) return std::nullopt;
    return SerTicksToUnix(Int64At(Stamp));
}

// The source takes over the stream before the header is read, so if ReadSerHeader throws, the
// member's destructor closes the file.
TSerVideo::TSerVideo(const std::string& FileName) {
    std::FILE* File = OpenRegularFile(FileName);
    FSource = std::make_unique<TOwnedFileSource>(File);
    FHeader = ReadSerHeader(*FSource);
}

TSerVideo::~TSerVideo() = default;

void TSerVideo::ReadFrame(TBitmap24& Picture, int32_t Index, ILoadProgress* Progress) {
    WithMemoryGuard([&] { ReadSerFrame(Picture, *FSource, FHeader, Index, Progress); });
}

std::optional<double> TSerVideo::FrameTimeUtc(int32_t Index) {
    return SerFrameTimeUtc(*FSource, FHeader, Index);
}

// Loads the first frame. File stays open and its stream position is neither used nor moved.
void ReadSerFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress) {
    WithMemoryGuard([&] {
        TFileSource Source(fileno(File));
        const TSerHeader H = ReadSerHeader(Source);
        ReadSerFrame(Picture, Source, H, 0, Progress);
    });
}

void LoadSerFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size, ILoadProgress* Progress) {
    WithMemoryGuard([&] {
        TMemorySource Source(Data, Size);
        const TSerHeader H = ReadSerHeader(Source);
        ReadSerFrame(Picture, Source, H, 0, Progress);
    });
}

// Prefers the first frame's own stamp and falls back to the start time in the header. Source means
// something only when a time is returned: it says SerHeader even if the header's time is unusable,
// and is left alone if the file can't be opened or read.
std::optional<double> SerCaptureTime(const std::string& FileName, TCaptureSource& Source) {
    try {
        TSerVideo Video(FileName);
        if (std::optional<double> T = Video.FrameTimeUtc(0)) {
            Source = TCaptureSource::SerTrailer;
            return T;
        }
        Source = TCaptureSource::SerHeader;
        return SerStartTimeUtc(Video.Header());
    } catch (const std::exception&) {
        // A file that can't be read as SER simply has no capture time; the caller gets no error.
        return std::nullopt;
    }
}

}  // namespace trosk
