#!/usr/bin/python3
"""A real star field for the plate-solving test, from a FITS file whose header
carries a WCS made by a survey's pipeline: an 8-bit PNG (north up as such
pictures are displayed: the last FITS row on top) and <stem>_solution.csv
with the WCS's scale at the picture's centre (from its Jacobian over one
pixel either side), the centre's RA and Dec, width and height.

Used for tests/data/starfield/gc_2mass_j.png (see the README there):
  /usr/bin/python3 tests/astro/make_real_field.py gc_2mass_j.fits gc_2mass_j
with gc_2mass_j.fits from astropy-data, galactic_center/gc_2mass_j.fits
  https://github.com/astropy/astropy-data/blob/gh-pages/galactic_center/gc_2mass_j.fits
"""
import csv
import math
import os
import sys

import numpy as np
from astropy.io import fits
from astropy.wcs import WCS
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "data", "starfield")


def main(path, stem):
    with fits.open(path) as f:
        header = f[0].header
        data = f[0].data.astype(np.float64)
    data = np.nan_to_num(data, nan=np.nanmedian(data))
    wcs = WCS(header)
    h, w = data.shape
    # Stretch: sky to dark grey, the brightest stars to white (photographic
    # densities, the stars are the large values).
    low, high = np.percentile(data, [5, 99.8])
    grey = np.clip((data - low) / (high - low) * 235 + 10, 0, 255).astype(np.uint8)
    Image.fromarray(grey[::-1, :]).save(os.path.join(OUT, stem + ".png"), optimize=True)

    # Picture pixel (x, y), y down, is FITS pixel (x, h - 1 - y), 0-based.
    cx, cy = (w - 1) / 2.0, (h - 1) / 2.0
    fx, fy = cx, h - 1 - cy
    pts = np.array([[fx, fy], [fx + 1, fy], [fx - 1, fy], [fx, fy + 1], [fx, fy - 1]])
    sky = wcs.all_pix2world(pts, 0)
    ra0, dec0 = sky[0]

    def tangent(p):
        # Gnomonic about the centre, arcseconds (xi east, eta north).
        a, d = math.radians(p[0]), math.radians(p[1])
        a0, d0 = math.radians(ra0), math.radians(dec0)
        c = math.sin(d0) * math.sin(d) + math.cos(d0) * math.cos(d) * math.cos(a - a0)
        xi = math.cos(d) * math.sin(a - a0) / c
        eta = (math.cos(d0) * math.sin(d) - math.sin(d0) * math.cos(d) * math.cos(a - a0)) / c
        return np.degrees([xi, eta]) * 3600

    t = [tangent(p) for p in sky]
    # Columns: d/dx (picture x = FITS x) and d/dy (picture y = -FITS y).
    jx = (t[1] - t[2]) / 2
    jy = -(t[3] - t[4]) / 2
    scale = math.sqrt(abs(jx[0] * jy[1] - jy[0] * jx[1]))
    with open(os.path.join(OUT, stem + "_solution.csv"), "w", newline="") as f:
        wr = csv.writer(f, lineterminator="\n")
        wr.writerow(["arcsec_per_pixel", "centre_ra_deg", "centre_dec_deg", "width", "height"])
        wr.writerow(["%.6f" % scale, "%.7f" % ra0, "%.7f" % dec0, w, h])
    print("scale %.6f arcsec/px, centre %.6f %.6f, %dx%d" % (scale, ra0, dec0, w, h))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
