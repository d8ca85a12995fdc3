// A bounds-checked walk over one tile of a Rice-compressed FITS image
// (ZCMPTYPE = 'RICE_1'), done before CFITSIO decodes it.
//
// CFITSIO's Rice decoder (fits_rdecomp, _short, _byte) compares its read
// position with the stream's end only after each block of pixels; inside a
// block it reads on, and a run of zero bits (the unary part of a code) makes
// it scan memory until it meets a one bit, far past the tile and into
// unmapped memory. The walk follows the same codes without producing pixels
// and says whether the decoder would stay inside the stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trosk {

// The parts of a Rice stream for a given number of bytes per pixel, as the
// decoder CFITSIO picks for it reads them: 1 and 2 have their own decoders,
// every other value goes to the 32-bit one.
struct TRiceCode {
    int FirstBytes;  // the tile's first pixel, stored plainly, big-endian
    int FsBits;      // width of each block's split-level code
    int FsMax;       // split level that marks a block stored plainly
    int PlainBits;   // bits of a plainly stored pixel difference

    static TRiceCode ForBytePix(int BytePix);
};

// Whether Size bytes at Data hold Pixels pixels in blocks of BlockSize
// pixels, read the way CFITSIO's decoder for BytePix reads them, without a
// single read at or past Data + Size. Bytes left over after the last pixel
// are allowed (CFITSIO only warns about them). A block size below 1, or a
// stream too short for the first pixel and the decoder's first bit byte, is
// refused; so is every Pixels below 1.
bool RiceStreamFits(const uint8_t* Data, size_t Size, int64_t Pixels, int BlockSize, int BytePix);

}  // namespace trosk
