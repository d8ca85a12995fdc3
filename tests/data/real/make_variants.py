#!/usr/bin/python3
# Processed variants of the small real crops for the limb-fit tests: what
# users do to their pictures before measuring. Each variant is written as
# PNG (the JPEG one after a quality-75 round trip), so that the test reads
# exactly these pixels.
# Usage: make_variants.py   (writes into processed/ beside this script)
from pathlib import Path

import numpy as np
from PIL import Image
from scipy import ndimage

HERE = Path(__file__).resolve().parent
SOURCES = ["J1", "J3", "S1"]


def gamma(a, g):
    return 255.0 * (a / 255.0) ** g


def fringe(a, px):
    # Lateral colour: red and blue pulled apart by px pixels along x and y.
    out = a.copy()
    out[..., 0] = ndimage.shift(a[..., 0], (px / 2, px / 2), order=1, mode="nearest")
    out[..., 2] = ndimage.shift(a[..., 2], (-px / 2, -px / 2), order=1, mode="nearest")
    return out


def unsharp3(a, amount):
    # Three scales at once, as wavelet sharpening does: each band boosted.
    out = a.copy()
    for sigma in (1.0, 2.0, 4.0):
        blurred = ndimage.gaussian_filter(a, (sigma, sigma, 0))
        out += amount * (a - blurred)
    return out


def save(a, name):
    Image.fromarray(np.clip(np.rint(a), 0, 255).astype(np.uint8)).save(HERE / "processed" / name)


def main():
    (HERE / "processed").mkdir(exist_ok=True)
    for key in SOURCES:
        a = np.asarray(Image.open(HERE / f"{key}.png").convert("RGB")).astype(float)
        tmp = HERE / "processed" / f"{key}_jpeg75.jpg"
        Image.fromarray(a.astype(np.uint8)).save(tmp, quality=75)
        save(np.asarray(Image.open(tmp).convert("RGB")).astype(float), f"{key}_jpeg75.png")
        tmp.unlink()
        save(gamma(a, 0.5), f"{key}_gamma0.5.png")
        save(gamma(a, 2.0), f"{key}_gamma2.0.png")
        save(fringe(a, 1.0), f"{key}_fringe1.png")
        save(fringe(a, 2.0), f"{key}_fringe2.png")
        save(unsharp3(a, 0.5), f"{key}_usm.png")


if __name__ == "__main__":
    main()
