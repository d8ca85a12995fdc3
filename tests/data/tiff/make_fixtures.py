#!/usr/bin/env python3
"""Makes the TIFF fixtures of the reader tests and their expected pictures.

Source pictures (40 x 24) come from numpy; ImageMagick (convert, Q16) writes
the integer TIFFs, Pillow the float ones (any value, also outside 0..1).
expected/<name>.ppm holds what the program must show:
  8-bit samples as they are, 16-bit round(v * 255 / 65535), palette looked
  up, grey of 1 / 4 bits times 255 / 17, float 0..1 onto 0..255 clipped and
  rounded, or the data's own minimum..maximum when it leaves 0..1.
Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import os
import subprocess
import tempfile

import numpy
from PIL import Image

W, H = 40, 24
y, x = numpy.mgrid[0:H, 0:W]


def rgb16():
    r = (x * 1601 + y * 7) % 65536
    g = (y * 2731 + x * 3) % 65536
    b = ((x + y) * 997 + 12345) % 65536
    img = numpy.stack([r, g, b], axis=-1).astype(numpy.uint16)
    img[0, 0] = (65535, 0, 128)  # 128 -> 0.498 -> 0; 129 -> 1 (rounding)
    img[0, 1] = (129, 32767, 32768)
    return img


def to8(v16):
    return numpy.floor((v16.astype(numpy.int64) + 128) / 257).astype(numpy.uint8)


def write_ppm(path, rgb8):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (rgb8.shape[1], rgb8.shape[0]) + rgb8.astype(numpy.uint8).tobytes())


def write_pnm16(path, img):
    """16-bit PPM (3 channels) or PGM (1), big-endian, for ImageMagick."""
    grey = img.ndim == 2
    with open(path, "wb") as f:
        f.write(b"%s\n%d %d\n65535\n" % (b"P5" if grey else b"P6", img.shape[1], img.shape[0]))
        f.write(img.astype(">u2").tobytes())


def convert(src, dst, *options):
    subprocess.run(["convert", src, *options, dst], check=True)


def main():
    os.makedirs("expected", exist_ok=True)
    tmp = tempfile.mkdtemp()
    src16 = os.path.join(tmp, "rgb16.ppm")
    img16 = rgb16()
    write_pnm16(src16, img16)
    grey16 = img16[:, :, 0]
    srcg16 = os.path.join(tmp, "grey16.pgm")
    write_pnm16(srcg16, grey16)
    exp_rgb16 = to8(img16)
    exp_grey16 = numpy.repeat(to8(grey16)[:, :, None], 3, axis=2)
    rgb8 = (img16 >> 8).astype(numpy.uint8)
    grey8 = rgb8[:, :, 0]

    strip = ["-define", "tiff:rows-per-strip=5"]
    tiles = ["-define", "tiff:tile-geometry=16x16"]
    c16 = ["-depth", "16", "-type", "TrueColor"]
    g16 = ["-depth", "16", "-type", "Grayscale"]
    cases = {
        "rgb16_none": (src16, c16 + ["-compress", "None"] + strip, exp_rgb16),
        "rgb16_lzw": (src16, c16 + ["-compress", "LZW"] + strip, exp_rgb16),
        "rgb16_deflate": (src16, c16 + ["-compress", "Zip"] + strip, exp_rgb16),
        "rgb16_packbits": (src16, c16 + ["-compress", "RLE"] + strip, exp_rgb16),
        "rgb16_deflate_tiles": (src16, c16 + ["-compress", "Zip"] + tiles, exp_rgb16),
        "rgba16_none": (src16, c16 + ["-alpha", "on", "-channel", "A", "-fx", "0.3", "+channel",
                                      "-compress", "None"], exp_rgb16),
        "grey16_lzw": (srcg16, g16 + ["-compress", "LZW"] + strip, exp_grey16),
        "grey16_none_tiles": (srcg16, g16 + ["-compress", "None"] + tiles, exp_grey16),
        "rgb8_deflate": (src16, ["-depth", "8", "-type", "TrueColor", "-compress", "Zip"] + strip,
                         None),
        "grey8_packbits": (srcg16, ["-depth", "8", "-type", "Grayscale", "-compress", "RLE"] + strip,
                           None),
        "grey8_none_tiles": (srcg16, ["-depth", "8", "-type", "Grayscale", "-compress", "None"] + tiles,
                             None),
    }
    for name, (src, options, expected) in cases.items():
        convert(src, name + ".tif", *options)
        if expected is None:
            # 8-bit files: ImageMagick's own rounding of the 16-bit source,
            # read back as written.
            expected = numpy.array(Image.open(name + ".tif").convert("RGB"))
        write_ppm("expected/%s.ppm" % name, expected)

    # Palette (8 and 4 bits): few colours, so ImageMagick keeps them exact.
    # Multiples of 17, which a 4-bit ImageMagick palette keeps exactly.
    pal = numpy.array([[204, 34, 51], [17, 221, 85], [0, 0, 255], [238, 238, 238], [0, 0, 0],
                       [136, 68, 34], [34, 68, 102], [255, 0, 255]], dtype=numpy.uint8)
    index = ((x // 5) + (y // 6) * 3) % len(pal)
    pal_img = pal[index]
    # 8 bits: more than 16 colours.
    pal8_img = numpy.stack([(x * 6 + y) % 256, (y * 10) % 256, (x * 30) % 256], axis=-1)
    pal8_img = (pal8_img // 50 * 50).astype(numpy.uint8)
    src_pal = os.path.join(tmp, "pal.ppm")
    write_ppm(src_pal, pal8_img)
    convert(src_pal, "palette8_packbits.tif", "-type", "Palette", "-depth", "8", "-compress", "RLE")
    write_ppm(src_pal, pal_img)
    convert(src_pal, "palette4_lzw.tif", "-type", "Palette", "-colors", "8", "-depth", "4",
            "-compress", "LZW")
    write_ppm("expected/palette8_packbits.ppm", pal8_img)
    write_ppm("expected/palette4_lzw.ppm", pal_img)

    # Grey of 1 and 4 bits.
    grey4 = ((x + y) % 16).astype(numpy.uint8)
    src_g4 = os.path.join(tmp, "g4.pgm")
    with open(src_g4, "wb") as f:
        f.write(b"P5\n%d %d\n15\n" % (W, H) + grey4.tobytes())
    convert(src_g4, "grey4_none.tif", "-type", "Grayscale", "-depth", "4", "-compress", "None")
    write_ppm("expected/grey4_none.ppm", numpy.repeat((grey4 * 17)[:, :, None], 3, axis=2))
    grey1 = (((x // 3) + (y // 2)) % 2).astype(numpy.uint8)
    src_g1 = os.path.join(tmp, "g1.pgm")
    with open(src_g1, "wb") as f:
        f.write(b"P5\n%d %d\n1\n" % (W, H) + grey1.tobytes())
    convert(src_g1, "grey1_packbits.tif", "-type", "Bilevel", "-compress", "RLE")
    write_ppm("expected/grey1_packbits.ppm", numpy.repeat((grey1 * 255)[:, :, None], 3, axis=2))

    # Float: 0..1 (with values just around the rounding steps), and data
    # outside 0..1 shown over its own range; NaN shows black.
    f01 = ((x * 7 + y * 13) % 256 / 255.0).astype(numpy.float32)
    f01[0, 0] = -0.25          # clipped to black
    f01[0, 1] = 1.5            # ...but the range then leaves 0..1: see below
    f_in = f01.copy()
    f_in[0, 0] = 0.0
    f_in[0, 1] = 1.0
    f_in[0, 2] = 0.5 / 255     # exactly half a step: rounds up
    f_in[0, 3] = 0.49 / 255    # below half a step: black
    f_in[0, 4] = float("nan")
    Image.fromarray(f_in, mode="F").save("float_grey_01.tif")
    exp = numpy.clip(numpy.nan_to_num(f_in, nan=0.0), 0, 1) * 255
    exp = numpy.floor(exp.astype(numpy.float64) + 0.5).astype(numpy.uint8)
    write_ppm("expected/float_grey_01.ppm", numpy.repeat(exp[:, :, None], 3, axis=2))

    f_wide = (f_in.astype(numpy.float64) * 8 - 2).astype(numpy.float32)  # -2 .. 6
    f_wide[0, 4] = float("nan")
    Image.fromarray(f_wide, mode="F").save("float_grey_wide.tif", compression="tiff_adobe_deflate")
    finite = f_wide[numpy.isfinite(f_wide)].astype(numpy.float64)
    lo, hi = finite.min(), finite.max()
    exp = (numpy.nan_to_num(f_wide.astype(numpy.float64), nan=lo) - lo) * (255.0 / (hi - lo))
    exp = numpy.floor(numpy.clip(exp, 0, 255) + 0.5).astype(numpy.uint8)
    exp[0, 4] = 0
    write_ppm("expected/float_grey_wide.ppm", numpy.repeat(exp[:, :, None], 3, axis=2))

    # Float RGB 0..1 in tiles, through ImageMagick (its floats are v / 65535).
    # (ImageMagick refuses float tiles uncompressed: it sets a predictor.)
    convert(src16, "float_rgb_tiles.tif", "-define", "quantum:format=floating-point", "-depth", "32",
            "-type", "TrueColor", "-compress", "Zip", *tiles)
    flt = numpy.array(img16, dtype=numpy.float64) / 65535.0
    write_ppm("expected/float_rgb_tiles.ppm", numpy.floor(flt.astype(numpy.float32) * 255.0 + 0.5).astype(numpy.uint8))

    # Refused kinds.
    convert(src16, "refuse_cmyk.tif", "-colorspace", "CMYK", "-depth", "8", "-compress", "None")
    convert(src16, "refuse_jpeg.tif", "-depth", "8", "-compress", "JPEG")
    convert(src16, "refuse_planar.tif", "-depth", "8", "-interlace", "Plane", "-compress", "None")
    convert(src16, "refuse_uint32.tif", "-depth", "32", "-type", "TrueColor", "-compress", "None")
    convert(src16, "refuse_float64.tif", "-define", "quantum:format=floating-point", "-depth", "64",
            "-type", "TrueColor", "-compress", "Zip")
    convert(srcg16, "refuse_signed16.tif", "-define", "quantum:format=signed", "-depth", "16",
            "-type", "Grayscale", "-compress", "None")




def big_strips():
    """1200 x 1200 16-bit RGB (8.6 MB of samples) in one Deflate strip, and
    the same picture in strips of 8 rows: the reader decodes strips above
    4 MiB a row at a time, smaller ones whole; both must agree."""
    tmp = tempfile.mkdtemp()
    by, bx = numpy.mgrid[0:1200, 0:1200]
    img = numpy.stack([bx * 54, by * 54, (bx + by) * 27], axis=-1).astype(numpy.uint16)
    src = os.path.join(tmp, "big.ppm")
    write_pnm16(src, img)
    convert(src, "big_one_strip.tif", "-depth", "16", "-type", "TrueColor", "-compress", "Zip",
            "-define", "tiff:rows-per-strip=1200")
    convert(src, "big_small_strips.tif", "-depth", "16", "-type", "TrueColor", "-compress", "Zip",
            "-define", "tiff:rows-per-strip=8")


if __name__ == "__main__":
    main()
    big_strips()
