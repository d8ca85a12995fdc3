#!/usr/bin/env python3
"""Writes the pictures that state a pixel size, for the pixel-size tests.

FITS files are written card by card (2880-byte blocks of 80-character
cards, the FITS standard 4.0); the JPEG files are ../jpeg/baseline_420.jpg
with an EXIF segment put in after its start marker (EXIF 2.3: a TIFF
structure whose first directory points to the EXIF directory). Only the
Python standard library is needed. Run from this folder.
"""
import struct

BLOCK = 2880


def card(key, value=None, comment=""):
    if value is None:
        text = key.ljust(80)
    else:
        if isinstance(value, str):
            v = ("'" + value + "'").ljust(20)
        elif isinstance(value, bool):
            v = ("T" if value else "F").rjust(20)
        else:
            v = str(value).rjust(20)
        text = (key.ljust(8) + "= " + v + (" / " + comment if comment else ""))
    return text.ljust(80)[:80].encode("ascii")


def fits(name, extra):
    cards = [card("SIMPLE", True), card("BITPIX", 8), card("NAXIS", 2), card("NAXIS1", 4),
             card("NAXIS2", 3)] + [card(k, v) for k, v in extra] + [card("END")]
    header = b"".join(cards)
    header += b" " * (-len(header) % BLOCK)
    data = bytes(range(0, 240, 20))
    data += b"\0" * (-len(data) % BLOCK)
    open(name, "wb").write(header + data)


fits("fits_xpixsz_binned.fits", [("XPIXSZ", 5.8), ("YPIXSZ", 5.8), ("XBINNING", 2), ("YBINNING", 2)])
fits("fits_pixsize1_binned.fits", [("PIXSIZE1", 2.9), ("PIXSIZE2", 2.9), ("XBINNING", 2)])
fits("fits_no_size.fits", [("EXPTIME", 0.01)])
fits("fits_absurd_size.fits", [("XPIXSZ", 5800.0)])


def exif_segment(resolution, unit, pixel_x):
    """APP1 'Exif' with FocalPlaneXResolution = resolution (numerator,
    denominator), FocalPlaneResolutionUnit = unit, PixelXDimension = pixel_x."""
    # Little-endian TIFF header, IFD0 at offset 8 with one entry: ExifIFD.
    ifd0_at = 8
    exif_at = ifd0_at + 2 + 12 + 4
    entries = [(0xA002, 4, 1, struct.pack("<I", pixel_x)),        # PixelXDimension LONG
               (0xA20E, 5, 1, None),                               # FocalPlaneXResolution RATIONAL
               (0xA210, 3, 1, struct.pack("<HH", unit, 0))]        # FocalPlaneResolutionUnit SHORT
    rational_at = exif_at + 2 + 12 * len(entries) + 4
    tiff = b"II*\0" + struct.pack("<I", ifd0_at)
    tiff += struct.pack("<H", 1) + struct.pack("<HHII", 0x8769, 4, 1, exif_at) + struct.pack("<I", 0)
    tiff += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if value is None:
            value = struct.pack("<I", rational_at)
        tiff += struct.pack("<HHI", tag, kind, count) + value
    tiff += struct.pack("<I", 0)
    tiff += struct.pack("<II", *resolution)
    body = b"Exif\0\0" + tiff
    return b"\xFF\xE1" + struct.pack(">H", len(body) + 2) + body


base = open("../jpeg/baseline_420.jpg", "rb").read()
assert base[:2] == b"\xFF\xD8"


def jpeg(name, resolution, unit, pixel_x):
    open(name, "wb").write(base[:2] + exif_segment(resolution, unit, pixel_x) + base[2:])


# 3.75 µm pixels stated in pixels per centimetre: 10000 / 3.75 = 2666.67.
jpeg("exif_cm.jpg", (8000, 3), 3, 0)
# 4.3 µm pixels in pixels per inch, the camera wrote 422 pixels across:
# the picture (211 pixels across) is a copy reduced to half.
jpeg("exif_inch_resized.jpg", (25400 * 10, 43), 2, 422)
jpeg("exif_no_unit.jpg", (8000, 3), 1, 0)
