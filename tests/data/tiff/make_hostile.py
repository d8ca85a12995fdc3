#!/usr/bin/env python3
"""Makes the crafted TIFFs of the reader's hostile-file tests, byte by byte
(libtiff refuses to write most of them), and the pictures they must show.

- tiles_1bit_w17, tiles_2bit_w17, tiles_4bit_w17: grey of 1, 2 and 4 bits
  in tiles 17 pixels wide and 3 high on a 37 x 5 picture; a tile row then
  does not start on a byte of the picture's row (the reader wrote past its
  band buffer for such tiles, or showed wrong pixels).
- tiles_1bit_w1: the same picture of 1 bit in tiles 1 pixel wide.
- palette_alpha: an 8-bit palette picture (4 x 2) with an alpha sample
  after each index (the reader took every byte for an index).
- samples_65535: SamplesPerPixel 65535 on a 65535 x 1 picture of 262
  bytes (the reader allocated and cleared a row of 4.3 GB before libtiff
  said anything).
- claim_beyond_file: 4000 x 4000 pixels stored plainly in 160 bytes.
expected/<name>.ppm holds the pictures to show: grey v of b bits shows
v * 255 / (2^b - 1), a palette entry its 16-bit colour / 257.
Run from this folder: /usr/bin/python3 make_hostile.py
"""
import struct

SHORT, LONG = 3, 4


def tiff(entries, data_blocks):
    """A little-endian TIFF: header, the data blocks, then one directory.
    entries: (tag, type, values); a value "@n" is the offset of block n."""
    out = bytearray(b"II*\0\0\0\0\0")
    offsets = []
    for block in data_blocks:
        offsets.append(len(out))
        out += block
        out += bytes(len(out) % 2)
    extra = bytearray()
    directory_at = len(out)
    count = len(entries)
    extra_at = directory_at + 2 + 12 * count + 4
    body = bytearray(struct.pack("<H", count))
    for tag, kind, values in sorted(entries):
        values = [offsets[int(v[1:])] if isinstance(v, str) else v for v in values]
        size = 2 if kind == SHORT else 4
        packed = b"".join(struct.pack("<H" if kind == SHORT else "<I", v) for v in values)
        if len(packed) <= 4:
            field = packed.ljust(4, b"\0")
        else:
            field = struct.pack("<I", extra_at + len(extra))
            extra += packed
            extra += bytes(len(extra) % 2)
        body += struct.pack("<HHI", tag, kind, len(values)) + field
        assert size
    body += struct.pack("<I", 0)
    out += body + extra
    out[4:8] = struct.pack("<I", directory_at)
    return bytes(out)


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rgb))


def pack_bits(values, bits):
    """Samples of one row, first one in the most significant bits, the row
    padded to a whole byte."""
    out = bytearray()
    acc, n = 0, 0
    for v in values:
        acc = acc << bits | v
        n += bits
        while n >= 8:
            n -= 8
            out.append(acc >> n & 0xFF)
    if n:
        out.append(acc << (8 - n) & 0xFF)
    return bytes(out)


def grey_tiles(name, bits, width, height, tile_w, tile_h):
    top = (1 << bits) - 1
    picture = [[(x * 7 + y * 3 + (x * y) % 5) % (top + 1) for x in range(width)]
               for y in range(height)]
    tiles = []
    for ty in range(0, height, tile_h):
        for tx in range(0, width, tile_w):
            block = bytearray()
            for y in range(ty, ty + tile_h):
                # Pixels outside the picture hold the top value: the reader
                # must not show them.
                row = [picture[y][x] if y < height and x < width else top
                       for x in range(tx, tx + tile_w)]
                block += pack_bits(row, bits)
            tiles.append(bytes(block))
    n = len(tiles)
    entries = [(256, LONG, [width]), (257, LONG, [height]), (258, SHORT, [bits]),
               (259, SHORT, [1]), (262, SHORT, [1]), (277, SHORT, [1]),
               (322, LONG, [tile_w]), (323, LONG, [tile_h]),
               (324, LONG, ["@%d" % i for i in range(n)]),
               (325, LONG, [len(t) for t in tiles])]
    open(name + ".tif", "wb").write(tiff(entries, tiles))
    rgb = []
    for row in picture:
        for v in row:
            rgb += [v * 255 // top] * 3
    write_ppm("expected/%s.ppm" % name, width, height, rgb)


def palette_alpha():
    # Index, alpha per pixel. Alpha values are chosen to be valid indices of
    # other colours, so that reading an alpha as an index shows.
    width, height = 4, 2
    indices = [[0, 1, 2, 3], [3, 2, 1, 0]]
    alphas = [[3, 2, 255, 0], [1, 0, 3, 2]]
    colours = [(0xFFFF, 0, 0), (0, 0xFFFF, 0), (0, 0, 0xFFFF), (0x8080, 0x4040, 0x2020)]
    table = colours + [(0, 0, 0)] * (256 - len(colours))
    strip = bytes(b for y in range(height) for x in range(width)
                  for b in (indices[y][x], alphas[y][x]))
    colormap = [c[0] for c in table] + [c[1] for c in table] + [c[2] for c in table]
    entries = [(256, LONG, [width]), (257, LONG, [height]), (258, SHORT, [8, 8]),
               (259, SHORT, [1]), (262, SHORT, [3]), (273, LONG, ["@0"]),
               (277, SHORT, [2]), (278, LONG, [height]), (279, LONG, [len(strip)]),
               (320, SHORT, colormap), (338, SHORT, [2])]
    open("palette_alpha.tif", "wb").write(tiff(entries, [strip]))
    rgb = []
    for y in range(height):
        for x in range(width):
            rgb += [c // 257 for c in colours[indices[y][x]]]
    write_ppm("expected/palette_alpha.ppm", width, height, rgb)


def samples_65535():
    # One strip of 16 bytes where 4.3 GB are claimed; the reader must refuse
    # the sample count before it looks at the strip.
    entries = [(256, LONG, [65535]), (257, LONG, [1]), (258, SHORT, [8]),
               (259, SHORT, [1]), (262, SHORT, [1]), (273, LONG, ["@0"]),
               (277, SHORT, [65535]), (278, LONG, [1]), (279, LONG, [16])]
    data = tiff(entries, [bytes(16)])
    open("samples_65535.tif", "wb").write(data)


def claim_beyond_file():
    # 4000 x 4000 grey of 8 bits, stored plainly, in a file of 160 bytes:
    # refused before 96 MB of layers are allocated and cleared.
    entries = [(256, LONG, [4000]), (257, LONG, [4000]), (258, SHORT, [8]),
               (259, SHORT, [1]), (262, SHORT, [1]), (273, LONG, ["@0"]),
               (277, SHORT, [1]), (278, LONG, [4000]), (279, LONG, [16000000])]
    open("claim_beyond_file.tif", "wb").write(tiff(entries, [bytes(16)]))


def main():
    grey_tiles("tiles_1bit_w17", 1, 37, 5, 17, 3)
    grey_tiles("tiles_2bit_w17", 2, 37, 5, 17, 3)
    grey_tiles("tiles_4bit_w17", 4, 37, 5, 17, 3)
    grey_tiles("tiles_1bit_w1", 1, 37, 5, 1, 3)
    palette_alpha()
    samples_65535()
    claim_beyond_file()


if __name__ == "__main__":
    main()
