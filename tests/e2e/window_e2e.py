#!/usr/bin/env python3
"""End-to-end: the real program in a real X server.

Starts Xvfb on a free display, starts trosk, opens the test picture through
the real open dialog (Alt+D, typing the path, Return), drags across it with
real pointer events and checks in a screenshot that the lime line lies where
the pointer went. Usage: window_e2e.py <trosk executable> <test picture>
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKY = (12, 14, 30)          # background of planet.jpg
PICTURE_SIZE = (320, 240)
CAPTION = "TROSK :: trosk ::         (v 1.0)"
APP_TITLE = "TROSK ::: trosk :::"
# Generous: under the sanitizers on a busy machine the start alone can take
# half a minute; every wait ends as soon as its condition holds.
TIMEOUT = 90.0

procs = []
workdir = tempfile.mkdtemp(prefix="trosk-e2e-")


def cleanup(*_):
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
    shutil.rmtree(workdir, ignore_errors=True)


def fail(message):
    print("FAIL:", message, flush=True)
    cleanup()
    sys.exit(1)


def wait_for(what, probe, timeout=TIMEOUT, interval=0.2):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(interval)
    fail("timed out waiting for " + what)


def run(*args, check=True):
    r = subprocess.run(args, env=ENV, capture_output=True, text=True, timeout=TIMEOUT)
    if check and r.returncode != 0:
        fail("%s failed: %s" % (" ".join(args), r.stderr.strip()))
    return r.stdout.strip()


def xdo(*args, check=True):
    return run("xdotool", *args, check=check)


def free_display():
    candidates = list(range(120, 700))
    random.shuffle(candidates)
    for n in candidates:
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    fail("no free X display number")


def screenshot():
    """The whole screen as (width, height, bytes RGB)."""
    path = os.path.join(workdir, "shot.ppm")
    run("import", "-window", "root", "-depth", "8", "ppm:" + path)
    with open(path, "rb") as f:
        data = f.read()
    # P6 header: magic, width, height, maxval, each separated by whitespace.
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    return int(fields[1]), int(fields[2]), data[pos:]


def pixel(shot, x, y):
    w, h, rgb = shot
    if not (0 <= x < w and 0 <= y < h):
        return (0, 0, 0)
    i = (y * w + x) * 3
    return rgb[i], rgb[i + 1], rgb[i + 2]


def is_sky(p):
    return all(abs(a - b) <= 6 for a, b in zip(p, SKY))


def is_lime(p):
    return p[1] >= 200 and p[0] <= 90 and p[2] <= 90


def find_picture(shot):
    """Top-left corner of the sky-coloured area whose size is the picture's."""
    w, h, _ = shot
    xs, ys = [], []
    for y in range(0, h, 2):
        for x in range(0, w, 2):
            if is_sky(pixel(shot, x, y)):
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
    if abs((right - left) - (PICTURE_SIZE[0] - 2)) > 4 or abs((bottom - top) - (PICTURE_SIZE[1] - 2)) > 4:
        return None
    # Refine to the exact first sky pixel on the full grid.
    while left > 0 and is_sky(pixel(shot, left - 1, top + 40)):
        left -= 1
    while top > 0 and is_sky(pixel(shot, left + 40, top - 1)):
        top -= 1
    return left, top


