// libtiff, opened on its first call (see OnDemand.h): the functions the
// program calls, each forwarding to the library's. Not linking libtiff is
// what makes this work: add a function here when the program starts
// calling it.
#include <tiffio.h>

#include <cstdarg>

#include "picture/OnDemand.h"

namespace {

// The handle sits in a function-local static, so the first forwarded call opens the library, later
// calls reuse it, and threads that arrive together wait for that one initialisation. Nothing here
// closes it: the function pointers cached by the forwarders point into the library and would
// dangle if it were unloaded.
void* Library() {
    static void* const Handle = trosk::ondemand::Open(TROSK_TIFF_SONAME, "TIFF");
    return Handle;
}

}  // namespace

// Each resolves its function once; libtiff's own prototypes (from tiffio.h)
// check the parameter lists.
#define TROSK_FORWARD(Result, Name, Parameters, Arguments)                              \
    Result Name Parameters {                                                           \
        static decltype(Name)* const Real =                                            \
            trosk::ondemand::Function<decltype(Name)>(Library(), #Name, TROSK_TIFF_SONAME); \
        return Real Arguments;                                                         \
    }

// For TIFFClose the macro yields a function of that name which looks up "TIFFClose" on its first
// call, keeps the pointer and calls Real(tif). The header's earlier declaration gives each
// definition its C linkage and makes a wrong result type an error. The order in the last list is
// checked by type alone: readproc and writeproc share one type, so swapping them would still
// compile.
TROSK_FORWARD(TIFF*, TIFFClientOpenExt,
              (const char* name, const char* mode, thandle_t clientdata,
               TIFFReadWriteProc readproc, TIFFReadWriteProc writeproc, TIFFSeekProc seekproc,
               TIFFCloseProc closeproc, TIFFSizeProc sizeproc, TIFFMapFileProc mapproc,
               TIFFUnmapFileProc unmapproc, TIFFOpenOptions* opts),
              (name, mode, clientdata, readproc, writeproc, seekproc, closeproc, sizeproc,
               mapproc, unmapproc, opts))
TROSK_FORWARD(void, TIFFClose, (TIFF * tif), (tif))
TROSK_FORWARD(uint32_t, TIFFComputeStrip, (TIFF * tif, uint32_t row, uint16_t sample),
              (tif, row, sample))
TROSK_FORWARD(uint32_t, TIFFComputeTile,
              (TIFF * tif, uint32_t x, uint32_t y, uint32_t z, uint16_t s), (tif, x, y, z, s))
TROSK_FORWARD(int, TIFFIsTiled, (TIFF * tif), (tif))
TROSK_FORWARD(TIFF*, TIFFOpenExt, (const char* name, const char* mode, TIFFOpenOptions* opts),
              (name, mode, opts))
TROSK_FORWARD(TIFFOpenOptions*, TIFFOpenOptionsAlloc, (), ())
TROSK_FORWARD(void, TIFFOpenOptionsFree, (TIFFOpenOptions * opts), (opts))
TROSK_FORWARD(void, TIFFOpenOptionsSetErrorHandlerExtR,
              (TIFFOpenOptions * opts, TIFFErrorHandlerExtR handler, void* user_data),
              (opts, handler, user_data))
TROSK_FORWARD(void, TIFFOpenOptionsSetMaxSingleMemAlloc,
              (TIFFOpenOptions * opts, tmsize_t max_single_mem_alloc),
              (opts, max_single_mem_alloc))
TROSK_FORWARD(void, TIFFOpenOptionsSetWarningHandlerExtR,
              (TIFFOpenOptions * opts, TIFFErrorHandlerExtR handler, void* user_data),
              (opts, handler, user_data))
TROSK_FORWARD(int, TIFFReadEXIFDirectory, (TIFF * tif, toff_t diroff), (tif, diroff))
TROSK_FORWARD(tmsize_t, TIFFReadEncodedStrip,
              (TIFF * tif, uint32_t strip, void* buf, tmsize_t size), (tif, strip, buf, size))
TROSK_FORWARD(tmsize_t, TIFFReadEncodedTile, (TIFF * tif, uint32_t tile, void* buf, tmsize_t size),
              (tif, tile, buf, size))
TROSK_FORWARD(int, TIFFReadScanline, (TIFF * tif, void* buf, uint32_t row, uint16_t sample),
              (tif, buf, row, sample))
TROSK_FORWARD(tmsize_t, TIFFScanlineSize, (TIFF * tif), (tif))
TROSK_FORWARD(tmsize_t, TIFFStripSize, (TIFF * tif), (tif))
TROSK_FORWARD(tmsize_t, TIFFTileRowSize, (TIFF * tif), (tif))
TROSK_FORWARD(tmsize_t, TIFFTileSize, (TIFF * tif), (tif))

// What the streamed reading of large strips asks of libtiff.
TROSK_FORWARD(uint32_t, TIFFNumberOfStrips, (TIFF * tif), (tif))
TROSK_FORWARD(uint64_t, TIFFGetStrileOffset, (TIFF * tif, uint32_t strile), (tif, strile))
TROSK_FORWARD(uint64_t, TIFFGetStrileByteCount, (TIFF * tif, uint32_t strile), (tif, strile))
TROSK_FORWARD(int, TIFFIsByteSwapped, (TIFF * tif), (tif))
TROSK_FORWARD(void, TIFFSwabArrayOfShort, (uint16_t * wp, tmsize_t n), (wp, n))
TROSK_FORWARD(void, TIFFSwabArrayOfLong, (uint32_t * lp, tmsize_t n), (lp, n))

#undef TROSK_FORWARD

// The two with variable arguments forward to libtiff's va_list forms.
int TIFFGetField(TIFF* tif, uint32_t tag, ...) {
    // A function cannot pass its own "..." on to another, so the lookup names the va_list form.
    // Its decltype is unevaluated: it takes the type from the header without creating a link-time
    // reference to TIFFVGetField.
    static decltype(TIFFVGetField)* const Real = trosk::ondemand::Function<decltype(TIFFVGetField)>(
        Library(), "TIFFVGetField", TROSK_TIFF_SONAME);
    va_list Arguments;
    va_start(Arguments, tag);
    // The library writes through the pointers in Arguments, whose types no compiler checks: they
    // must be those the tag expects, such as one uint32_t* for TIFFTAG_IMAGEWIDTH or three
    // uint16_t** for TIFFTAG_COLORMAP. Arguments is used up by the call, so a second one would
    // need a fresh va_start.
    const int Result = Real(tif, tag, Arguments);
    va_end(Arguments);
    return Result;
}

// Unlike TIFFGetField, this also answers for an absent tag that has a default: a file without
// TIFFTAG_SAMPLESPERPIXEL gives 1. For a tag with neither value nor default the result is 0 and
// the caller's variable keeps what it held, so callers initialise it first.
int TIFFGetFieldDefaulted(TIFF* tif, uint32_t tag, ...) {
    static decltype(TIFFVGetFieldDefaulted)* const Real =
        trosk::ondemand::Function<decltype(TIFFVGetFieldDefaulted)>(
            Library(), "TIFFVGetFieldDefaulted", TROSK_TIFF_SONAME);
    va_list Arguments;
    va_start(Arguments, tag);
    const int Result = Real(tif, tag, Arguments);
    va_end(Arguments);
    return Result;
}
