#!/usr/bin/env python3
"""End-to-end: pictures that come from outside the open dialog.

In a real X server (Xvfb), with the real program:
  1. `trosk broken.jpg`: the error box stands over the still empty window;
     closed with Return, the window stays empty and runs on.
  2. `trosk mond.bmp` started again from the same folder (a relative name)
     hands the file to the running instance and ends at once with success;
     the running one shows the picture and takes the input focus.
  3. A fresh `trosk /abs/planet.jpg` shows the picture at start, without
     any dialog.
Usage: open_e2e.py <trosk executable> <test picture (planet.jpg)>
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import window_e2e as x  # noqa: E402  the X helpers of the window test

RED = (200, 40, 40)
RED_SIZE = (200, 150)


def write_bmp(path, size, rgb):
    """A 24-bit Windows bitmap of one colour, bottom-up rows padded to 4 bytes."""
    w, h = size
    row = bytes((rgb[2], rgb[1], rgb[0])) * w
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * h
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def is_fuchsia(p):
    """The magnifier's crosshair."""
    return p[0] >= 230 and p[1] <= 40 and p[2] >= 230


def is_red(p):
    return all(abs(a - b) <= 6 for a, b in zip(p, RED))


def area_of(shot, test):
    """Bounding box (left, top, right, bottom) of the pixels passing test, on a grid of 2."""
    w, h, _ = shot
    xs, ys = [], []
    for yy in range(0, h, 2):
        for xx in range(0, w, 2):
            if test(x.pixel(shot, xx, yy)):
                xs.append(xx)
                ys.append(yy)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def has_size(box, size):
    return box is not None and abs((box[2] - box[0]) - (size[0] - 2)) <= 4 and \
        abs((box[3] - box[1]) - (size[1] - 2)) <= 4


