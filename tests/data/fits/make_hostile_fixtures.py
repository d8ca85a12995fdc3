#!/usr/bin/env python3
"""Makes the crafted FITS files of the reader's hostile-file tests (astropy,
numpy; bytes edited by hand where astropy would not write them).

- plio_bad_length: plio_int16 with tile 6's line list claiming 32767 words
  and holding only instructions that cover no pixel: CFITSIO's PLIO decoder
  (pl_l2pi) reads on for the words claimed, far past the tile's 71 (found by
  fuzzing as an out-of-bounds read).
- plio_bad_high_word: tile 6 ends in the instruction that takes the next
  word as a value's high bits, and there is no next word.
- plio_bad_long_header: tile 6 in IRAF's long line-list header, its first
  instruction placed before the tile (a crash in pl_l2pi, found by fuzzing).
- size_wraps_2_31_by_2_33: a primary array of 2^31 x 2^33 bytes in a file of
  2880 bytes; the product of its sides is 0 in 64 bits, and the size check
  let it pass (the reader then cleared a row of gigabytes).
- size_wraps_negative: sides 2^30 + 1 and 2^64 - 2^34 + 1 as CFITSIO reads
  them, a negative number, whose product wraps to a small one.
Run from this folder: /usr/bin/python3 make_hostile_fixtures.py
"""
import struct

from astropy.io import fits


class PlioTiles:
    """The raw bytes of a PLIO file and where each tile's line list lies
    (the column holds 16-bit words: counts are in words)."""

    def __init__(self, name):
        self.raw = bytearray(open(name + ".fits", "rb").read())
        with fits.open(name + ".fits", disable_image_compression=True) as h:
            header = h[1].header
            assert header["TFORM1"].startswith("1PI"), header["TFORM1"]
            self.table = h.fileinfo(1)["datLoc"]
            self.row_bytes = header["NAXIS1"]
            self.heap = self.table + header.get("THEAP", header["NAXIS1"] * header["NAXIS2"])

    def words(self, row):
        at = self.table + (row - 1) * self.row_bytes
        count, offset = struct.unpack(">ii", self.raw[at:at + 8])
        return self.heap + offset, count

    def set_word(self, row, index, value):
        start, count = self.words(row)
        assert index < count
        self.raw[start + 2 * index:start + 2 * index + 2] = struct.pack(">h", value)

    def save(self, name):
        open(name + ".fits", "wb").write(self.raw)


def primary_header(*cards):
    text = "".join(card.ljust(80) for card in cards) + "END".ljust(80)
    return text.encode().ljust(2880, b" ")


def main():
    tiles = PlioTiles("plio_int16")
    _, count = tiles.words(6)
    tiles.set_word(6, 2, 32767)
    for index in range(3, count):
        tiles.set_word(6, index, 0x2000)  # the value goes up by 0: no pixel
    tiles.save("plio_bad_length")

    tiles = PlioTiles("plio_int16")
    _, count = tiles.words(6)
    tiles.set_word(6, 2, count)  # the list ends with the tile
    for index in range(3, count - 1):
        tiles.set_word(6, index, 0x2000)
    tiles.set_word(6, count - 1, 0x1005)  # high bits follow... nowhere
    tiles.save("plio_bad_high_word")

    # The long header (word 2 not positive): the length in words 3 and 4,
    # the instructions from word 1's value on; -1000 starts them before the
    # tile (found by fuzzing: CFITSIO's decoder crashed reading there).
    tiles = PlioTiles("plio_int16")
    tiles.set_word(6, 1, -1000)
    tiles.set_word(6, 2, 0)
    tiles.set_word(6, 3, 40)
    tiles.set_word(6, 4, 0)
    tiles.save("plio_bad_long_header")

    for name, width, height in (("size_wraps_2_31_by_2_33", 2 ** 31, 2 ** 33),
                                ("size_wraps_negative", 2 ** 30 + 1, -(2 ** 34) + 1)):
        open(name + ".fits", "wb").write(primary_header(
            "SIMPLE  = %20s" % "T", "BITPIX  = %20d" % 8, "NAXIS   = %20d" % 2,
            "NAXIS1  = %20d" % width, "NAXIS2  = %20d" % height))


if __name__ == "__main__":
    main()
