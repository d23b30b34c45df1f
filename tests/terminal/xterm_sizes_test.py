#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Pictures in xterm as a VT340 (sixel graphics) under an Xvfb of the test's
own, at the sizes people use: a picture must never scroll the screen, must
lie inside the window with its top and bottom border, and its 640 x 200 (or
320 x 200) area must have the window's 4:3 shape.

  xterm_sizes_test.py TERMTEST PALAVIS MURVANE [SCREENSHOT-FOLDER]

- TERMTEST's boxed screen (B: a line around the whole 320 x 200 area, on a
  black border) at every size: the box's four sides are all present, and the
  box, which is the inner area, is 4:3 within 1%;
- PALAVIS (its border the background colour, never black) at every size:
  the border's top and bottom rows both present, and the picture with its
  border the window's shape within 1%;
- MURVANE's green border, at 80x24: the same.
A screen that scrolled by a row loses the picture's top row and leaves a
strip below, which each of these sees. Each screenshot is kept in the folder
when one is given.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

TERMTEST, PALAVIS, MURVANE = sys.argv[1:4]
KEEP = sys.argv[4] if len(sys.argv) > 4 else None
SIZES = [(80, 24), (80, 25), (100, 36), (132, 43), (200, 60)]
# The frame's picture: 656 x 216 pixels (the area and 8 of border on each
# side), a scan line 2.4 times as tall as a 640-mode pixel is wide.
BOX_SHAPE = 656 / (216 * 2.4)
failures = []


def fail(message):
    print("FAIL:", message)
    failures.append(message)


