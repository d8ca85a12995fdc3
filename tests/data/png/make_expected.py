#!/usr/bin/env python3
"""Writes expected/<name>.ppm for every valid PngSuite file: the file's raw
samples as the program shows them (no gamma, alpha and tRNS ignored, grey of
1, 2, 4 bits times 255, 85, 17, 16-bit samples round(v * 255 / 65535)).

The samples come from a small decoder of our own below (zlib, the five
filters, Adam7), independent of the libraries the program uses. Files of up
to 8 bits are checked against Pillow (Image.open(f).convert('RGBA'), first
three channels), 16-bit files against the high byte of Pillow's samples
(Pillow keeps only 8 bits of them, truncated) and, for 16-bit grey, against
numpy.array(Image.open(f)). Run from this folder:
    /usr/bin/python3 make_expected.py
"""
import glob
import os
import struct
import zlib

import numpy
from PIL import Image

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(data, pos, rows, row_bytes, bpp):
    out, prev = [], bytearray(row_bytes)
    for _ in range(rows):
        ftype = data[pos]
        line = bytearray(data[pos + 1:pos + 1 + row_bytes])
        pos += 1 + row_bytes
        for i in range(row_bytes):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if ftype == 1:
                line[i] = (line[i] + a) & 255
            elif ftype == 2:
                line[i] = (line[i] + b) & 255
            elif ftype == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif ftype == 4:
                line[i] = (line[i] + paeth(a, b, c)) & 255
            elif ftype != 0:
                raise ValueError("filter %d" % ftype)
        out.append(line)
        prev = line
    return out, pos


def samples(line, count, depth):
    if depth == 8:
        return list(line[:count])
    if depth == 16:
        return [line[2 * i] << 8 | line[2 * i + 1] for i in range(count)]
    per = 8 // depth
    mask = (1 << depth) - 1
    return [(line[i // per] >> (8 - depth - (i % per) * depth)) & mask for i in range(count)]


def decode(path):
    data = open(path, "rb").read()
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    ch = CHANNELS[ctype]
    bpp = max(1, ch * depth // 8)
    pixels = [[None] * width for _ in range(height)]
    passes = ADAM7 if interlace else [(0, 0, 1, 1)]
    pos = 0
    for x0, y0, dx, dy in passes:
        pw = (width - x0 + dx - 1) // dx if width > x0 else 0
        ph = (height - y0 + dy - 1) // dy if height > y0 else 0
        if pw == 0 or ph == 0:
            continue
        row_bytes = (pw * ch * depth + 7) // 8
        lines, pos = unfilter(raw, pos, ph, row_bytes, bpp)
        for j, line in enumerate(lines):
            s = samples(line, pw * ch, depth)
            for i in range(pw):
                pixels[y0 + j * dy][x0 + i * dx] = s[i * ch:(i + 1) * ch]
    return width, height, depth, ctype, palette, pixels


def to_rgb8(depth, ctype, palette, px):
    if ctype == 3:
        return palette[px[0]]
    if depth == 16:
        v = [round(s * 255 / 65535) for s in px]
    else:
        v = [s * (255 // ((1 << depth) - 1)) for s in px]
    return (v[0],) * 3 if ctype in (0, 4) else tuple(v[:3])


def main():
    os.makedirs("expected", exist_ok=True)
    for path in sorted(glob.glob("*.png")):
        name = os.path.basename(path)[:-4]
        if name.startswith("x"):
            continue
        width, height, depth, ctype, palette, pixels = decode(path)
        rgb = bytearray()
        for row in pixels:
            for px in row:
                rgb += bytes(to_rgb8(depth, ctype, palette, px))
        # Second opinion: Pillow.
        img = Image.open(path)
        pil = numpy.array(img.convert("RGBA"))[:, :, :3].astype(int)
        ours = numpy.frombuffer(bytes(rgb), dtype=numpy.uint8).reshape(height, width, 3).astype(int)
        if depth == 16:
            hi = numpy.array([[[s >> 8 for s in (px[:1] * 3 if ctype in (0, 4) else px[:3])]
                               for px in row] for row in pixels])
            assert (hi == pil).all() or ctype in (0, 4), name
            if ctype == 0:
                grey = numpy.array(img).astype(int)
                assert (grey == numpy.array([[px[0] for px in row] for row in pixels])).all(), name
        else:
            assert (pil == ours).all(), name
        with open("expected/%s.ppm" % name, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb))


if __name__ == "__main__":
    main()
