#!/usr/bin/env python3
"""Writes the small SER videos the picture tests read.

Layout as in the published SER format description, version 3 (Heiko Wilkens,
Grischa Hahn, 2014): a 178-byte header, the frames, and an optional trailer
of one 64-bit UTC time stamp (100 ns ticks since 0001-01-01) per frame. The
byte-order field is written as capture programs write it in practice: 0 for
little-endian 16-bit samples, 1 for big-endian.

Pixel values follow simple rules so the tests can state them by hand:
  mono:  v(x, y, f) = 40 x + 10 y + f   (8-bit); 257 v in 16 bits
  bayer: each 2 x 2 cell holds R 200, G 100 and 50, B 20 + cell number
  rgb:   (R, G, B) = (50 x, 60 y, 7 + f)
Run from this folder: python3 make_fixtures.py
"""
import struct

TICKS_AT_UNIX_EPOCH = 621355968000000000
# 2023-11-01 13:28:08.5 UTC
START_UNIX = 1698845288.5
FRAME_STEP = 0.1  # seconds between frames in the trailer

COLOUR = {"mono": 0, "rggb": 8, "grbg": 9, "gbrg": 10, "bggr": 11, "cyym": 16,
          "rgb": 100, "bgr": 101}


def ticks(unix):
    return TICKS_AT_UNIX_EPOCH + round(unix * 10_000_000)


def header(colour, width, height, depth, frames, big_endian=False, utc=START_UNIX):
    text = lambda s: s.encode("ascii").ljust(40, b"\0")
    return (b"LUCAM-RECORDER" +
            struct.pack("<iiiiiii", 0, COLOUR[colour], 1 if big_endian else 0,
                        width, height, depth, frames) +
            text("Fixture") + text("Testkamera") + text("C14 f/10") +
            struct.pack("<qq", ticks(utc + 3600) if utc else 0, ticks(utc) if utc else 0))


def samples(values, depth, big_endian):
    if depth <= 8:
        return bytes(values)
    return b"".join(struct.pack(">H" if big_endian else "<H", v) for v in values)


def mono_frame(w, h, f, scale=1, add=0):
    return [(40 * x + 10 * y + f) * scale + add for y in range(h) for x in range(w)]


def bayer_frame(w, h, colour):
    # Where R, G, G, B stand in a cell, index dy * 2 + dx.
    layout = {"rggb": (0, 1, 2, 3), "grbg": (1, 0, 3, 2), "gbrg": (2, 0, 3, 1),
              "bggr": (3, 1, 2, 0)}[colour]
    out = []
    for y in range(h):
        for x in range(w):
            cell = (y // 2) * ((w + 1) // 2) + x // 2
            at = (y % 2) * 2 + x % 2
            value = {layout[0]: 200, layout[1]: 100, layout[2]: 50, layout[3]: 20 + cell}[at]
            out.append(value)
    return out


def rgb_frame(w, h, f, order):
    out = []
    for y in range(h):
        for x in range(w):
            r, g, b = 50 * x, 60 * y, 7 + f
            out += [r, g, b] if order == "rgb" else [b, g, r]
    return out


def trailer(frames):
    return b"".join(struct.pack("<q", ticks(START_UNIX + i * FRAME_STEP)) for i in range(frames))


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def video(colour, w, h, depth, frames, frame, big_endian=False, with_trailer=True, utc=START_UNIX):
    body = b"".join(samples(frame(i), depth, big_endian) for i in range(frames))
    return header(colour, w, h, depth, frames, big_endian, utc) + body + (
        trailer(frames) if with_trailer else b"")


W, H, N = 5, 4, 3
write("mono8.ser", video("mono", W, H, 8, N, lambda f: mono_frame(W, H, f)))
write("mono8_no_trailer.ser",
      video("mono", W, H, 8, N, lambda f: mono_frame(W, H, f), with_trailer=False))
write("mono8_no_times.ser",
      video("mono", W, H, 8, N, lambda f: mono_frame(W, H, f), with_trailer=False, utc=0))
write("mono16_little.ser", video("mono", W, H, 16, N, lambda f: mono_frame(W, H, f, 257)))
write("mono16_big.ser",
      video("mono", W, H, 16, N, lambda f: mono_frame(W, H, f, 257), big_endian=True))
# 12 bits in the low bits, as the description asks, and aligned to the top
# bits, as some programs write them.
write("mono12_low.ser", video("mono", W, H, 12, N, lambda f: mono_frame(W, H, f, 16)))
write("mono12_high.ser", video("mono", W, H, 12, N, lambda f: mono_frame(W, H, f, 257)))
write("bayer_rggb8.ser", video("rggb", 4, 4, 8, 1, lambda f: bayer_frame(4, 4, "rggb")))
write("bayer_gbrg8_odd.ser", video("gbrg", 5, 3, 8, 1, lambda f: bayer_frame(5, 3, "gbrg")))
write("bayer_bggr16.ser",
      video("bggr", 4, 4, 16, 1, lambda f: [v * 257 for v in bayer_frame(4, 4, "bggr")]))
write("rgb8.ser", video("rgb", 4, 3, 8, 2, lambda f: rgb_frame(4, 3, f, "rgb")))
write("bgr16_big.ser",
      video("bgr", 4, 3, 16, 2, lambda f: [v * 257 for v in rgb_frame(4, 3, f, "bgr")],
            big_endian=True))

whole = open("mono8.ser", "rb").read()
frame_bytes = W * H
# A capture cut off in its second frame: the first frame is whole.
write("cut_in_second_frame.ser", whole[:178 + frame_bytes + frame_bytes // 2])
write("cut_in_first_frame.ser", whole[:178 + frame_bytes - 1])
write("cut_in_header.ser", whole[:100])
# The trailer cut short: the frames are whole, the stamps are not trusted.
write("cut_in_trailer.ser", whole[:-4])
write("refuse_cyym.ser", video("cyym", 4, 4, 8, 1, lambda f: bayer_frame(4, 4, "rggb")))
write("refuse_depth0.ser", header("mono", W, H, 0, 1) + bytes(W * H))
write("refuse_no_frames.ser", header("mono", W, H, 8, 0) + bytes(W * H))
write("refuse_wrong_id.ser", b"LUCAM-RECORDEX" + whole[14:])
write("refuse_huge.ser", header("mono", 200000, 200000, 8, 1) + bytes(64))