def read_ppm(data):
    """Width, height and rows of (r, g, b) from a binary PPM; no rows when
    there is no picture (import fails while the window is still mapping)."""
    if not data.startswith(b"P6"):
        return 0, 0, None
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end : end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos:]
    rows = [[tuple(pixels[(y * width + x) * 3 : (y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]
    return width, height, rows


def dark(p):
    return max(p) < 24


class Xterm:
    def __init__(self, work, columns, rows, command):
        self.work = work
        self.proc = subprocess.Popen(
            ["xterm", "-ti", "vt340", "-fa", "", "-fn", "fixed", "-bg", "white", "-fg", "black",
             "-geometry", f"{columns}x{rows}+0+0", "-b", "0",
             "-xrm", "XTerm*decTerminalID: vt340", "-xrm", "XTerm*numColorRegisters: 256",
             "-xrm", "XTerm*allowSendEvents: true",
             "-e", "env", "SDL_AUDIODRIVER=dummy", *command],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None
        until = time.monotonic() + 30
        while self.window is None and time.monotonic() < until:
            out = subprocess.run(["xdotool", "search", "--pid", str(self.proc.pid)], capture_output=True, text=True,
                                 timeout=20)
            ids = out.stdout.split()
            if ids:
                self.window = ids[0]
            else:
                time.sleep(0.1)
        if self.window is None:
            raise RuntimeError("the xterm's window never appeared")

    def shot(self):
        # A shot can stall on a machine that is busy (or a window that goes
        # away): it is then no shot, and the caller's deadline decides.
        try:
            data = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"], capture_output=True,
                                  timeout=20).stdout
        except subprocess.TimeoutExpired:
            return 0, 0, None
        return read_ppm(data)

    def type(self, keys):
        # Synthetic key events, which this xterm is told to take.
        subprocess.run(["xdotool", "type", "--window", self.window, keys], capture_output=True, timeout=20)

    def close(self):
        self.proc.kill()
        self.proc.wait()


def bounding_box(rows):
    """The box around everything that is not dark: left, top, right, bottom."""
    height, width = len(rows), len(rows[0])
    ys = [y for y in range(height) if any(not dark(p) for p in rows[y])]
    if not ys:
        return None
    xs = [x for x in range(width) if any(not dark(rows[y][x]) for y in ys)]
    return xs[0], ys[0], xs[-1], ys[-1]


def settled(term, wanted, seconds=30.0):
    """A screenshot once `wanted(rows)` holds and the box has stood still
    for two shots (a picture is drawn in bands)."""
    until = time.monotonic() + seconds
    last = None
    while time.monotonic() < until:
        width, height, rows = term.shot()
        box = bounding_box(rows) if rows else None
        if box and wanted(rows, box):
            if box == last:
                return width, height, rows, box
            last = box
        time.sleep(0.4)
    return None


def same_colour(a, b):
    return all(abs(x - y) <= 12 for x, y in zip(a, b))


def check_edges(name, rows, box, inset):
    """The box's `inset` rows and columns along each side all one colour,
    its frame: past the outermost pixel, which the scaling blends with the
    black around it."""
    left, top, right, bottom = box
    colour = rows[top + 1][(left + right) // 2]
    xs, ys = range(left + 2, right - 1, 3), range(top + 2, bottom - 1, 3)
    for label, points in (
        ("top", [(x, top + 1 + d) for d in range(inset) for x in xs]),
        ("bottom", [(x, bottom - 1 - d) for d in range(inset) for x in xs]),
        ("left", [(left + 1 + d, y) for d in range(inset) for y in ys]),
        ("right", [(right - 1 - d, y) for d in range(inset) for y in ys]),
    ):
        odd = [(x, y) for x, y in points if not same_colour(rows[y][x], colour)]
        if len(odd) > len(points) // 50:
            fail(f"{name}: the picture's {label} edge is not whole ({len(odd)} of {len(points)} points differ)")


def check_lines(name, rows, box):
    """The box's four sides all drawn: a line about a pixel wide along each,
    lit at the box's edge or the pixel inside it."""
    left, top, right, bottom = box
    xs, ys = range(left + 2, right - 1, 3), range(top + 2, bottom - 1, 3)
    for label, pairs in (
        ("top", [((x, top), (x, top + 1)) for x in xs]),
        ("bottom", [((x, bottom), (x, bottom - 1)) for x in xs]),
        ("left", [((left, y), (left + 1, y)) for y in ys]),
        ("right", [((right, y), (right - 1, y)) for y in ys]),
    ):
        unlit = [a for a, b in pairs if dark(rows[a[1]][a[0]]) and dark(rows[b[1]][b[0]])]
        if len(unlit) > len(pairs) // 50:
            fail(f"{name}: the box's {label} side is not whole ({len(unlit)} of {len(pairs)} points unlit)")


def check_size(name, width, height, rows, box, shape, edge):
    left, top, right, bottom = box
    w, h = right - left + 1, bottom - top + 1
    got = w / h
    print(f"{name}: window {width}x{height}, picture {w}x{h} at {left},{top}, shape {got:.4f} (want {shape:.4f})")
    if abs(got - shape) > shape * 0.01:
        fail(f"{name}: the picture is {w}x{h}, shape {got:.4f}, not {shape:.4f} within 1%")
    # The terminal's last row stays free: a picture that reached it scrolled the screen.
    cell_height = height / rows_of[name]
    if bottom >= height - cell_height:
        fail(f"{name}: the picture reaches the terminal's last row ({bottom} of {height})")
    # Below and above the picture the front-end's black, not a scrolled-in
    # strip in the xterm's own white.
    for y in list(range(0, top)) + list(range(bottom + 1, height)):
        if any(p[0] > 200 and p[1] > 200 and p[2] > 200 for p in rows[y][::4]):
            fail(f"{name}: a strip of the terminal's own background at y={y}: the screen scrolled")
            break
    if edge:
        check_edges(name, rows, box, edge)
    else:
        check_lines(name, rows, box)


rows_of = {}
work = tempfile.mkdtemp()
read_fd, write_fd = os.pipe()
xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                         "-noreset"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(write_fd)
display = b""
until = time.monotonic() + 30
while not display.endswith(b"\n") and time.monotonic() < until:
    chunk = os.read(read_fd, 16)
    if not chunk:
        break
    display += chunk
os.environ["DISPLAY"] = ":" + display.decode().strip()
try:
    cases = [("termtest", TERMTEST, size, "b") for size in SIZES]
    cases += [("palavis", PALAVIS, size, None) for size in SIZES]
    cases += [("murvane", MURVANE, (80, 24), None)]
    only = os.environ.get("XTERM_CASES")  # to run a few: "palavis 80x24,termtest"
    if only:
        cases = [c for c in cases if any(f"{c[0]} {c[2][0]}x{c[2][1]}".startswith(o) for o in only.split(","))]
    for label, program, (columns, rows), keys in cases:
        name = f"{label} {columns}x{rows}"
        rows_of[name] = rows
        term = Xterm(work, columns, rows, [program, "--frontend", "terminal", "--out", work])
        try:
            if keys:
                # The program's text screen first, then the key for its picture.
                time.sleep(1.5)
                term.type(keys)
            # The picture drawn and standing still: termtest's white box
            # line (the middle of its top side), or a picture wider than 60%
            # of the window (the program's text, if any, is narrower).
            if label == "termtest":
                got = settled(term, lambda r, b: sum(not dark(p) for p in r[b[1]]) > (b[2] - b[0]) * 0.8)
            else:
                got = settled(term, lambda r, b: b[2] - b[0] > len(r[0]) * 0.6)
            if KEEP:
                picture = subprocess.run(["import", "-window", term.window, "png:-"], capture_output=True,
                                         timeout=20).stdout
                with open(os.path.join(KEEP, f"{label}-{columns}x{rows}{'' if got else '-failed'}.png"), "wb") as f:
                    f.write(picture)
            if got is None:
                fail(f"{name}: no picture appeared")
                continue
            width, height, shot, box = got
            if label == "termtest":
                # The box is the inner area itself: the monitor's 4:3.
                check_size(name, width, height, shot, box, 4 / 3, 0)
            else:
                check_size(name, width, height, shot, box, BOX_SHAPE, 3)
        finally:
            term.close()
finally:
    xvfb.kill()
    xvfb.wait()
    shutil.rmtree(work)

if failures:
    print(len(failures), "failure(s)")
    sys.exit(1)
print("all xterm checks passed")
