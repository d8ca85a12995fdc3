#!/usr/bin/env python3
"""End-to-end: zoom, pan and true pixels in a real X server.

Starts Xvfb with openbox, starts trosk at the given Qt scale factor with a
picture whose every pixel has its own colour (the colour is an invertible
function of the pixel's index, so each screen pixel tells which picture pixel
it shows) and solid markers in its four corners, then checks with real keys
and pointer events:
  - at 1:1 (the view after loading) and at 4x the screen shows the picture
    pixel-exact: each picture pixel is exactly one, or exactly 4 x 4, screen
    pixels, nothing smoothed, whatever the scale factor;
  - Ctrl+wheel zooms about the pointer: the picture point under it stays
    within one screen pixel, at each step in and out;
  - Shift+wheel scrolls sideways, the middle button drags the picture;
  - a stroke dragged at 4x gives the picture pixels under its ends (the
    line's ends) and their distance as the length (read from the result field
    with extent 206 and pixel size 1, where the focal length is the length);
  - "Einpassen" (F) shows the whole picture: all four corner markers.
With --shots DIR it keeps screenshots at fit, 1:1 and 8x.
Usage: zoom_e2e.py <trosk> [--scale F] [--shots DIR]
"""
import argparse
import math
import os
import shutil
import struct
import subprocess
import sys
import time

import window_e2e as e2e

W, H = 1600, 1200
MARK = 96  # side of the corner markers
MARKERS = {"tl": (255, 0, 0), "tr": (0, 255, 0), "bl": (0, 0, 255), "br": (255, 255, 0)}
MUL = 2654435761 % (1 << 24)
INV = pow(MUL, -1, 1 << 24)
SCREEN = (2560, 1600)


def colour(x, y):
    c = ((y * W + x) * MUL) & 0xFFFFFF
    return (c >> 16) & 255, (c >> 8) & 255, c & 255


def marker_at(x, y):
    left, top = x < MARK, y < MARK
    right, bottom = x >= W - MARK, y >= H - MARK
    if top and left:
        return MARKERS["tl"]
    if top and right:
        return MARKERS["tr"]
    if bottom and left:
        return MARKERS["bl"]
    if bottom and right:
        return MARKERS["br"]
    return None


def expected(x, y):
    return marker_at(x, y) or colour(x, y)


def which(p):
    """The picture pixel whose pattern colour p is, or None."""
    idx = (((p[0] << 16) | (p[1] << 8) | p[2]) * INV) & 0xFFFFFF
    if idx >= W * H:
        return None
    x, y = idx % W, idx // W
    return (x, y) if marker_at(x, y) is None else None


def write_bmp(path):
    row_bytes = (W * 3 + 3) & ~3
    rows = []
    for y in range(H - 1, -1, -1):
        row = bytearray()
        for x in range(W):
            r, g, b = expected(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (row_bytes - W * 3))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def move(x, y):
    e2e.xdo("mousemove", "--sync", str(int(x)), str(int(y)))
    time.sleep(0.05)


def settle():
    time.sleep(0.6)


def block(shot, sx, sy):
    """The run of equal screen pixels through (sx, sy): left, top, width, height."""
    p = e2e.pixel(shot, sx, sy)
    left = sx
    while e2e.pixel(shot, left - 1, sy) == p:
        left -= 1
    right = sx
    while e2e.pixel(shot, right + 1, sy) == p:
        right += 1
    top = sy
    while e2e.pixel(shot, sx, top - 1) == p:
        top -= 1
    bottom = sy
    while e2e.pixel(shot, sx, bottom + 1) == p:
        bottom += 1
    return left, top, right - left + 1, bottom - top + 1


def origin_at(shot, sx, sy, zoom):
    """The picture's top-left corner on the screen, found from the pixel at (sx, sy)."""
    q = which(e2e.pixel(shot, sx, sy))
    if q is None:
        e2e.fail("no picture pixel at (%d, %d) at zoom %g: %r" % (sx, sy, zoom, e2e.pixel(shot, sx, sy)))
    left, top, bw, bh = block(shot, sx, sy)
    if zoom >= 1 and (bw != zoom or bh != zoom):
        e2e.fail("picture pixel %r is %d x %d screen pixels at zoom %g" % (q, bw, bh, zoom))
    return left - q[0] * zoom, top - q[1] * zoom