def main():
    global ENV
    if len(sys.argv) != 3:
        fail("usage: window_e2e.py <trosk> <picture>")
    program, picture = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "xdotool", "import"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            sys.exit(77)
    signal.signal(signal.SIGTERM, lambda *_: (cleanup(), sys.exit(1)))

    # A plain path that xdotool can type on any keyboard layout.
    target = os.path.join(workdir, "planet.jpg")
    shutil.copyfile(picture, target)

    display = free_display()
    ENV = dict(os.environ, DISPLAY=":%d" % display, QT_QPA_PLATFORM="xcb",
               XDG_RUNTIME_DIR=workdir, HOME=workdir)
    ENV.pop("WAYLAND_DISPLAY", None)
    procs.append(subprocess.Popen(["Xvfb", ":%d" % display, "-noreset", "-nolisten", "tcp",
                                   "-screen", "0", "1280x1024x24"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    wait_for("the X server", lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=ENV,
                                                    capture_output=True).returncode == 0)

    app = subprocess.Popen([program], env=ENV, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    procs.append(app)
    main_win = wait_for("the main window",
                        lambda: xdo("search", "--onlyvisible", "--name", "^TROSK :: trosk ::",
                                    check=False).split())[0]
    name = xdo("getwindowname", main_win)
    if name != CAPTION:
        fail("caption is %r, expected %r" % (name, CAPTION))
    time.sleep(0.5)

    # Open the dialog by the button's access key and type the file's path.
    xdo("windowfocus", "--sync", main_win)
    xdo("key", "--clearmodifiers", "alt+d")

    def visible_windows():
        return xdo("search", "--onlyvisible", "--pid", str(app.pid), "", check=False).split()

    def dialog():
        # The dialog is the one named window that is neither the main window
        # nor a popup (popups carry the application's name).
        for w in visible_windows():
            if w != main_win and xdo("getwindowname", w, check=False) not in ("", CAPTION, APP_TITLE):
                return w
        return None

    dlg = wait_for("the open dialog", dialog)
    time.sleep(0.8)
    xdo("windowfocus", "--sync", dlg)
    xdo("type", "--delay", "15", target)
    time.sleep(0.3)
    for _ in range(3):
        xdo("key", "Return")
        time.sleep(1.0)
        if dlg not in visible_windows():
            break
    else:
        fail("the open dialog did not accept the typed path")

    # Nothing of the dialog may stay open: a leftover popup (the file name's
    # completion list) would swallow the first press on the picture.
    time.sleep(0.5)
    leftovers = [w for w in visible_windows() if w != main_win and xdo("getwindowname", w, check=False) != ""]
    if leftovers:
        fail("windows still open after the dialog closed: %s"
             % [(w, xdo("getwindowgeometry", w, check=False).replace("\n", " ")) for w in leftovers])

    # The pointer off the window: resting over the picture (which sits in
    # the middle of the view) it would bring the magnifier, and the sky
    # enlarged there would count as picture.
    xdo("mousemove", "--sync", "1", "1")
    origin = wait_for("the picture on the screen", lambda: find_picture(screenshot()))
    print("picture at", origin)

    # A stroke from the lower left to the upper right, across the planet.
    start = (origin[0] + 30, origin[1] + 200)
    stop = (origin[0] + 290, origin[1] + 40)
    xdo("mousemove", "--sync", str(start[0]), str(start[1]))
    xdo("mousedown", "1")
    steps = 12
    for i in range(1, steps + 1):
        x = start[0] + (stop[0] - start[0]) * i // steps
        y = start[1] + (stop[1] - start[1]) * i // steps
        xdo("mousemove", "--sync", str(x), str(y))
        time.sleep(0.05)
    xdo("mouseup", "1")
    time.sleep(0.8)

    shot = screenshot()
    misses = []
    for i in range(2, 19):
        t = i / 20.0
        x = round(start[0] + (stop[0] - start[0]) * t)
        y = round(start[1] + (stop[1] - start[1]) * t)
        near = [pixel(shot, x + dx, y + dy) for dx in range(-2, 3) for dy in range(-2, 3)]
        if not any(is_lime(p) for p in near):
            misses.append((x, y, pixel(shot, x, y)))
    if misses:
        fail("no lime line at %s" % misses)
    # Away from the path the picture is untouched.
    for dx, dy in ((0, -25), (0, 25)):
        x = (start[0] + stop[0]) // 2 + dx
        y = (start[1] + stop[1]) // 2 + dy
        if any(is_lime(pixel(shot, x + a, y + b)) for a in range(-2, 3) for b in range(-2, 3)):
            fail("lime pixels away from the path at (%d, %d)" % (x, y))
    if app.poll() is not None:
        fail("the program ended early:\n" + app.stdout.read().decode(errors="replace"))
    keep = os.environ.get("TROSK_E2E_SCREENSHOT")
    if keep:
        run("import", "-window", "root", keep)
    print("PASS: line drawn from", start, "to", stop)
    cleanup()


if __name__ == "__main__":
    try:
        main()
    except SystemExit:
        raise
    except BaseException as e:  # anything unexpected still cleans up
        fail("%s: %s" % (type(e).__name__, e))