def geometry(window):
    """(left, top, width, height) of a window, from xdotool."""
    out = x.xdo("getwindowgeometry", "--shell", window)
    values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def start(args, cwd):
    app = subprocess.Popen(args, env=x.ENV, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    x.procs.append(app)
    return app


def main_window_of(app):
    def probe():
        if app.poll() is not None:
            x.fail("the program ended early:\n" + app.stdout.read().decode(errors="replace"))
        for w in x.xdo("search", "--onlyvisible", "--pid", str(app.pid), "--name", "^TROSK :: trosk ::",
                       check=False).split():
            if x.xdo("getwindowname", w, check=False) == x.CAPTION:
                return w
        return None
    return x.wait_for("the main window", probe)


def error_box_of(app):
    def probe():
        for w in x.xdo("search", "--onlyvisible", "--pid", str(app.pid), "", check=False).split():
            if x.xdo("getwindowname", w, check=False) == x.APP_TITLE:
                return w
        return None
    return probe


def stop(app):
    app.terminate()
    try:
        app.wait(timeout=10)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait(timeout=10)


def main():
    if len(sys.argv) != 3:
        x.fail("usage: open_e2e.py <trosk> <picture>")
    program, picture = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    for tool in ("Xvfb", "xdotool", "import"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            sys.exit(77)
    signal.signal(signal.SIGTERM, lambda *_: (x.cleanup(), sys.exit(1)))

    work = x.workdir
    planet = os.path.join(work, "planet.jpg")
    shutil.copyfile(picture, planet)
    with open(os.path.join(work, "kaputt.jpg"), "wb") as f:
        f.write(b"this is no picture at all")
    pictures = os.path.join(work, "Bilder vom Mond")
    os.mkdir(pictures)
    write_bmp(os.path.join(pictures, "mond.bmp"), RED_SIZE, RED)

    display = x.free_display()
    x.ENV = dict(os.environ, DISPLAY=":%d" % display, QT_QPA_PLATFORM="xcb",
                 XDG_RUNTIME_DIR=work, HOME=work)
    x.ENV.pop("WAYLAND_DISPLAY", None)
    x.procs.append(subprocess.Popen(["Xvfb", ":%d" % display, "-noreset", "-nolisten", "tcp",
                                     "-screen", "0", "1280x1024x24"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    x.wait_for("the X server", lambda: subprocess.run(["xdotool", "getdisplaygeometry"], env=x.ENV,
                                                      capture_output=True).returncode == 0)

    # 1. An unreadable file named at start: the error box over the empty window.
    first = start([program, "kaputt.jpg"], cwd=work)
    main_win = main_window_of(first)
    box = x.wait_for("the error box", error_box_of(first))
    bl, bt, bw, bh = geometry(box)
    ml, mt, mw, mh = geometry(main_win)
    centre = (bl + bw // 2, bt + bh // 2)
    if not (ml <= centre[0] < ml + mw and mt <= centre[1] < mt + mh):
        x.fail("the error box %s is not over the window %s" % ((bl, bt, bw, bh), (ml, mt, mw, mh)))
    # Return on the box's OK button; the focus may still be on its way to
    # the freshly mapped box, so try a few times.
    for attempt in range(5):
        time.sleep(0.5)
        if x.xdo("getwindowfocus", check=False) != box:
            x.xdo("windowfocus", box, check=False)
            time.sleep(0.3)
        x.xdo("key", "Return")
        time.sleep(0.7)
        if not error_box_of(first)():
            break
    else:
        x.fail("the error box did not close with Return")
    time.sleep(0.5)
    shot = x.screenshot()
    if x.find_picture(shot) or area_of(shot, is_red):
        x.fail("a picture shows after a failed start")
    if first.poll() is not None:
        x.fail("the program ended after the error box")
    print("error box over the empty window at", (bl, bt, bw, bh))

    # 2. A second start from the same folder with a relative name hands the
    # file over and ends; the first shows it and has the focus.
    # Closing the box left the input focus off the window (on the root), so
    # taking it shows the window came forward. (Focus moved by a tool here
    # would carry a later time stamp than the program knows, and the X
    # server would rightly refuse the program's own request.)
    # The pointer off the window: over the picture, which sits in the middle
    # of the view, it would bring the magnifier and its enlarged red.
    x.xdo("mousemove", "--sync", "1", "1")
    focus_before = x.xdo("getwindowfocus", check=False)
    if focus_before == main_win:
        x.fail("the window has the focus before the hand-over; the check would prove nothing")
    second = subprocess.run([program, os.path.join("Bilder vom Mond", "mond.bmp")], env=x.ENV, cwd=work,
                            capture_output=True, timeout=x.TIMEOUT)
    if second.returncode != 0:
        x.fail("the second start ended with %d: %s" % (second.returncode, second.stdout + second.stderr))
    box_found = x.wait_for("the handed-over picture",
                           lambda: (lambda b: b if has_size(b, RED_SIZE) else None)(area_of(x.screenshot(), is_red)))
    if not (ml <= box_found[0] and box_found[2] < ml + mw and mt <= box_found[1] and box_found[3] < mt + mh):
        x.fail("the handed-over picture %s is not in the window %s" % (box_found, (ml, mt, mw, mh)))
    x.wait_for("the first instance to take the focus",
               lambda: x.xdo("getwindowfocus", check=False) == main_win, timeout=10)
    if first.poll() is not None:
        x.fail("the first instance ended")
    # The second start left no window behind.
    others = [w for w in x.xdo("search", "--onlyvisible", "--name", "TROSK", check=False).split()
              if w not in (main_win,)]
    if others:
        x.fail("windows left by the second start: %s" % others)
    print("handed over: picture at", box_found[:2])
    stop(first)

    # 3. A picture named at start shows without a dialog; the pointer rests
    # over the picture area of the centred window beside the picture (which
    # sits in the middle of the view; the magnifier's enlarged sky would
    # count as picture), and the magnifier shows without the pointer moving.
    x.xdo("mousemove", "--sync", "300", "400")
    third = start([program, planet], cwd="/")
    win3 = main_window_of(third)
    origin = x.wait_for("the picture named at start", lambda: x.find_picture(x.screenshot()))
    wl, wt, ww, wh = geometry(win3)
    column = (wl + ww - ww // 6, wt, wl + ww, wt + wh)
    x.wait_for("the magnifier over the picture resting under the pointer", lambda: any(
        is_fuchsia(x.pixel(shot, xx, yy)) for shot in [x.screenshot()]
        for yy in range(column[1], column[3]) for xx in range(column[0], column[2])), timeout=10)
    if any(w for w in x.xdo("search", "--onlyvisible", "--pid", str(third.pid), "", check=False).split()
           if x.xdo("getwindowname", w, check=False) not in ("", x.CAPTION)):
        x.fail("a dialog is open after the start with a picture")
    print("PASS: picture named at start at", origin)
    stop(third)
    x.cleanup()


if __name__ == "__main__":
    try:
        main()
    except SystemExit:
        raise
    except BaseException as e:  # anything unexpected still cleans up
        x.fail("%s: %s" % (type(e).__name__, e))
