// A bounds-checked walk over one tile of a PLIO-compressed FITS image
// (ZCMPTYPE = 'PLIO_1'), done before CFITSIO decodes it.
//
// A PLIO tile is an IRAF line list: 16-bit words, a header whose third word
// is the list's length in words (or, when not positive, says that the
// length stands in words 3 and 4 and the instructions start after the count
// in word 1), then instructions of a 4-bit opcode and 12
// bits of data; one opcode takes the next word as the high bits of a pixel
// value. CFITSIO's decoder (pl_l2pi) believes the length word and reads as
// many words as it says, whatever the tile holds, and the word after the
// last one for that opcode. The walk follows the decoder's reads without
// producing pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace trosk {

// Whether the decoder, asked for Pixels pixels, reads only inside the Count
// words at List (host order, as CFITSIO hands them to it).
bool PlioListFits(const int16_t* List, size_t Count, int64_t Pixels);

}  // namespace trosk
