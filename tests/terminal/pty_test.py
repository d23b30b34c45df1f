#!/usr/bin/python3
"""The terminal front-end on a pseudo-terminal of the test's own, which
answers the front-end's questions at start as a real terminal would (tmux
answers them itself, so it cannot stand for a terminal that does not).

  pty_test.py TERMTEST

- a terminal whose device attributes say sixel gets sixel pictures;
- a terminal that never answers costs at most 250 ms at start, and its
  late answers never reach the program as keys;
- an explicit --terminal-graphics sixel that the terminal does not confirm
  draws symbols, with one line at the end saying so;
- with SDL's disk audio driver the sound file holds the tones of the tone log;
- with no audio device the bell rings for tones, at most four times a second.
"""
import fcntl
import os
import pty
import select
import signal
import shutil
import struct
import sys
import tempfile
import termios
import time

import pyte

PROGRAM = sys.argv[1]
COLUMNS, ROWS = 100, 32
# The deadline for anything awaited: generous, since a loaded machine with
# two cores can take many seconds to start a program under the sanitizers,
# and it costs nothing when all goes well.
PATIENCE = 60.0
failures = []


def fail(message):
    print("FAIL:", message)
    failures.append(message)


class Run:
    def __init__(self, answer, args=(), env=None):
        self.answer = answer
        self.output = b""
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.started = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                environment = {**os.environ, "TERM": "xterm-256color", "SDL_AUDIODRIVER": "dummy", **(env or {})}
                environment.pop("COLORTERM", None)
                os.execve(PROGRAM, [PROGRAM, "--frontend", "terminal", *args], environment)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        # Rows, columns and the pixels of the whole: cells of 10 x 20.
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, COLUMNS * 10, ROWS * 20))
        self.status = None
        self.asked = None  # when the program asked for the device attributes
        self.first_paint = None  # seconds from that question to the first screen drawn

    def pump(self, seconds):
        """Reads what the program writes for `seconds`, answering as told."""
        until = time.monotonic() + seconds
        while time.monotonic() < until and self.status is None:
            ready, _, _ = select.select([self.fd], [], [], max(0.0, until - time.monotonic()))
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                data = b""
            if not data:
                self.reap()
                break
            if b"\x1b[c" in data:
                if self.asked is None:
                    self.asked = time.monotonic()
                if self.answer:
                    os.write(self.fd, self.answer)
            self.output += data
            self.stream.feed(data)
            if self.first_paint is None and self.asked is not None and b"\x1b[0m\x1b[2J\x1b[1;1H" in self.output:
                self.first_paint = time.monotonic() - self.asked

    def wait_text(self, text, seconds=PATIENCE):
        if self.wait_for(lambda: any(text in line for line in self.screen.display), seconds):
            return time.monotonic() - self.started
        fail(f"timed out waiting for {text!r}: " + "\n".join(self.screen.display))
        return None

    def wait_for(self, condition, seconds=PATIENCE):
        """Reads what the program writes until `condition()` holds; false if
        it does not within `seconds` or the program ends first."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            if condition():
                return True
            if self.status is not None:
                return False
            self.pump(0.01)
        return condition()

    def type(self, data):
        os.write(self.fd, data)

    def reap(self, seconds=PATIENCE):
        # A program that does not end is a failure, never a hung test.
        until = time.monotonic() + seconds
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid != 0:
                self.status = os.waitstatus_to_exitcode(status)
            elif time.monotonic() > until:
                os.kill(self.pid, signal.SIGKILL)
                fail(f"the program did not end within {seconds:.0f} s")
                seconds = 1e9
            else:
                # Keep reading, so that a full terminal never holds it up.
                ready, _, _ = select.select([self.fd], [], [], 0.05)
                try:
                    data = os.read(self.fd, 65536) if ready else b""
                except OSError:
                    data = b""
                if data:
                    self.output += data
                elif ready:
                    time.sleep(0.05)

    def end(self):
        self.type(b"q")
        self.wait_for(lambda: False, 3.0)  # reads until it ends, for up to 3 s
        self.reap()
        os.close(self.fd)


# --- a terminal that says it has sixel graphics gets sixel pictures
run = Run(b"\x1b[?63;1;2;4;6;9;15;22c")
run.wait_text("Press keys")
run.type(b"g")
if not run.wait_for(lambda: b"\x1bP" in run.output and (b"q\"" in run.output or b"q#" in run.output)):
    fail("no sixel image for a terminal whose attributes hold 4")
run.end()

# --- a terminal that never answers: a quick start, and no stray keys
run = Run(None)
run.wait_text("TERMINAL TEST")
# From the question to the first screen: the front-end waits 250 ms for an
# answer, then goes on. The bound leaves room for a loaded machine (and the
# sanitizers), and still tells a front-end that gives up from one that waits
# for the answer (it would never paint) or for seconds.
limit = 1.0
if run.first_paint is None or run.first_paint > limit:
    fail(f"the first screen came {run.first_paint} s after the question with a terminal that never answers")
run.pump(0.3)
# The answers arrive at last, long after the front-end stopped waiting.
run.type(b"\x1b[?63;4c\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t")
run.pump(0.5)
if any("KEY" in line for line in run.screen.display):
    fail("a late reply reached the program as keys: " + next(l for l in run.screen.display if "KEY" in l))
run.type(b"a")
run.wait_text("KEY 97")
if b"\x1bP" in run.output:
    fail("sixel drawn for a terminal that never said it had it")
run.end()
if run.status != 0:
    fail(f"exit status {run.status}")

# --- sixel asked for, not confirmed: symbols, and one line at the end
run = Run(b"\x1b[?62;22c", ["--terminal-graphics", "sixel"])
run.wait_text("Press keys")
run.type(b"g")
run.wait_for(lambda: any("DONE" in line for line in run.screen.display))
run.pump(0.3)
if b"\x1bP" in run.output:
    fail("sixel drawn though the terminal did not confirm it")
if not any("GRAPHICS" in line for line in run.screen.display):
    fail("the graphics screen is not drawn in symbols: " + "\n".join(run.screen.display))
run.end()
if b"did not confirm sixel graphics" not in run.output:
    fail("no line at the end saying sixel was not confirmed")

# --- the speaker through SDL's audio alone: the sound file holds the tone log
def hertz_between(samples, first, last):
    """The square wave's frequency from its sign changes in samples[first:last]."""
    sign, changes = 0, 0
    for value in samples[first:last]:
        if value == 0:
            continue
        s = 1 if value > 0 else -1
        changes += sign != 0 and s != sign
        sign = s
    return changes / 2 / ((last - first) / RATE)


