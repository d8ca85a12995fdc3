#!/usr/bin/env python3
"""Makes the Rice-compressed FITS fixtures of the reader tests (astropy,
numpy): sound files of each kind of Rice stream the reader must still show
pixel-exact (expected/<name>.ppm, by the stretch of make_fixtures.py), and
copies of one sound file with one tile's bytes damaged, which the reader
must refuse before CFITSIO decodes them (CFITSIO's Rice decoder reads past
a damaged tile's bytes and can crash).

Each file: an empty primary HDU, then the compressed image in a binary
table (one row a tile; COMPRESSED_DATA holds a descriptor, byte count and
heap offset, big-endian int32 each). The damage edits the descriptor or the
heap bytes of one tile, nothing else.
Run from this folder: /usr/bin/python3 make_rice_fixtures.py
"""
import gzip
import struct
import sys

import numpy
from astropy.io import fits

sys.dont_write_bytecode = True  # no cache folder beside the fixtures
from make_fixtures import H, W, planet, write_expected  # noqa: E402


def write_rice(name, data, compression_type="RICE_1", **options):
    fits.HDUList([fits.PrimaryHDU(),
                  fits.CompImageHDU(data, compression_type=compression_type, **options)]
                 ).writeto(name + ".fits", overwrite=True)


class Tiles:
    """The raw bytes of a Rice file and where each tile's stream lies."""

    def __init__(self, name):
        self.raw = bytearray(open(name + ".fits", "rb").read())
        with fits.open(name + ".fits", disable_image_compression=True) as h:
            header = h[1].header
            assert header["TFORM1"].startswith("1PB"), header["TFORM1"]
            self.table = h.fileinfo(1)["datLoc"]
            self.row_bytes = header["NAXIS1"]
            self.heap = self.table + header.get("THEAP", header["NAXIS1"] * header["NAXIS2"])

    def descriptor(self, row):  # row from 1, as CFITSIO counts tiles
        at = self.table + (row - 1) * self.row_bytes
        return at, struct.unpack(">ii", self.raw[at:at + 8])

    def stream(self, row):
        _, (count, offset) = self.descriptor(row)
        return self.heap + offset, count

    def set_count(self, row, count):
        # CFITSIO reads the byte count unsigned.
        at, (_, offset) = self.descriptor(row)
        self.raw[at:at + 8] = struct.pack(">Ii", count, offset)

    def append_stream(self, row, stream):
        """Puts stream at the heap's end as the tile's bytes (PCOUNT grows)."""
        at, _ = self.descriptor(row)
        pcount_card = next(a for a in range(2880, self.table, 80)
                           if self.raw[a:a + 8] == b"PCOUNT  ")
        pcount = int(self.raw[pcount_card + 10:pcount_card + 30])
        end = self.heap + pcount
        self.raw[at:at + 8] = struct.pack(">ii", len(stream), end - self.heap)
        self.raw[pcount_card:pcount_card + 80] = (
            "PCOUNT  = %20d" % (pcount + len(stream))).encode().ljust(80)
        self.raw = self.raw[:end] + stream
        self.raw += bytes(-len(self.raw) % 2880)

    def set_card(self, key, card):
        """Replaces the card of key in the compressed image's header."""
        header_end = self.table
        for at in range(2880, header_end, 80):
            if self.raw[at:at + 8] == key.encode().ljust(8):
                self.raw[at:at + 80] = card.encode().ljust(80)
                return
        raise KeyError(key)

    def save(self, name):
        open(name + ".fits", "wb").write(self.raw)


