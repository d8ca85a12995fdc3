#!/usr/bin/env python3
"""Writes a large TIFF with the whole picture in one strip, as some capture
programs do, for measuring the reader's memory and its first progress call
(bench/load_memory). The file is not kept in the repository.

  make_big_tiff.py OUT [--width 5000] [--height 10000] [--samples 3]
                   [--bits 8|16] [--compression deflate|lzw|packbits|none]
                   [--predictor 1|2] [--rows-per-strip N] [--bands]

Samples are noise from a fixed seed over the whole range (a 5000 x 10000
16-bit RGB picture makes one Deflate strip of about 300 MB), or with
--bands flat bands a few pixels wide that compress to almost nothing (the
fuzz seeds of large strips in fuzz/corpus/tiff). libtiff itself writes the
file, through ctypes, a row at a time.
"""
import argparse
import ctypes
import ctypes.util

import numpy

TIFFTAG_IMAGEWIDTH = 256
TIFFTAG_IMAGELENGTH = 257
TIFFTAG_BITSPERSAMPLE = 258
TIFFTAG_COMPRESSION = 259
TIFFTAG_PHOTOMETRIC = 262
TIFFTAG_SAMPLESPERPIXEL = 277
TIFFTAG_ROWSPERSTRIP = 278
TIFFTAG_PLANARCONFIG = 284
TIFFTAG_PREDICTOR = 317
TIFFTAG_ZIPQUALITY = 65557
COMPRESSIONS = {"none": 1, "lzw": 5, "deflate": 8, "packbits": 32773}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--width", type=int, default=5000)
    parser.add_argument("--height", type=int, default=10000)
    parser.add_argument("--samples", type=int, default=3)
    parser.add_argument("--bits", type=int, default=16, choices=(8, 16))
    parser.add_argument("--compression", default="deflate", choices=sorted(COMPRESSIONS))
    parser.add_argument("--predictor", type=int, default=1, choices=(1, 2))
    parser.add_argument("--rows-per-strip", type=int, default=0, help="0: one strip")
    parser.add_argument("--bands", action="store_true")
    args = parser.parse_args()

    lib = ctypes.CDLL(ctypes.util.find_library("tiff") or "libtiff.so.6")
    lib.TIFFOpen.restype = ctypes.c_void_p
    lib.TIFFOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.TIFFSetField.restype = ctypes.c_int
    lib.TIFFWriteScanline.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint16]
    lib.TIFFClose.argtypes = [ctypes.c_void_p]
    tif = lib.TIFFOpen(args.out.encode(), b"w")
    if not tif:
        raise SystemExit("cannot write " + args.out)

    def field(tag, value):
        if lib.TIFFSetField(ctypes.c_void_p(tif), ctypes.c_uint32(tag), ctypes.c_int(value)) != 1:
            raise SystemExit("tag %d refused" % tag)

    field(TIFFTAG_IMAGEWIDTH, args.width)
    field(TIFFTAG_IMAGELENGTH, args.height)
    field(TIFFTAG_BITSPERSAMPLE, args.bits)
    field(TIFFTAG_SAMPLESPERPIXEL, args.samples)
    field(TIFFTAG_PHOTOMETRIC, 2 if args.samples >= 3 else 1)
    field(TIFFTAG_PLANARCONFIG, 1)
    field(TIFFTAG_COMPRESSION, COMPRESSIONS[args.compression])
    if args.compression == "deflate":
        field(TIFFTAG_ZIPQUALITY, 1)
    if args.predictor != 1:
        field(TIFFTAG_PREDICTOR, args.predictor)
    field(TIFFTAG_ROWSPERSTRIP, args.rows_per_strip or args.height)

    rng = numpy.random.default_rng(20261218)
    dtype = numpy.uint16 if args.bits == 16 else numpy.uint8
    row_samples = args.width * args.samples
    for y in range(args.height):
        if args.bands:
            row = ((numpy.arange(row_samples) // 600 + y // 50) * 4099 % (1 << args.bits)).astype(dtype)
        else:
            row = rng.integers(0, 1 << args.bits, row_samples, dtype=dtype)
        if lib.TIFFWriteScanline(tif, row.ctypes.data, y, 0) != 1:
            raise SystemExit("write failed at row %d" % y)
    lib.TIFFClose(tif)


if __name__ == "__main__":
    main()