RATE = 48000
folder = tempfile.mkdtemp()
try:
    raw, log = os.path.join(folder, "sound.raw"), os.path.join(folder, "tones.txt")
    run = Run(b"\x1b[?62;22c", ["--tones", log], {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": raw})
    run.wait_text("Press keys")
    run.type(b"t")
    run.wait_text("KEY 116")  # shown once the three tones are queued
    run.pump(1.5)
    run.end()
    logged = [tuple(float(x) for x in line.replace(",", " ").split()) for line in open(log) if line.strip()]
    data = open(raw, "rb").read()
    samples = struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2])
    sounding = [i for i, v in enumerate(samples) if v != 0]
    if len(logged) != 3 or not sounding:
        fail(f"tones logged {logged}, {len(sounding)} samples of sound")
    else:
        # The tones follow one another without a gap: the sound as long as
        # all of them, each at its own pitch in its own stretch.
        heard = (sounding[-1] + 1 - sounding[0]) / RATE
        wanted = logged[-1][0] + logged[-1][2] - logged[0][0]
        if abs(heard - wanted) > 0.03 * wanted + 0.005:
            fail(f"{heard:.3f} s of sound for {wanted:.3f} s of tones")
        for start, hertz, length in logged:
            first = sounding[0] + int((start - logged[0][0] + 0.01) * RATE)
            last = sounding[0] + int((start - logged[0][0] + length - 0.01) * RATE)
            got = hertz_between(samples, first, last)
            if abs(got - hertz) > 0.03 * hertz:
                fail(f"the tone of {hertz} Hz at {start} s sounds at {got:.1f} Hz")
finally:
    shutil.rmtree(folder)

# --- no audio device (over SSH): each tone's start rings the bell, at most
# four times a second; --mute silences the bell too
for args, most, least in (([], 2, 2), (["--mute"], 0, 0)):
    run = Run(b"\x1b[?62;22c", args, {"SDL_AUDIODRIVER": "no-such-driver"})
    run.wait_text("Press keys")
    start = len(run.output)
    run.type(b"t")  # three tones at 0, 0.16 and 0.27 s: the second is too soon
    run.pump(1.2)
    rings = run.output[start:].count(b"\x07")
    if not least <= rings <= most:
        fail(f"{rings} rings of the bell for three tones in 0.55 s with {args or 'no options'}")
    run.end()

if failures:
    print(len(failures), "failure(s)")
    sys.exit(1)
print("all pseudo-terminal checks passed")