def main():
    v = planet()
    ok = numpy.ones_like(v, dtype=bool)

    # Sound files. Each kind of block: the top rows one value (blocks of
    # equal pixels, no bits), then rows of full-range noise (differences
    # stored plainly), the planet below (Rice codes proper).
    rng = numpy.random.default_rng(20261215)
    mixed = v.copy()
    mixed[40:, :] = 400
    mixed[30:36, :] = rng.integers(-32768, 32767, size=(6, W))
    write_rice("rice_mixed_blocks", mixed.astype(numpy.int16))
    write_expected("rice_mixed_blocks", [mixed], ok)
    # One byte a pixel (BYTEPIX 1) and four (BYTEPIX 4).
    v8 = numpy.floor(v / 4)
    write_rice("rice_uint8", v8.astype(numpy.uint8))
    write_expected("rice_uint8", [v8], ok)
    v32 = v * 70000 - 5
    write_rice("rice_int32", v32.astype(numpy.int32))
    write_expected("rice_int32", [v32], ok)
    # Square tiles that do not divide the picture: the last column and row
    # of tiles are narrower (64 = 3 * 20 + 4, 48 = 2 * 20 + 8).
    write_rice("rice_tiles_20", v.astype(numpy.int16), tile_shape=(20, 20))
    write_expected("rice_tiles_20", [v], ok)
    # Colour cube, one tile per row and plane.
    cube = numpy.stack([v, v / 2, v / 4]).astype(numpy.int16)
    write_rice("rice_cube", cube)
    write_expected("rice_cube", [p.astype(numpy.float64) for p in cube], ok)

    # Damaged copies of the colour cube. Tile 6 is row 6 of the red plane.
    def damaged(name, edit):
        tiles = Tiles("rice_cube")
        edit(tiles)
        tiles.save(name)

    def zero_run(tiles):
        # Split code 0 (one bit Rice codes), then nothing but zero bits: the
        # first code's run of zeros never ends. This one crashed the program.
        start, count = tiles.stream(6)
        tiles.raw[start + 2] = 0x10
        tiles.raw[start + 3:start + count] = bytes(count - 3)
    damaged("rice_bad_zero_run", zero_run)

    def ends_in_zeros(tiles):
        # The last two bytes cleared: the last codes' runs run past the end.
        start, count = tiles.stream(6)
        tiles.raw[start + count - 2:start + count] = bytes(2)
    damaged("rice_bad_last_run", ends_in_zeros)

    def cut(tiles):
        # The byte count five short of the stream.
        _, count = tiles.stream(6)
        tiles.set_count(6, count - 5)
    damaged("rice_bad_cut", cut)

    def plain_block_cut(tiles):
        # The first block's split code turned into "stored plainly" (14 for
        # two bytes a pixel): 32 pixels of 16 bits, more than the tile has.
        start, count = tiles.stream(6)
        tiles.raw[start + 2] = 0xF0 | tiles.raw[start + 2] & 0x0F
    damaged("rice_bad_plain_block", plain_block_cut)

    damaged("rice_bad_empty_tile", lambda tiles: tiles.set_count(6, 0))
    damaged("rice_bad_one_byte", lambda tiles: tiles.set_count(6, 1))

    def blue_cut(tiles):
        # Tile 100 is row 4 of the blue plane (48 rows a plane).
        tiles.set_count(100, 2)
    damaged("rice_bad_blue_plane", blue_cut)

    # The other lossless kinds CFITSIO decodes, one each: GZIP_2 (bytes
    # shuffled), PLIO (non-negative values), HCOMPRESS at scale 0.
    write_rice("gzip2_int16", v.astype(numpy.int16), compression_type="GZIP_2")
    write_expected("gzip2_int16", [v], ok)
    write_rice("plio_int16", v.astype(numpy.int16), compression_type="PLIO_1")
    write_expected("plio_int16", [v], ok)
    # HCOMPRESS is refused (CFITSIO's decoder overran its tile on a damaged
    # stream), so this one has no picture to show.
    write_rice("hcompress_int16", v.astype(numpy.int16), compression_type="HCOMPRESS_1",
               hcomp_scale=0, tile_shape=(16, 16))

    # A byte count far beyond the file (0xACACACAC, as fuzzing found it) in
    # a GZIP cube: CFITSIO allocated the 2.9 GB it claims before it read a
    # byte. The sound cube is shown.
    write_rice("gzip_cube", cube, compression_type="GZIP_1")
    write_expected("gzip_cube", [p.astype(numpy.float64) for p in cube], ok)
    tiles = Tiles("gzip_cube")
    tiles.set_count(6, 0xACACACAC)
    tiles.save("gzip_bad_count")
    # Tile 6 a stream of 4 kB that inflates to 4 MB (the tile holds 128
    # bytes): CFITSIO inflated it all, growing its buffer a few kilobytes at
    # a time (quadratic copying; found by fuzzing as a hang).
    tiles = Tiles("gzip_cube")
    tiles.append_stream(6, gzip.compress(bytes(4 << 20), mtime=0))
    tiles.save("gzip_bad_inflates")
    # Tile 6's byte count five short: the stream never ends, and CFITSIO
    # grew its buffer for more output without end (found by fuzzing).
    tiles = Tiles("gzip_cube")
    _, count = tiles.stream(6)
    tiles.set_count(6, count - 5)
    tiles.save("gzip_bad_cut")

    # Header values CFITSIO divides by while it moves to the image (a
    # division by zero stops the program): block size 0 or a logical, a
    # tile size 0, no ZTILE1 with ZNAXIS1 = 0. Copies of the 20 x 20 tiles.
    def header(name, *cards):
        tiles = Tiles("rice_tiles_20")
        for key, card in cards:
            tiles.set_card(key, card)
        tiles.save(name)
    header("rice_bad_block_size_zero", ("ZVAL1", "ZVAL1   =                    0"))
    header("rice_bad_block_size_logical", ("ZVAL1", "ZVAL1   =                    F"))
    # CFITSIO takes a Rice image's block size from ZVAL1 even without a
    # ZNAME1 that names it (found by fuzzing).
    header("rice_bad_block_size_unnamed", ("ZNAME1", "COMMENT ZNAME1 left out"),
           ("ZVAL1", "ZVAL1   =                    0"))
    header("rice_bad_tile_zero", ("ZTILE2", "ZTILE2  =                    0"))
    header("rice_bad_row_tile_empty", ("ZTILE1", "COMMENT ZTILE1 left out: tiles are rows"),
           ("ZNAXIS1", "ZNAXIS1 =                    0"))

    # A column name without quotes that fills its card: CFITSIO copies the
    # 70 characters and a terminating zero into a 70-byte field (any table
    # extension, the compressed image's included).
    header("bad_column_name_unquoted", ("TTYPE1", "TTYPE1  = " + "C" * 70))

    # A value CFITSIO reads as a whole number that is none and is long: its
    # error message overruns a buffer. The opening bracket makes the value
    # run to the closing one at the end of the comment.
    header("bad_number_value_long",
           ("ZVAL2", "ZVAL2   =          (         2 / bytes per pixel (1, 2, 4, or 8)"))

    # Damage in a plane that is not shown: a cube of two planes shows its
    # first, and CFITSIO never decodes the second's tiles.
    pair = numpy.stack([v, 1000 - v]).astype(numpy.int16)
    write_rice("rice_second_plane_damaged", pair)
    tiles = Tiles("rice_second_plane_damaged")
    tiles.set_count(H + 6, 0)
    tiles.save("rice_second_plane_damaged")
    write_expected("rice_second_plane_damaged", [v], ok)


if __name__ == "__main__":
    main()
