#!/usr/bin/python3
"""Dumps the catalogue stars of the test star fields from astrometry.net's own
Debian index files, one small CSV per field, so that the plate-solving tests
render their fields from exactly the stars the solver knows.

Needs the packages astrometry.net, astrometry-data-tycho2-* and python3-astropy.
Run from anywhere:  /usr/bin/python3 tests/astro/make_star_fields.py
Each field takes the index file whose quads fit it (the solver itself tries
all of them) and all of its stars within a circle that covers the picture.
"""
import csv
import os
import subprocess
import sys
import tempfile

from astropy.io import fits

INDEX_DIR = "/usr/share/astrometry"
HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(HERE, "starfields")

# name, centre RA and Dec (degrees), radius (degrees), index file number
FIELDS = [
    ("cygnus_07", 300.0, 40.0, 0.45, "07"),
    ("orion_08", 83.8, -5.4, 0.75, "08"),
    ("sagittarius_10", 270.0, -25.0, 4.5, "10"),
    ("andromeda_12", 10.0, 41.0, 8.0, "12"),
]


def dump(name, ra, dec, radius, index):
    path = os.path.join(INDEX_DIR, "index-tycho2-%s.littleendian.fits" % index)
    with tempfile.TemporaryDirectory() as tmp:
        table = os.path.join(tmp, "stars.fits")
        subprocess.run(["query-starkd", "-r", str(ra), "-d", str(dec), "-R", str(radius),
                        "-t", "MAG_VT", "-o", table, path],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with fits.open(table) as f:
            rows = f[1].data
            stars = sorted(zip(rows["ra"], rows["dec"], rows["MAG_VT"]), key=lambda s: s[2])
    out = os.path.join(OUT_DIR, name + ".csv")
    with open(out, "w", newline="") as f:
        f.write("# stars of index-tycho2-%s around RA %.4f Dec %.4f within %.3f deg,"
                " dumped by make_star_fields.py with query-starkd\n" % (index, ra, dec, radius))
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["ra_deg", "dec_deg", "mag_vt"])
        for s in stars:
            w.writerow(["%.8f" % s[0], "%.8f" % s[1], "%.3f" % s[2]])
    print("%s: %d stars" % (out, len(stars)), file=sys.stderr)


if __name__ == "__main__":
    os.makedirs(OUT_DIR, exist_ok=True)
    for field in FIELDS:
        dump(*field)