def check_exact(shot, origin, zoom, box, what):
    """Every screen pixel in box (x0, y0, x1, y1) shows the picture pixel it should."""
    ox, oy = origin
    bad = []
    for sy in range(box[1], box[3]):
        py = (sy - oy) // zoom
        for sx in range(box[0], box[2]):
            px = (sx - ox) // zoom
            if not (0 <= px < W and 0 <= py < H):
                continue
            if e2e.pixel(shot, sx, sy) != expected(px, py):
                bad.append((sx, sy, px, py))
    if bad:
        e2e.fail("%s: %d screen pixels differ from the picture, first %r" % (what, len(bad), bad[:5]))
    print("%s: %d x %d screen pixels exact" % (what, box[2] - box[0], box[3] - box[1]))


def ctrl_wheel(button):
    e2e.xdo("keydown", "ctrl")
    e2e.xdo("click", str(button))
    e2e.xdo("keyup", "ctrl")
    settle()


def clipboard():
    r = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=e2e.ENV, capture_output=True,
                       text=True, timeout=20)
    return r.stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--scale", default="1")
    parser.add_argument("--shots", default=None)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "import", "xwininfo", "openbox", "xclip"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            sys.exit(77)
    scale = float(args.scale)
    tag = "scale%s" % args.scale
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)

    def shoot(name):
        if args.shots:
            e2e.run("import", "-window", "root", os.path.join(args.shots, "%s-%s.png" % (tag, name)))

    program = os.path.abspath(args.program)
    picture = os.path.join(e2e.workdir, "pattern.bmp")
    write_bmp(picture)

    display = e2e.free_display()
    e2e.ENV = dict(os.environ, DISPLAY=":%d" % display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=e2e.workdir, HOME=e2e.workdir, QT_SCALE_FACTOR=args.scale)
    for name in ("WAYLAND_DISPLAY", "QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                 "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY"):
        e2e.ENV.pop(name, None)
    e2e.procs.append(subprocess.Popen(["Xvfb", ":%d" % display, "-noreset", "-nolisten", "tcp",
                                       "-screen", "0", "%dx%dx24" % SCREEN],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    e2e.wait_for("the X server", lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=e2e.ENV,
                                                        capture_output=True).returncode == 0)
    e2e.procs.append(subprocess.Popen(["openbox"], env=e2e.ENV, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
    time.sleep(1.0)
    e2e.xdo("mousemove", "--sync", "1", "1")
    log = open(os.path.join(e2e.workdir, "trosk.log"), "wb")
    app = subprocess.Popen([program, picture], env=e2e.ENV, stdout=log, stderr=subprocess.STDOUT)
    e2e.procs.append(app)
    win = e2e.wait_for("the main window", lambda: e2e.xdo("search", "--onlyvisible", "--name",
                                                          "^TROSK :: trosk ::", check=False).split())[0]

    # The picture's corner at 1:1 is the viewport's top-left corner: where
    # the pixel right below and beside the top-left marker shows.
    def find_start():
        shot = e2e.screenshot()
        for sy in range(0, SCREEN[1], 3):
            for sx in range(0, SCREEN[0] // 2, 3):
                q = which(e2e.pixel(shot, sx, sy))
                if q and q[0] < 300 and q[1] < 300 and q[0] >= MARK and q[1] >= MARK:
                    return shot, (sx - q[0], sy - q[1])
        return None

    shot, origin = e2e.wait_for("the picture at 1:1", find_start)
    time.sleep(1.0)
    e2e.xdo("windowactivate", "--sync", win, check=False)
    shot = e2e.screenshot()
    origin = origin_at(shot, origin[0] + 150, origin[1] + 150, 1)
    view0 = origin  # the viewport's top-left corner, in screen pixels
    out = e2e.run("xwininfo", "-id", win)
    geo = {k.strip(): v.strip() for k, v in (l.split(":", 1) for l in out.splitlines() if ":" in l)}
    cx0, cy0 = int(geo["Absolute upper-left X"]), int(geo["Absolute upper-left Y"])
    cw, ch = int(geo["Width"]), int(geo["Height"])
    # The viewport ends before the right-hand column and the bottom bar
    # (laid out at 109 dpi, shown at 96 dpi times the scale), less the
    # scroll bars and a margin.
    # Its bottom: the results strip below the picture grows with what it
    # shows, so the edge is read off the screen, where the picture's rows
    # stop running on at 1:1.
    bottom = origin[1] + 150
    while bottom < SCREEN[1] and which(e2e.pixel(shot, origin[0] + 150, bottom)) == (150, bottom - origin[1]):
        bottom += 1
    view1 = (cx0 + cw - int(156 * 96 / 109 * scale) - int(28 * scale),
             min(bottom, cy0 + ch - int(84 * 96 / 109 * scale)) - 4)
    centre = ((view0[0] + view1[0]) // 2, (view0[1] + view1[1]) // 2)
    print("client", (cx0, cy0, cw, ch), "viewport", view0, view1, "centre", centre)

    # 1. 1:1 pixel-exact, markers included; the zoom bar (top right) left out.
    span = (min(view1[0], view0[0] + 700) - view0[0], view1[1] - view0[1])
    shoot("1to1")
    check_exact(shot, origin, 1, (view0[0], view0[1] + int(40 * scale), view0[0] + span[0] // 2,
                                  view0[1] + span[1]), "1:1")

    # The inputs that make the focal length the stroke's length.
    for field_y, text in ((28, "206"), (63, "1")):
        move(cx0 + int(30 * 96 / 109 * scale), cy0 + ch - int(84 * 96 / 109 * scale) + int(field_y * 96 / 109 * scale))
        e2e.xdo("click", "--repeat", "3", "1")
        e2e.xdo("key", "ctrl+a")
        e2e.xdo("type", text)
    # A click on the picture (a stroke of length 0, far from where the
    # checks look) takes the focus from the fields, so the keys zoom.
    move(view0[0] + 30, view1[1] - 30)
    e2e.xdo("click", "1")
    settle()

    # 2. Ctrl+wheel about the pointer, in and out.
    zoom = 1
    anchors = [(centre[0] - 113, centre[1] + 71), (centre[0] + 57, centre[1] - 33), (centre[0] - 9, centre[1] + 5)]
    for i, (button, new) in enumerate(((4, 2), (4, 3), (4, 4), (4, 6), (5, 4), (5, 3), (4, 4))):
        p = anchors[i % len(anchors)]
        move(*p)
        shot = e2e.screenshot()
        o = origin_at(shot, p[0], p[1], zoom)
        u = ((p[0] + 0.5 - o[0]) / zoom, (p[1] + 0.5 - o[1]) / zoom)
        ctrl_wheel(button)
        shot = e2e.screenshot()
        o2 = origin_at(shot, p[0], p[1], new)
        miss = (o2[0] + u[0] * new - (p[0] + 0.5), o2[1] + u[1] * new - (p[1] + 0.5))
        print("Ctrl+wheel %g -> %g at %r: picture point %r moved by %r screen pixels" % (zoom, new, p, u, miss))
        if abs(miss[0]) > 1 or abs(miss[1]) > 1:
            print(open(os.path.join(e2e.workdir, "trosk.log")).read())
            e2e.fail("Ctrl+wheel from %g to %g moved the picture point under the pointer by %r" % (zoom, new, miss))
        zoom = new

    # 3. 4x pixel-exact around the view's centre.
    shot = e2e.screenshot()
    origin = origin_at(shot, centre[0], centre[1], 4)
    half = (min(300, (view1[0] - view0[0]) // 2 - 10), min(220, (view1[1] - view0[1]) // 2 - 10))
    check_exact(shot, origin, 4, (centre[0] - half[0], centre[1] - half[1] + int(20 * scale),
                                  centre[0] + half[0] // 2, centre[1] + half[1]), "4x")

    # 4. Shift+wheel sideways, middle button drags.
    move(*centre)
    e2e.xdo("keydown", "shift")
    e2e.xdo("click", "5")
    e2e.xdo("keyup", "shift")
    settle()
    shot = e2e.screenshot()
    o2 = origin_at(shot, centre[0], centre[1], 4)
    if o2[1] != origin[1] or o2[0] >= origin[0]:
        e2e.fail("Shift+wheel down moved the picture from %r to %r, not to the left" % (origin, o2))
    origin = o2
    move(*centre)
    e2e.xdo("mousedown", "2")
    for i in range(1, 6):
        move(centre[0] - 16 * i, centre[1] - 10 * i)
    e2e.xdo("mouseup", "2")
    settle()
    shot = e2e.screenshot()
    o2 = origin_at(shot, centre[0], centre[1], 4)
    drag = (o2[0] - origin[0], o2[1] - origin[1])
    if abs(drag[0] + 80) > 2 or abs(drag[1] + 50) > 2:
        e2e.fail("a middle-button drag by (-80, -50) moved the picture by %r" % (drag,))
    origin = o2
    print("middle-button drag moved the picture by", drag)

    # 5. A stroke at 4x: its ends are the picture pixels under the pointer.
    a = (centre[0] - 150, centre[1] + 90)
    b = (centre[0] + 130, centre[1] - 70)
    pa = ((a[0] - origin[0]) // 4, (a[1] - origin[1]) // 4)
    pb = ((b[0] - origin[0]) // 4, (b[1] - origin[1]) // 4)
    length = round(math.hypot(pb[0] - pa[0], pb[1] - pa[1]))
    move(*a)
    e2e.xdo("mousedown", "1")
    for i in range(1, 11):
        move(a[0] + (b[0] - a[0]) * i / 10, a[1] + (b[1] - a[1]) * i / 10)
    e2e.xdo("mouseup", "1")
    settle()
    shot = e2e.screenshot()
    # The line is drawn into the picture: lime blocks of 4 x 4 along it, its
    # ends at the centres of the end pixels' blocks.
    for t in (0.0, 0.25, 0.5, 0.75, 1.0):
        px = pa[0] + (pb[0] - pa[0]) * t
        py = pa[1] + (pb[1] - pa[1]) * t
        sx, sy = int(origin[0] + px * 4 + 2), int(origin[1] + py * 4 + 2)
        near = [e2e.pixel(shot, sx + dx, sy + dy) for dx in range(-4, 5) for dy in range(-4, 5)]
        if not any(e2e.is_lime(q) for q in near):
            e2e.fail("no line at picture point (%.1f, %.1f), screen (%d, %d)" % (px, py, sx, sy))
    shoot("stroke-4x")

    # 6. 8x for the record, then the whole picture fitted.
    move(*centre)
    e2e.xdo("key", "plus")
    e2e.xdo("key", "plus")
    settle()
    shot = e2e.screenshot()
    origin_at(shot, centre[0] - 200, (view0[1] + centre[1]) // 2, 8)
    shoot("8x")
    e2e.xdo("key", "f")
    settle()
    shot = e2e.screenshot()
    shoot("fit")
    found = {}
    for name, rgb in MARKERS.items():
        xs, ys = [], []
        # Fitted, no scroll bar takes room: the picture may reach where the
        # bars stood at 1:1.
        for sy in range(view0[1], view1[1] + 12 + int(20 * scale)):
            for sx in range(view0[0], view1[0] + 12 + int(20 * scale)):
                if e2e.pixel(shot, sx, sy) == rgb:
                    xs.append(sx)
                    ys.append(sy)
        if len(xs) < 25:
            e2e.fail("'Einpassen' does not show the %s corner marker" % name)
        found[name] = (min(xs), min(ys), max(xs), max(ys))
    left, top = found["tl"][0], found["tl"][1]
    right, bottom = found["br"][2], found["br"][3]
    if not (found["tr"][2] == right and found["bl"][3] == bottom and found["tr"][1] == top
            and found["bl"][0] == left):
        e2e.fail("the corner markers are not the corners of one picture: %r" % found)
    fit = (right - left + 1) / W
    if abs((bottom - top + 1) / H - fit) > 0.01 or right > view1[0] + 12 + int(20 * scale) or bottom > view1[1] + 12 + int(20 * scale):
        e2e.fail("the fitted picture %r is not the whole picture in the view %r" % ((left, top, right, bottom), view1))
    print("fitted: picture on screen from", (left, top), "to", (right, bottom), "factor about %.3f" % fit)

    # The stroke's result: the result field holds the focal length, here the
    # length in pixels.
    move(cx0 + cw - int(379 * 96 / 109 * scale), cy0 + ch - int(21 * 96 / 109 * scale))
    e2e.xdo("click", "1")
    e2e.xdo("key", "ctrl+a")
    e2e.xdo("key", "ctrl+c")
    time.sleep(0.5)
    text = clipboard()
    print("stroke from picture", pa, "to", pb, ": result field", repr(text), "expected", length)
    if text != str(length):
        e2e.fail("the stroke at 4x from %r to %r gave %r, expected length %d" % (pa, pb, text, length))

    if app.poll() is not None:
        e2e.fail("the program ended early:\n" + open(os.path.join(e2e.workdir, "trosk.log")).read())
    print("PASS: zoom checks at scale %s" % args.scale)
    e2e.cleanup()


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    try:
        main()
    except SystemExit:
        raise
    except BaseException as ex:  # anything unexpected still cleans up
        e2e.fail("%s: %s" % (type(ex).__name__, ex))
