// Self
#include "picture/PictureFile.h"
#include "picture/PictureFormats.h"
#include "picture/PictureReaders.h"

// System
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Standard
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>

namespace trosk {

// ---------------------------------------------------------------------------
// Messages

EPictureFile EPictureFile::CannotOpen(const std::string& FileName) {
    return EPictureFile(TPictureError::CannotOpen,
                        "Datei " + FileName + " kann nicht geöffnet werden");
}

EPictureFile EPictureFile::JpegError(int32_t MessageCode) {
    return EPictureFile(TPictureError::Jpeg, "JPEG-Fehler #" + std::to_string(MessageCode),
                        MessageCode);
}

EPictureFile EPictureFile::InvalidBitmap() {
    return EPictureFile(TPictureError::InvalidBitmap, "Bitmap ist ungültig");
}

EPictureFile EPictureFile::StreamRead() {
    return EPictureFile(TPictureError::StreamRead, "Stream-Read-Fehler");
}

EPictureFile EPictureFile::Cancelled() {
    return EPictureFile(TPictureError::Cancelled, "Laden abgebrochen");
}

EPictureFile EPictureFile::Unsupported(const std::string& Format, const std::string& Reason) {
    return EPictureFile(TPictureError::Unsupported,
                        Format + "-Datei wird nicht unterstützt: " + Reason);
}

// ---------------------------------------------------------------------------
// Extension rule

std::string PictureExtension(const std::string& FileName) {
    size_t NameStart = FileName.find_last_of('/');
#ifdef _WIN32
    const size_t Backslash = FileName.find_last_of('\\');
    if (Backslash != std::string::npos && (NameStart == std::string::npos || Backslash > NameStart))
        NameStart = Backslash;
#endif
    NameStart = NameStart == std::string::npos ? 0 : NameStart + 1;
    const size_t Dot = FileName.find_last_of('.');
    if (Dot == std::string::npos || Dot < NameStart) return std::string();
    std::string Extension = FileName.substr(Dot);
    // ASCII only: bytes of UTF-8 sequences stay as they are.
    for (char& C : Extension)
        if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    return Extension;
}

TPictureKind PictureKindOf(const std::string& FileName) {
    return PictureFormatOf(FileName).Kind;
}

// ---------------------------------------------------------------------------
// Size checks

namespace {

constexpr uint64_t LayerCount = 2;  // display layer and base layer
constexpr uint64_t BytesPerPixel = 3;
constexpr uint64_t MiB = uint64_t(1) << 20;

std::string Dimensions(int64_t Width, int64_t Height) {
    return std::to_string(Width) + " × " + std::to_string(Height) + " Pixel";
}

// Rounded up; "mehr als ..." for a need that does not fit 64 bits.
std::string MegaBytes(uint64_t Bytes) {
    if (Bytes == UINT64_MAX) return "mehr als " + std::to_string(UINT64_MAX / MiB);
    return std::to_string(Bytes / MiB + (Bytes % MiB != 0 ? 1 : 0));
}

}  // namespace

namespace {

// A number alone in a file, as the kernel writes them; false for "max" or a
// missing file.
bool ReadNumberFile(const char* Path, uint64_t& Value) {
    std::ifstream In(Path);
    return static_cast<bool>(In >> Value);
}

uint64_t SystemAvailableBytes() {
    std::ifstream MemInfo("/proc/meminfo");
    std::string Key;
    uint64_t Value = 0;
    std::string Unit;
    while (MemInfo >> Key >> Value) {
        std::getline(MemInfo, Unit);
        if (Key == "MemAvailable:") return Value * 1024;  // the file counts in kB
    }
    const long Pages = sysconf(_SC_AVPHYS_PAGES);
    const long PageSize = sysconf(_SC_PAGESIZE);
    if (Pages > 0 && PageSize > 0)
        return static_cast<uint64_t>(Pages) * static_cast<uint64_t>(PageSize);
    return UINT64_MAX;  // unknown: let the allocation itself decide
}

[[maybe_unused]] uint64_t MeasuredAvailableBytes() {
    uint64_t Available = SystemAvailableBytes();
    // The memory limit of our control group may be far below what the
    // machine has free, in a container or a limited session. /proc/self/cgroup
    // names the group: "0::<path>" (v2) or "<n>:memory:<path>" (v1).
    auto Limit = [&Available](const std::string& Folder, const char* MaxName,
                              const char* UsedName) {
        uint64_t Max = 0, Used = 0;
        if (!ReadNumberFile((Folder + MaxName).c_str(), Max) ||
            !ReadNumberFile((Folder + UsedName).c_str(), Used))
            return false;
        Available = std::min(Available, Max > Used ? Max - Used : 0);
        return true;
    };
    std::ifstream Groups("/proc/self/cgroup");
    std::string Line;
    while (std::getline(Groups, Line)) {
        if (Line.rfind("0::", 0) == 0) {
            Limit("/sys/fs/cgroup" + Line.substr(3), "/memory.max", "/memory.current");
        } else if (const size_t At = Line.find(":memory:"); At != std::string::npos) {
            // Inside a cgroup namespace the group is the mounted root.
            if (!Limit("/sys/fs/cgroup/memory" + Line.substr(At + 8), "/memory.limit_in_bytes",
                       "/memory.usage_in_bytes"))
                Limit("/sys/fs/cgroup/memory", "/memory.limit_in_bytes", "/memory.usage_in_bytes");
        }
    }
    return Available;
}

}  // namespace

uint64_t AvailableMemoryBytes() {
#ifdef TROSK_FIXED_AVAILABLE_MEMORY
    return TROSK_FIXED_AVAILABLE_MEMORY;
#else
    return MeasuredAvailableBytes();
#endif
}

uint64_t SaturatingProduct(std::initializer_list<uint64_t> Factors) {
    uint64_t Product = 1;
    for (const uint64_t F : Factors)
        if (__builtin_mul_overflow(Product, F, &Product)) return UINT64_MAX;
    return Product;
}

uint64_t SaturatingSum(std::initializer_list<uint64_t> Terms) {
    uint64_t Sum = 0;
    for (const uint64_t T : Terms)
        if (__builtin_add_overflow(Sum, T, &Sum)) return UINT64_MAX;
    return Sum;
}

void CheckPictureSize(int64_t Width, int64_t Height, uint64_t ExtraBytes, uint64_t AvailableBytes) {
    // Header fields may claim anything: a side of no pixels or a negative
    // one, or sides whose product wraps around 64 bits (2^31 x 2^33 is 0).
    if (Width <= 0 || Height <= 0)
        throw EPictureFile(TPictureError::TooLarge,
                           "Die Bildgröße ist ungültig: " + Dimensions(Width, Height));
    const uint64_t Pixels = SaturatingProduct({uint64_t(Width), uint64_t(Height)});
    if (Pixels > static_cast<uint64_t>(TBitmap24::MaxPixels))
        throw EPictureFile(TPictureError::TooLarge,
                           "Das Bild ist zu groß: " + Dimensions(Width, Height) + ", höchstens " +
                               std::to_string(TBitmap24::MaxPixels) + " Pixel sind möglich");
    const uint64_t Needed =
        SaturatingSum({SaturatingProduct({LayerCount, BytesPerPixel, Pixels}), ExtraBytes});
    // A need that does not fit 64 bits never fits, even when the available
    // memory is unknown (UINT64_MAX).
    if (Needed == UINT64_MAX || Needed > AvailableBytes)
        throw EPictureFile(
            TPictureError::TooLarge,
            "Das Bild ist zu groß für den freien Arbeitsspeicher: " + Dimensions(Width, Height) +
                " brauchen " + MegaBytes(Needed) + " MB, frei sind " +
                std::to_string(AvailableBytes / MiB) + " MB");
}

void CheckPictureSize(int64_t Width, int64_t Height, uint64_t ExtraBytes) {
    // The pixel count is checked first and needs no system call.
    CheckPictureSize(Width, Height, ExtraBytes, UINT64_MAX);
    CheckPictureSize(Width, Height, ExtraBytes, AvailableMemoryBytes());
}

void ContinueLoading(ILoadProgress* Progress, double Fraction) {
    if (Progress != nullptr && !Progress->Progress(std::clamp(Fraction, 0.0, 1.0)))
        throw EPictureFile::Cancelled();
}

void ThrowOutOfMemory() {
    throw EPictureFile(TPictureError::TooLarge, "Nicht genug Arbeitsspeicher für das Bild");
}

void AllocatePicture(TBitmap24& Picture, int32_t Width, int32_t Height) {
    try {
        Picture.SetSize(Width, Height);
    } catch (const EOutOfPictureMemory& E) {
        throw EPictureFile(TPictureError::TooLarge, E.what());
    }
}

void AllocatePictureToFill(TBitmap24& Picture, int32_t Width, int32_t Height) {
    try {
        Picture.SetSizeForOverwrite(Width, Height);
    } catch (const EOutOfPictureMemory& E) {
        throw EPictureFile(TPictureError::TooLarge, E.what());
    }
}

// ---------------------------------------------------------------------------
// LoadLayer

namespace {

struct TFileCloser {
    void operator()(std::FILE* File) const noexcept { std::fclose(File); }
};

}  // namespace

std::FILE* OpenRegularFile(const std::string& FileName) {
    // Only a regular file (after following links) is read. A FIFO would
    // block the open until a writer comes, a device or socket reads
    // endlessly or not at all: look before opening, then open without
    // waiting and look again at what was opened.
    struct stat Info {};
    if (stat(FileName.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))
        throw EPictureFile::CannotOpen(FileName);
    // O_CLOEXEC: a program we might start never inherits it.
    const int Handle = open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Handle < 0) throw EPictureFile::CannotOpen(FileName);
    const int Flags = fcntl(Handle, F_GETFL);
    if (fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode) || Flags < 0 ||
        fcntl(Handle, F_SETFL, Flags & ~O_NONBLOCK) != 0) {
        close(Handle);
        throw EPictureFile::CannotOpen(FileName);
    }
    std::FILE* File = fdopen(Handle, "rb");
    if (File == nullptr) {
        close(Handle);
        throw EPictureFile::CannotOpen(FileName);
    }
    return File;
}

void LoadLayer(TBitmap24& Layer, const std::string& FileName) {
    LoadLayer(Layer, FileName, nullptr);
}

void LoadLayer(TBitmap24& Layer, const std::string& FileName, ILoadProgress* Progress) {
    std::unique_ptr<std::FILE, TFileCloser> File(OpenRegularFile(FileName));
    // The same guard as the readers' own, for any reader that reaches here
    // without it.
    const TReadFile Read = PictureFormatOf(FileName).Read;
    WithMemoryGuard([&] { Read(Layer, File.get(), Progress); });
}

}  // namespace trosk
