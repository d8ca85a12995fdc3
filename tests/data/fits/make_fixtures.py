#!/usr/bin/env python3
"""Makes the FITS fixtures of the reader tests (astropy, numpy) and the
pictures the program must show (expected/<name>.ppm).

Every picture is a dark planet on a black sky, 64 x 48: sky 10..20, a disc
of 300..594 centred at (40, 20) of the file's first row order, and a marker
of 1000 in the file's first pixel (row 1, column 1), which astronomy viewers
show at the bottom left.

The stretch the program applies (and this script repeats as reference):
all valid samples of all channels (BLANK and NaN left out), black at the
value of rank floor(0.001 * (n - 1)), white at rank floor(0.999 * (n - 1))
of the sorted samples, linear between, rounded, clipped; blank black. When
the two are equal, the samples' minimum and maximum instead. Pictures this
small are sampled whole, so the reference is exact.
Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import os

import numpy
from astropy.io import fits

W, H = 64, 48
y, x = numpy.mgrid[0:H, 0:W]


def planet():
    sky = 10 + (x * 7 + y * 3) % 11
    disc = (x - 40) ** 2 + (y - 20) ** 2 <= 12 ** 2
    v = numpy.where(disc, 300 + (x + y) % 50 * 6, sky).astype(numpy.float64)
    v[0, 0] = 1000
    return v


def stretch(planes, valid):
    """planes: list of 2-D physical arrays (file row order); valid: mask."""
    s = numpy.sort(numpy.concatenate([p[valid] for p in planes]))
    n = len(s)
    black, white = s[int(0.001 * (n - 1))], s[int(0.999 * (n - 1))]
    if white <= black:
        black, white = s[0], s[-1]
    out = []
    for p in planes:
        m = numpy.floor(numpy.clip((p - black) * (255.0 / (white - black)), 0, 255) + 0.5)
        m = numpy.where(valid, m, 0)
        out.append(m.astype(numpy.uint8))
    return out


def write_expected(name, planes, valid, top_down=False):
    mapped = stretch(planes, valid)
    rgb = numpy.stack(mapped * 3 if len(mapped) == 1 else mapped, axis=-1)
    if not top_down:
        rgb = rgb[::-1]
    with open("expected/%s.ppm" % name, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (W, H) + rgb.tobytes())


def main():
    os.makedirs("expected", exist_ok=True)
    v = planet()
    ok = numpy.ones_like(v, dtype=bool)

    # BITPIX 16, unsigned through BZERO = 32768 (as cameras write them).
    fits.PrimaryHDU(v.astype(numpy.uint16)).writeto("uint16_bzero.fits", overwrite=True)
    write_expected("uint16_bzero", [v], ok)

    # The same with the rows stored top-down.
    hdu = fits.PrimaryHDU(v.astype(numpy.uint16))
    hdu.header["ROWORDER"] = "TOP-DOWN"
    hdu.writeto("uint16_topdown.fits", overwrite=True)
    write_expected("uint16_topdown", [v], ok, top_down=True)

    # BITPIX 8.
    v8 = numpy.floor(v / 4)
    fits.PrimaryHDU(v8.astype(numpy.uint8)).writeto("uint8.fits", overwrite=True)
    write_expected("uint8", [v8], ok)

    # BITPIX 16 signed with BLANK.
    raw = v.astype(numpy.int16) - 200
    blank = numpy.zeros_like(ok)
    blank[5, 3:9] = True
    raw[blank] = -32768
    hdu = fits.PrimaryHDU(raw)
    hdu.header["BLANK"] = -32768
    hdu.writeto("int16_blank.fits", overwrite=True)
    write_expected("int16_blank", [raw.astype(numpy.float64)], ~blank)

    # BITPIX 32 with BSCALE = 0.5, BZERO = 100: physical = raw / 2 + 100.
    raw32 = ((v * 7 - 100) * 2).astype(numpy.int32)
    hdu = fits.PrimaryHDU(raw32)
    hdu.header["BSCALE"] = 0.5
    hdu.header["BZERO"] = 100.0
    hdu.writeto("int32_bscale.fits", overwrite=True)
    write_expected("int32_bscale", [raw32 * 0.5 + 100], ok)

    # BITPIX -32 with NaN blanks; -64.
    f32 = (v / 1000.0).astype(numpy.float32)
    f32[blank] = numpy.nan
    fits.PrimaryHDU(f32).writeto("float32_nan.fits", overwrite=True)
    write_expected("float32_nan", [f32.astype(numpy.float64)], ~blank)
    f64 = v * 1e-3 - 0.25
    fits.PrimaryHDU(f64).writeto("float64.fits", overwrite=True)
    write_expected("float64", [f64], ok)

    # NAXIS3 = 3: red, green, blue planes, one stretch for all.
    cube = numpy.stack([v, v / 2, v / 4]).astype(numpy.int16)
    fits.PrimaryHDU(cube).writeto("rgb_cube.fits", overwrite=True)
    write_expected("rgb_cube", [p.astype(numpy.float64) for p in cube], ok)

    # NAXIS3 = 2: the first plane shows.
    pair = numpy.stack([v, 1000 - v]).astype(numpy.int16)
    fits.PrimaryHDU(pair).writeto("two_planes.fits", overwrite=True)
    write_expected("two_planes", [v], ok)

    # An empty primary HDU, a table, then the image in an extension.
    table = fits.BinTableHDU.from_columns([fits.Column(name="A", format="J", array=numpy.arange(3))])
    fits.HDUList([fits.PrimaryHDU(), table, fits.ImageHDU(v.astype(numpy.int16))]).writeto(
        "image_extension.fits", overwrite=True)
    write_expected("image_extension", [v], ok)

    # Tile-compressed (Rice), in its binary-table extension.
    fits.HDUList([fits.PrimaryHDU(), fits.CompImageHDU(v.astype(numpy.int16), compression_type="RICE_1")]
                 ).writeto("rice_compressed.fits", overwrite=True)
    write_expected("rice_compressed", [v], ok)

    # All one value except the marker: the quantiles meet, min..max instead.
    flat = numpy.full_like(v, 50)
    flat[0, 0] = 60
    fits.PrimaryHDU(flat.astype(numpy.int16)).writeto("flat.fits", overwrite=True)
    write_expected("flat", [flat], ok)

    # Refused: BITPIX 64, no image at all.
    fits.PrimaryHDU(v.astype(numpy.int64)).writeto("refuse_int64.fits", overwrite=True)
    fits.HDUList([fits.PrimaryHDU(), table]).writeto("refuse_no_image.fits", overwrite=True)


if __name__ == "__main__":
    main()
