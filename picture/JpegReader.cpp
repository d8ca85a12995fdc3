// JPEG reader on libjpeg(-turbo): the header first, then the whole picture at
// full size with the accurate integer inverse DCT, fancy upsampling and block
// smoothing, straight into the picture's B, G, R rows. CMYK and YCCK files are
// decoded to CMYK and converted here.
//
// libjpeg reports a fatal error by calling error_exit, which must not return.
// Ours longjmps back into one of the two small phase functions below; they
// hold no C++ objects with destructors, and the C++ exception is thrown only
// after they have returned. No exception ever travels through libjpeg's frames.
// A load that its watcher stops leaves libjpeg the same way, from the progress
// monitor, which libjpeg calls once per row of blocks while it reads the scans
// of a multi-scan file and once per call for output rows. A progressive file
// may hold any number of scans; the watcher, not a count, bounds the time.

// Self
#include "picture/PicturePreview.h"
#include "picture/PictureReaders.h"

// Standard
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg
#include <jerror.h>
#include <jpeglib.h>

namespace trosk {

namespace {

struct TJpegError {
    jpeg_error_mgr Pub;  // first: libjpeg hands us &Pub as cinfo->err
    std::jmp_buf Jump;
    int Code;        // message code of the fatal error
    bool Cancelled;  // the watcher stopped the load
    ILoadProgress* Watcher;
};

// Everything that lives across a longjmp sits here, outside the phase
// functions' frames; the job is plain data. The phase functions read no local
// variable after a jump (they only return), so none of them needs volatile.
struct TJpegJob {
    jpeg_decompress_struct Info;
    TJpegError Error;
    jpeg_progress_mgr Progress;
    uint8_t* Pixels;
    size_t RowBytes;
    // A preview is decoded scaled down, to at least this size where the
    // picture is that large, with the fast settings; 0: full size, best quality.
    int32_t RoomWidth;
    int32_t RoomHeight;
};

void OnFatalError(j_common_ptr Info) {
    auto* Error = reinterpret_cast<TJpegError*>(Info->err);
    Error->Code = Info->err->msg_code;
    std::longjmp(Error->Jump, 1);
}

// Warnings (data that ends early, corrupt entropy data) are not reported: the
// decoder's output is used as it is.
void OnMessage(j_common_ptr, int) {}
void OnOutputMessage(j_common_ptr) {}

// The share done, from libjpeg's pass counters: the passes before this one
// and the part of this one.
double DoneFraction(const jpeg_progress_mgr& P) {
    if (P.total_passes <= 0) return 0.0;
    const double InPass =
        P.pass_limit > 0 ? static_cast<double>(P.pass_counter) / static_cast<double>(P.pass_limit)
                         : 0.0;
    return (P.completed_passes + InPass) / P.total_passes;
}

bool AskWatcher(ILoadProgress* Watcher, double Fraction) noexcept {
    try {
        return Watcher->Progress(Fraction);
    } catch (...) {
        return false;  // nothing may leave through libjpeg's frames
    }
}

void OnProgress(j_common_ptr Info) {
    auto* Error = reinterpret_cast<TJpegError*>(Info->err);
    if (Error->Watcher == nullptr) return;
    if (AskWatcher(Error->Watcher, DoneFraction(*Info->progress))) return;
    Error->Cancelled = true;
    std::longjmp(Error->Jump, 1);
}

// Phase 1: the header. Returns false after a fatal error.
bool StartJpeg(TJpegJob* Job, std::FILE* File, const uint8_t* Data, size_t Size) {
    j_decompress_ptr Info = &Job->Info;
    Info->err = jpeg_std_error(&Job->Error.Pub);
    Job->Error.Pub.error_exit = OnFatalError;
    Job->Error.Pub.emit_message = OnMessage;
    Job->Error.Pub.output_message = OnOutputMessage;
    if (setjmp(Job->Error.Jump) != 0) return false;

    jpeg_create_decompress(Info);
    Job->Progress.progress_monitor = OnProgress;
    Info->progress = &Job->Progress;
    if (File != nullptr)
        jpeg_stdio_src(Info, File);
    else
        jpeg_mem_src(Info, Data, static_cast<unsigned long>(Size));
    jpeg_read_header(Info, TRUE);

    Info->scale_num = 1;
    Info->scale_denom = 1;
    Info->dct_method = JDCT_ISLOW;
    Info->do_fancy_upsampling = TRUE;
    Info->do_block_smoothing = TRUE;
    if (Job->RoomWidth > 0 && Job->RoomHeight > 0) {
        // The strongest reduction libjpeg does while decoding (1/8, 1/4,
        // 1/2) that still fills the room.
        for (unsigned Denom = 8; Denom > 1; Denom /= 2) {
            if ((Info->image_width + Denom - 1) / Denom >= unsigned(Job->RoomWidth) &&
                (Info->image_height + Denom - 1) / Denom >= unsigned(Job->RoomHeight)) {
                Info->scale_denom = Denom;
                break;
            }
        }
        Info->dct_method = JDCT_IFAST;
        Info->do_fancy_upsampling = FALSE;
        Info->do_block_smoothing = FALSE;
    }
    Info->quantize_colors = FALSE;
    Info->buffered_image = FALSE;
    // libjpeg converts neither CMYK nor YCCK to RGB; it gives us CMYK.
    const bool FourChannels =
        Info->jpeg_color_space == JCS_CMYK || Info->jpeg_color_space == JCS_YCCK;
    Info->out_color_space = FourChannels ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_calc_output_dimensions(Info);
    return true;
}

// CMYK to B, G, R. Adobe's applications (and ImageMagick) store CMYK
// inverted, 255 meaning no ink; the Adobe marker tells.
void ConvertCmykRow(const JSAMPLE* Source, uint8_t* Destination, JDIMENSION Width, bool Inverted) {
    for (JDIMENSION X = 0; X < Width; ++X, Source += 4, Destination += 3) {
        unsigned C = Source[0], M = Source[1], Y = Source[2], K = Source[3];
        if (!Inverted) {
            C = 255 - C;
            M = 255 - M;
            Y = 255 - Y;
            K = 255 - K;
        }
        Destination[0] = static_cast<uint8_t>((Y * K + 127) / 255);
        Destination[1] = static_cast<uint8_t>((M * K + 127) / 255);
        Destination[2] = static_cast<uint8_t>((C * K + 127) / 255);
    }
}

// Phase 2: the pixels, straight into Job->Pixels. Returns false after a
// fatal error; the rows written so far stay as they are.
bool DecodeJpeg(TJpegJob* Job) {
    j_decompress_ptr Info = &Job->Info;
    if (setjmp(Job->Error.Jump) != 0) return false;

    jpeg_start_decompress(Info);
    if (Info->out_color_space == JCS_CMYK) {
        JSAMPARRAY Line = (*Info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(Info),
                                                     JPOOL_IMAGE, Info->output_width * 4, 1);
        const bool Inverted = Info->saw_Adobe_marker != 0;
        while (Info->output_scanline < Info->output_height) {
            const JDIMENSION Y = Info->output_scanline;
            if (jpeg_read_scanlines(Info, Line, 1) != 1) break;
            ConvertCmykRow(Line[0], Job->Pixels + Y * Job->RowBytes, Info->output_width, Inverted);
        }
    } else {
        constexpr int MaxRows = 16;  // rec_outbuf_height is at most 4
        JSAMPROW Rows[MaxRows];
        while (Info->output_scanline < Info->output_height) {
            const JDIMENSION Y = Info->output_scanline;
            const JDIMENSION Count = std::min<JDIMENSION>(
                std::min<JDIMENSION>(static_cast<JDIMENSION>(Info->rec_outbuf_height), MaxRows),
                Info->output_height - Y);
            for (JDIMENSION I = 0; I < Count; ++I) Rows[I] = Job->Pixels + (Y + I) * Job->RowBytes;
            if (jpeg_read_scanlines(Info, Rows, Count) == 0) break;
        }
    }
    // libjpeg's sources never suspend, so it stops short only if something
    // went wrong it did not report: the rows it never gave show black, as
    // in a fresh picture (the picture's memory may hold an older one).
    for (JDIMENSION Y = Info->output_scanline; Y < Info->output_height; ++Y)
        std::memset(Job->Pixels + Y * Job->RowBytes, 0, Job->RowBytes);
    // jpeg_finish_decompress would only look for the end marker; the picture
    // is complete, and a fault behind it must not throw it away.
    return true;
}

// libjpeg's working memory beyond our picture: a file with several scans
// (progressive, or sequential with one component per scan) keeps every DCT
// coefficient of the picture, two bytes each.
uint64_t DecoderMemory(const jpeg_decompress_struct& Info) {
    const bool MultiScan = Info.progressive_mode || Info.comps_in_scan < Info.num_components;
    uint64_t Bytes = uint64_t(Info.output_width) * 4;  // CMYK line, row pointers
    if (!MultiScan) return Bytes;
    for (int C = 0; C < Info.num_components; ++C) {
        const jpeg_component_info& Component = Info.comp_info[C];
        const uint64_t Blocks = (uint64_t(Component.width_in_blocks) + Info.max_h_samp_factor) *
                                (uint64_t(Component.height_in_blocks) + Info.max_v_samp_factor);
        Bytes += Blocks * DCTSIZE2 * sizeof(JCOEF);
    }
    return Bytes;
}

struct TJpegJobGuard {
    TJpegJob& Job;
    ~TJpegJobGuard() { jpeg_destroy_decompress(&Job.Info); }  // safe on a zeroed struct
};

void ThrowFor(const TJpegJob& Job) {
    if (Job.Error.Cancelled) throw EPictureFile::Cancelled();
    throw EPictureFile::JpegError(Job.Error.Code);
}

// A preview may not take more working memory than this: a multi-scan file
// keeps every coefficient at full size, however small the preview.
constexpr uint64_t PreviewDecoderMemory = uint64_t(1) << 30;

void ReadJpeg(TBitmap24& Picture, std::FILE* File, const uint8_t* Data, size_t Size,
              ILoadProgress* Progress, int32_t RoomWidth = 0, int32_t RoomHeight = 0,
              TPictureSize* FullSize = nullptr) {
    TJpegJob Job{};
    Job.Error.Watcher = Progress;
    Job.RoomWidth = RoomWidth;
    Job.RoomHeight = RoomHeight;
    TJpegJobGuard Guard{Job};
    if (!StartJpeg(&Job, File, Data, Size)) ThrowFor(Job);

    const jpeg_decompress_struct& Info = Job.Info;
    if (FullSize != nullptr)
        *FullSize = {static_cast<int32_t>(Info.image_width),
                     static_cast<int32_t>(Info.image_height)};
    if (RoomWidth > 0 && DecoderMemory(Info) > PreviewDecoderMemory)
        throw EPictureFile(TPictureError::TooLarge, "Zu groß für eine Vorschau");
    CheckPictureSize(Info.output_width, Info.output_height, DecoderMemory(Info));
    TBitmap24 Fresh;
    AllocatePictureToFill(Fresh, static_cast<int32_t>(Info.output_width),
                    static_cast<int32_t>(Info.output_height));
    Job.Pixels = Fresh.ScanLine(0);
    Job.RowBytes = Fresh.RowBytes();
    if (!DecodeJpeg(&Job)) ThrowFor(Job);
    Picture.Swap(Fresh);
}

}  // namespace

void ReadJpegFile(TBitmap24& Picture, std::FILE* File, ILoadProgress* Progress) {
    WithMemoryGuard([&] { ReadJpeg(Picture, File, nullptr, 0, Progress); });
}

void LoadJpegFromMemory(TBitmap24& Picture, const uint8_t* Data, size_t Size,
                        ILoadProgress* Progress) {
    WithMemoryGuard([&] { ReadJpeg(Picture, nullptr, Data, Size, Progress); });
}

void ReadJpegPreview(TBitmap24& Picture, TPictureSize& FullSize, std::FILE* File, int32_t RoomWidth,
                     int32_t RoomHeight, ILoadProgress* Progress) {
    WithMemoryGuard([&] {
        ReadJpeg(Picture, File, nullptr, 0, Progress, std::max(RoomWidth, 1),
                 std::max(RoomHeight, 1), &FullSize);
    });
}

}  // namespace trosk
