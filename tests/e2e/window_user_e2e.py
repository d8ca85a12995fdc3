#!/usr/bin/env python3
"""End-to-end: the window as a user meets it, in a real X server.

Starts Xvfb at the given resolution (and, with --wm openbox, a window manager),
starts trosk with a picture larger than the viewport and checks with real
pointer and key events:
  - dragging past the viewport's edge onto the right-hand column hides the
    magnifier (no crosshair colour left in the column);
  - a button released while the open dialog holds the pointer ends the stroke:
    afterwards the bare pointer draws nothing and leaving the picture hides
    the magnifier;
  - the About dialog survives Alt+F4 and closes by its button;
  - under a window manager: the whole window, frame included, is centred at
    start and cannot be made smaller than 750 x 550 outside; the buttons the
    window manager draws on the About dialog's title bar change nothing.
With --shots DIR it keeps screenshots of each state (results of a stroke with
four-digit and negative coordinates, both balloons, the About dialog, the
colour list, the error box) for a person to look at.
Usage: window_user_e2e.py <trosk> [--dpi N] [--wm openbox] [--shots DIR]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import time

import window_e2e as e2e

FUCHSIA = (255, 0, 255)
PICTURE_SIZE = (2000, 1500)


def is_fuchsia(p):
    return p[0] >= 230 and p[1] <= 40 and p[2] >= 230


def write_bmp(path, width, height):
    """A dark sky with a grey disc, bottom-up 24-bit rows."""
    row_bytes = (width * 3 + 3) & ~3
    rows = []
    cx, cy, r = width // 2, height // 2, min(width, height) // 4
    for y in range(height - 1, -1, -1):
        dy = y - cy
        half = int((r * r - dy * dy) ** 0.5) if abs(dy) < r else -1
        sky = bytes((30, 14, 12))
        if half < 0:
            row = sky * width
        else:
            row = sky * (cx - half) + bytes((150, 150, 150)) * (2 * half) + sky * (width - cx - half)
        rows.append(row + b"\0" * (row_bytes - width * 3))
    pixels = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def geometry(win):
    """Client area (x, y, w, h) on the screen.

    Asked of xwininfo: xdotool's getwindowgeometry adds a reparented window's
    offset inside its frame a second time, so under a window manager it
    reports the client area one frame edge too far right and down."""
    out = e2e.run("xwininfo", "-id", win)
    v = {}
    for line in out.splitlines():
        if ":" in line:
            key, value = line.split(":", 1)
            v[key.strip()] = value.strip()
    return (int(v["Absolute upper-left X"]), int(v["Absolute upper-left Y"]),
            int(v["Width"]), int(v["Height"]))


def frame_extents(win):
    out = e2e.run("xprop", "-id", win, "_NET_FRAME_EXTENTS", check=False)
    if "=" not in out:
        return (0, 0, 0, 0)
    return tuple(int(v) for v in out.split("=", 1)[1].split(","))


def shoot(args, name):
    if args.shots:
        e2e.run("import", "-window", "root", os.path.join(args.shots, "%s-%ddpi-%s.png" % (
            args.wm or "bare", args.dpi, name)))


def fuchsia_in(shot, box):
    x0, y0, x1, y1 = box
    return sum(1 for y in range(y0, y1) for x in range(x0, x1) if is_fuchsia(e2e.pixel(shot, x, y)))


def lime_near(shot, x, y, r=3):
    x, y = int(x), int(y)
    return any(e2e.is_lime(e2e.pixel(shot, x + a, y + b)) for a in range(-r, r + 1) for b in range(-r, r + 1))


def move(x, y):
    e2e.xdo("mousemove", "--sync", str(int(x)), str(int(y)))
    time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--dpi", type=int, default=96)
    parser.add_argument("--wm", choices=["openbox"], default=None)
    parser.add_argument("--shots", default=None)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "import", "xprop", "xwininfo") + ((args.wm,) if args.wm else ()):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            sys.exit(77)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    program = os.path.abspath(args.program)
    picture = os.path.join(e2e.workdir, "big.bmp")
    write_bmp(picture, *PICTURE_SIZE)
    broken = os.path.join(e2e.workdir, "kaputt.jpg")
    with open(broken, "wb") as f:
        f.write(b"\xff\xd8\xff\xe0 not a picture")

    display = e2e.free_display()
    e2e.ENV = dict(os.environ, DISPLAY=":%d" % display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=e2e.workdir, HOME=e2e.workdir)
    e2e.ENV.pop("WAYLAND_DISPLAY", None)
    e2e.ENV.pop("QT_FONT_DPI", None)
    e2e.procs.append(subprocess.Popen(["Xvfb", ":%d" % display, "-noreset", "-nolisten", "tcp",
                                       "-dpi", str(args.dpi), "-screen", "0", "1280x1024x24"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    e2e.wait_for("the X server", lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=e2e.ENV,
                                                        capture_output=True).returncode == 0)
    # Qt takes the desktop's resolution from the Xft.dpi resource, as the
    # desktops set it, not from the server's screen size.
    e2e.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
            "Xft.dpi:\t%d\n" % args.dpi)
    if args.wm:
        e2e.procs.append(subprocess.Popen([args.wm], env=e2e.ENV, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL))
        time.sleep(1.0)

    e2e.xdo("mousemove", "--sync", "1", "1")  # off the window while the picture loads
    app = subprocess.Popen([program, picture], env=e2e.ENV, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    e2e.procs.append(app)
    win = e2e.wait_for("the main window", lambda: e2e.xdo("search", "--onlyvisible", "--name", "^TROSK :: trosk ::",
                                                          check=False).split())[0]
    time.sleep(2.5)  # the picture loads, the frame settles
    e2e.xdo("windowfocus", "--sync", win, check=False)
    scale = args.dpi / 109.0
    x, y, w, h = geometry(win)
    print("client area", (x, y, w, h))
    column_left = x + w - round(156 * scale)
    bottom_top = y + h - round(84 * scale)
    magnifier = (column_left + 4, y + round(377 * scale), x + w - 4, bottom_top - 4)

    # Frame: centred as a whole, smallest outer size 750 x 550.
    if args.wm:
        left, right, top, bottom = frame_extents(win)
        outer = (x - left, y - top, w + left + right, h + top + bottom)
        sw, sh = 1280, 1024
        cx, cy = outer[0] + outer[2] / 2.0, outer[1] + outer[3] / 2.0
        print("outer frame", outer, "centre", (cx, cy))
        # Qt places in its own units, which a scaled desktop rounds.
        slack = 1 if args.dpi <= 96 else 2
        if abs(cx - sw / 2.0) > slack or abs(cy - sh / 2.0) > slack:
            e2e.fail("the window is not centred: frame %r, centre off by %r" % (
                outer, (cx - sw / 2.0, cy - sh / 2.0)))
        e2e.xdo("windowsize", "--sync", win, "300", "200", check=False)
        time.sleep(0.8)
        x2, y2, w2, h2 = geometry(win)
        if w2 + left + right < 750 or h2 + top + bottom < 550:
            e2e.fail("outer size %dx%d below 750 x 550" % (w2 + left + right, h2 + top + bottom))
        if w2 + left + right > 752 or h2 + top + bottom > 552:
            e2e.fail("outer smallest size %dx%d, expected 750 x 550" % (w2 + left + right, h2 + top + bottom))
        print("smallest outer size", (w2 + left + right, h2 + top + bottom))
        shoot(args, "smallest")
        e2e.xdo("windowsize", "--sync", win, str(w), str(h), check=False)
        e2e.xdo("windowmove", "--sync", win, str(outer[0]), str(outer[1]), check=False)
        time.sleep(0.8)
        x, y, w, h = geometry(win)

    # 1. Over the picture the magnifier shows; dragged past the viewport's
    # edge onto the right-hand column it hides.
    start = (x + 200 * scale, y + 200 * scale)
    move(*start)
    move(start[0] + 10, start[1] + 5)
    time.sleep(0.5)
    if fuchsia_in(e2e.screenshot(), magnifier) == 0:
        shoot(args, "no-magnifier")
        e2e.fail("no magnifier over the picture")
    e2e.xdo("mousedown", "1")
    for i in range(1, 9):
        move(start[0] + (column_left + 40 - start[0]) * i / 8, start[1])
    time.sleep(0.5)
    shot = e2e.screenshot()
    if fuchsia_in(shot, magnifier):
        e2e.fail("the magnifier stays on over the right-hand column during a drag")
    # Four-digit and negative coordinates in the results: far right and
    # below, then above and left of the picture, while the button is held.
    move(1270, 1015)
    time.sleep(2.0)  # the picture scrolls towards its far corner
    shoot(args, "results-far")
    move(x + w - 200, y + h - 150)
    time.sleep(0.3)
    for px, py in ((5, 5), (2, 2)):
        move(px, py)
    time.sleep(0.3)
    shoot(args, "results-negative")
    e2e.xdo("mouseup", "1")
    time.sleep(0.5)
    shoot(args, "results-released")

    # 2. The open dialog takes the pointer while the button is held.
    p1 = (x + 100 * scale, y + 300 * scale)
    p2 = (x + 300 * scale, y + 320 * scale)
    move(*p1)
    e2e.xdo("mousedown", "1")
    move(*p2)
    e2e.xdo("key", "--clearmodifiers", "alt+d")

    def dialog():
        # xdotool's --pid also lets through windows without a process id
        # (openbox keeps such helper windows); the property is checked here.
        for wnd in e2e.xdo("search", "--onlyvisible", "--pid", str(app.pid), "", check=False).split():
            pid = e2e.run("xprop", "-id", wnd, "_NET_WM_PID", check=False).rpartition("=")[2].strip()
            if wnd != win and pid == str(app.pid) and \
                    e2e.xdo("getwindowname", wnd, check=False) not in ("", e2e.CAPTION, e2e.APP_TITLE):
                return wnd
        return None

    dlg = e2e.wait_for("the open dialog", dialog)
    time.sleep(0.5)
    shoot(args, "open-dialog")
    e2e.xdo("mouseup", "1")
    time.sleep(0.3)
    e2e.xdo("windowactivate" if args.wm else "windowfocus", "--sync", dlg, check=False)
    e2e.xdo("key", "Escape")
    e2e.wait_for("the open dialog to close", lambda: dialog() is None)
    e2e.xdo("windowfocus", "--sync", win, check=False)
    p3 = (x + 420 * scale, y + 120 * scale)
    for i in range(1, 6):
        move(p2[0] + (p3[0] - p2[0]) * i / 5, p2[1] + (p3[1] - p2[1]) * i / 5)
    time.sleep(0.5)
    shot = e2e.screenshot()
    mid = ((p2[0] + p3[0]) / 2, (p2[1] + p3[1]) / 2)
    if lime_near(shot, p3[0], p3[1]) or lime_near(shot, mid[0], mid[1]):
        e2e.fail("the line follows the bare pointer after the dialog took the pointer")
    move(x + 50, bottom_top + 30)  # onto the bottom bar
    time.sleep(0.5)
    if fuchsia_in(e2e.screenshot(), magnifier):
        e2e.fail("the magnifier stays on over the bottom bar after the lost release")
    shoot(args, "after-lost-release")

    # 3. Both balloons at once.
    q1 = (x + round(76 * scale), bottom_top + round(28 * scale))
    q2 = (x + round(76 * scale), bottom_top + round(63 * scale))
    for q in (q1, q2):
        move(*q)
        e2e.xdo("click", "1")
        time.sleep(0.4)
    time.sleep(0.4)
    shoot(args, "balloons")
    if args.shots:
        # The input field's context menu, for a person to read its language.
        move(x + round(30 * scale), bottom_top + round(28 * scale))
        e2e.xdo("click", "3")
        time.sleep(0.6)
        shoot(args, "context-menu")
        e2e.xdo("key", "Escape")
        time.sleep(0.3)
    move(x + 300, y + 50)
    time.sleep(5.0)

    # 4. The colour list.
    combo = (column_left + round(80 * scale), y + round(210 * scale))
    move(*combo)
    e2e.xdo("click", "1")
    time.sleep(0.8)
    shoot(args, "colour-list")
    e2e.xdo("key", "Escape")
    time.sleep(0.4)

    # 5. About: Alt+F4 does not close it; its button does.
    move(column_left + round(76 * scale), y + round(120 * scale))
    e2e.xdo("click", "1")
    about = e2e.wait_for("the About dialog", lambda: e2e.xdo("search", "--onlyvisible", "--name", "^About$",
                                                             check=False).split())[0]
    time.sleep(0.6)
    shoot(args, "about")
    e2e.xdo("windowfocus", "--sync", about, check=False)
    e2e.xdo("key", "--clearmodifiers", "alt+F4")
    time.sleep(0.8)
    if about not in e2e.xdo("search", "--onlyvisible", "--name", "^About$", check=False).split():
        e2e.fail("Alt+F4 closed the About dialog")
    if args.wm:
        # openbox draws minimise, maximise and close on every titled window,
        # whatever the dialog asks for; each must leave the dialog as it is
        # (places for openbox's default theme, 16 px apart from the right).
        before = geometry(about)
        for name, dx in (("maximise", 30), ("close", 14), ("minimise", 46)):
            move(before[0] + before[2] - dx, before[1] - 10)
            e2e.xdo("click", "1")
            time.sleep(0.8)
            if about not in e2e.xdo("search", "--onlyvisible", "--name", "^About$", check=False).split():
                e2e.fail("the title bar's %s button took the About dialog away" % name)
            if geometry(about) != before:
                e2e.fail("the title bar's %s button changed the About dialog: %r, was %r" % (
                    name, geometry(about), before))
        e2e.xdo("windowfocus", "--sync", about, check=False)
    e2e.xdo("key", "Return")
    e2e.wait_for("the About dialog to close",
                 lambda: not e2e.xdo("search", "--onlyvisible", "--name", "^About$", check=False).split())

    # 6. The error box for a broken file, with its caption whole.
    e2e.xdo("windowfocus", "--sync", win, check=False)
    e2e.xdo("key", "--clearmodifiers", "alt+d")
    dlg = e2e.wait_for("the open dialog", dialog)
    time.sleep(0.6)
    e2e.xdo("windowfocus", "--sync", dlg, check=False)
    e2e.xdo("type", "--delay", "15", broken)
    e2e.xdo("key", "Return")
    box = e2e.wait_for("the error box", lambda: e2e.xdo("search", "--onlyvisible", "--name", "^TROSK ::: trosk :::$",
                                                        check=False).split())[0]
    time.sleep(0.6)
    shoot(args, "error-box")
    e2e.xdo("windowfocus", "--sync", box, check=False)
    e2e.xdo("key", "Return")
    time.sleep(0.5)

    if app.poll() is not None:
        e2e.fail("the program ended early:\n" + app.stdout.read().decode(errors="replace"))
    print("PASS: window checks at %d dpi%s" % (args.dpi, " under " + args.wm if args.wm else ""))
    e2e.cleanup()


if __name__ == "__main__":
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    try:
        main()
    except SystemExit:
        raise
    except BaseException as ex:  # anything unexpected still cleans up
        e2e.fail("%s: %s" % (type(ex).__name__, ex))
