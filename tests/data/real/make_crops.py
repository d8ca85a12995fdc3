#!/usr/bin/python3
# Cuts the limb-fit fixtures out of the published pictures (see README.md for
# their authors and licences). Pixels are copied unchanged: only the
# rectangle around the disc is kept, as 8-bit RGB PNG.
# Usage: make_crops.py SOURCE_FOLDER  (the folder with the original files)
import shutil
import sys
from pathlib import Path

from PIL import Image

# id: (source file, crop box left, top, right, bottom in the source's pixels)
CROPS = {
    "J1": ("stellametrics_jupiter_2024-11-28.png", None),
    "J3": ("fschuindt_jupiter_2021-08-07.png", (850, 420, 1110, 670)),
    "S1": ("fschuindt_saturn_2021-08-07.png", (625, 310, 765, 455)),
    "L1": ("fschuindt_moon_2022-11-11.png", (760, 245, 1675, 1195)),
    "L2": ("fschuindt_supermoon_2020-03-09.png", (345, 305, 1090, 1040)),
}

def main():
    src = Path(sys.argv[1])
    out = Path(__file__).resolve().parent
    for key, (name, box) in CROPS.items():
        im = Image.open(src / name).convert("RGB")
        if box:
            im = im.crop(box)
        im.save(out / f"{key}.png", optimize=True)
        print(key, name, box, im.size)
    shutil.copy(src / "sdo_hmi_sun_2023-01-31.fits", out / "U1.fits")

if __name__ == "__main__":
    main()
