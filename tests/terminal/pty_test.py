#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The terminal front-end on a pseudo-terminal of the test's own, which
answers the front-end's questions at start as a real terminal would (tmux
answers them itself, so it cannot stand for a terminal that does not).

  pty_test.py TERMTEST [GROMMELWICK [MURVANE]]

- a terminal whose device attributes say sixel gets sixel pictures;
- a terminal that never answers costs at most 250 ms at start, and its
  late answers never reach the program as keys;
- an explicit --terminal-graphics sixel that the terminal does not confirm
  draws symbols, with one line at the end saying so;
- with SDL's disk audio driver the sound file holds the tones of the tone log;
- with no audio device the bell rings for tones, at most four times a second;
- a paste of any length (bracketed, or a burst of bytes without brackets)
  reaches the program whole and in order, and keys typed after it follow it;
  GROMMELWICK's message prompt takes a pasted message whole,
  and its prompt stays in its column as the message is typed;
- colours at the depth COLORTERM, terminfo or --terminal-colors says;
- the sound on this computer's device or the bell, over SSH and not;
- F12's line, below the screen or in the title, and when it fails;
- a stop signal at the last screen (its last tone still playing) ends the
  run at once with 128+N;
- over a link that reads 250 kB/s, MURVANE's pictures (sixel and kitty)
  never queue more than the terminal has read: Ctrl+C ends it at once.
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
GROMMELWICK = sys.argv[2] if len(sys.argv) > 2 else None
MURVANE = sys.argv[3] if len(sys.argv) > 3 else None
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
    def __init__(self, answer, args=(), env=None, program=PROGRAM):
        self.answer = answer
        self.output = b""
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.started = time.monotonic()
        pid, fd = pty.fork()
        if pid == 0:
            try:
                environment = {**os.environ, "TERM": "xterm-256color", "SDL_AUDIODRIVER": "dummy"}
                for name in ("COLORTERM", "SSH_CONNECTION", "SSH_TTY", "SSH_CLIENT", "XTERM_VERSION", "TMUX", "STY"):
                    environment.pop(name, None)
                environment.update(env or {})
                os.execve(program, [program, "--frontend", "terminal", *args], environment)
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
                until = float("inf")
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

# --- colours at the terminal's depth: COLORTERM, then xterm itself, then
# TERM's terminfo, or --terminal-colors; TERMINAL TEST is yellow on blue
for name, env, args, want in (
    ("COLORTERM=truecolor", {"COLORTERM": "truecolor", "TERM": "xterm"}, [], b"\x1b[38;2;255;255;85;48;2;0;0;170m"),
    ("TERM=xterm-256color", {}, [], b"\x1b[38;5;227;48;5;19m"),
    ("TERM=xterm", {"TERM": "xterm"}, [], b"\x1b[93;44m"),
    ("TERM=vt100 (no colours in terminfo)", {"TERM": "vt100"}, [], b"\x1b[93;44m"),
    ("xterm itself, TERM=xterm", {"TERM": "xterm", "XTERM_VERSION": "XTerm(379)"}, [],
     b"\x1b[38;2;255;255;85;48;2;0;0;170m"),
    ("tmux in xterm, TERM=xterm", {"TERM": "xterm", "XTERM_VERSION": "XTerm(379)", "TMUX": "/tmp/t,1,0"}, [],
     b"\x1b[93;44m"),
    ("--terminal-colors 16 in a 24-bit terminal", {"COLORTERM": "truecolor"}, ["--terminal-colors", "16"], b"\x1b[93;44m"),
    ("--terminal-colors 24bit in xterm", {"TERM": "xterm"}, ["--terminal-colors", "24bit"],
     b"\x1b[38;2;255;255;85;48;2;0;0;170m"),
    ("--terminal-colors 256", {"TERM": "xterm"}, ["--terminal-colors", "256"], b"\x1b[38;5;227;48;5;19m"),
):
    run = Run(b"\x1b[?62;22c", args, env)
    run.wait_text("TERMINAL TEST")
    run.pump(0.2)
    if want + b"TERMINAL TEST" not in run.output:
        at = run.output.find(b"TERMINAL TEST")
        fail(f"colours with {name}: {run.output[max(0, at - 40):at + 13]!r}, not {want!r}")
    others = {b"\x1b[38;2;", b"\x1b[38;5;"} - {want[:7]}
    if any(o in run.output for o in others):
        fail(f"colours with {name}: other depths in the output as well")
    run.end()

# --- where the sound plays: this computer's audio device, except over SSH
# (SSH_CONNECTION or SSH_TTY), where the terminal's bell rings unless the
# device is asked for (option or setting); SDL's dummy driver, which plays
# nothing, counts as no device
SSH = {"SSH_CONNECTION": "192.0.2.1 50000 192.0.2.2 22"}
folder = tempfile.mkdtemp()
try:
    settings = os.path.join(folder, "settings.toml")
    with open(settings, "w") as f:
        f.write("terminal-sound = audio\n")
    cases = [
        ("at the computer", {}, [], "disk", "audio"),
        ("over SSH", SSH, [], "disk", "bell"),
        ("over SSH, SSH_TTY alone", {"SSH_TTY": "/dev/pts/9"}, [], "disk", "bell"),
        ("over SSH, the device asked for", SSH, ["--terminal-sound", "audio"], "disk", "audio"),
        ("over SSH, the device set in the settings", SSH, ["--config", settings], "disk", "audio"),
        ("at the computer, the bell asked for", {}, ["--terminal-sound", "bell"], "disk", "bell"),
        ("at the computer, the dummy driver", {}, [], "dummy", "bell"),
        ("over SSH, muted", SSH, ["--mute"], "disk", "none"),
    ]
    for name, env, args, driver, want in cases:
        raw = os.path.join(folder, "sound.raw")
        if os.path.exists(raw):
            os.remove(raw)
        run = Run(b"\x1b[?62;22c", args, {**env, "SDL_AUDIODRIVER": driver, "SDL_DISKAUDIOFILE": raw})
        run.wait_text("Press keys")
        start = len(run.output)
        run.type(b"t")
        run.pump(1.2)
        rings = run.output[start:].count(b"\x07")
        run.end()
        sounded = os.path.exists(raw) and any(open(raw, "rb").read())
        got = "audio" if sounded and rings == 0 else "bell" if rings > 0 and not sounded else \
            "none" if not sounded and rings == 0 else "both"
        if got != want:
            fail(f"sound {name}: {got} ({rings} rings, sound file {'with' if sounded else 'without'} sound), not {want}")
finally:
    shutil.rmtree(folder)

# --- F12: one short line says where the screenshot went, or why not: on
# the row below a text screen, in the title where a picture fills the rows
F12 = b"\x1b[24~"
folder = tempfile.mkdtemp()
try:
    run = Run(b"\x1b[?62;22c", ["--out", folder])
    run.wait_text("Press keys")
    run.type(F12)
    path = os.path.join(folder, "termtest-001.png")
    if run.wait_text("Screenshot saved: " + path) is None:
        pass
    elif not os.path.exists(path):
        fail("the screenshot was said to be saved, and is not there")
    below = next((i for i, l in enumerate(run.screen.display) if "Screenshot saved" in l), -1)
    if below >= 0 and below <= next(i for i, l in enumerate(run.screen.display) if "Press keys" in l):
        fail("the screenshot's line is not below the screen")
    run.type(b"g")
    run.pump(1.0)
    run.type(F12)
    run.pump(1.0)
    if b"\x1b]2;TERMTEST: Screenshot saved: " + os.path.join(folder, "termtest-002.png").encode() not in run.output:
        fail("with a picture filling the rows, the screenshot's line is not in the title")
    run.pump(3.5)
    if b"\x1b]2;TERMTEST\x07" not in run.output:
        fail("the title is not given back after the screenshot's line")
    run.end()
finally:
    shutil.rmtree(folder)
# A folder nothing can be written in: the reason, with the program's name once.
run = Run(b"\x1b[?62;22c", ["--out", "/proc/self"])
run.wait_text("Press keys")
run.type(F12)
run.wait_text("Screenshot not saved: ")
run.end()
said = [l for l in run.output.decode(errors="replace").splitlines() if "screenshot not saved" in l]
if len(said) != 1 or said[0].strip().count("termtest") != 1 + said[0].count("termtest-"):
    fail(f"the failed screenshot's report: {said}")

# --- a stop signal at the last screen: the program has ended and the
# terminal holds its last screen while its last tone (100 s) plays on this
# computer's device; each stop signal ends the run there at once, 128+N,
# its dump written
def last_screen_signal(signo, folder):
    raw, dump = os.path.join(folder, "sound.raw"), os.path.join(folder, "screen.txt")
    if os.path.exists(dump):
        os.remove(dump)
    run = Run(b"\x1b[?62;22c", ["--dump-text", dump], {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": raw})
    run.wait_text("Press keys")
    run.type(b"e")
    if run.wait_text("LAST SCREEN") is not None:
        os.kill(run.pid, signo)
        run.reap()  # a failure if it waits for the tone
        if run.status != 128 + signo:
            fail(f"{signal.Signals(signo).name} at the last screen: exit status {run.status}, not {128 + signo}")
        if not os.path.exists(dump) or "LAST SCREEN" not in open(dump).read():
            fail(f"{signal.Signals(signo).name} at the last screen: the dump of the last screen is not written")
    else:
        os.kill(run.pid, signal.SIGKILL)
        run.reap()
    os.close(run.fd)


folder = tempfile.mkdtemp()
try:
    for signo in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        last_screen_signal(signo, folder)
finally:
    shutil.rmtree(folder)

# --- pastes: every key arrives, in order, whatever the PC's 15-key buffer
def check_sum(text):
    total = 0
    for c in text:
        total = (total * 31 + ord(c)) % 1000003
    return total


def paste_run(name, pieces, want, speed="20"):
    """TERMTEST counts the keys of `pieces` (written one after another) up
    to a full stop; `want` is the text it must have got."""
    run = Run(b"\x1b[?62;22c", ["--speed", speed])
    run.wait_text("Press keys")
    run.type(b"c")
    run.wait_text("COUNTING")
    for piece in pieces:
        run.type(piece)
        run.pump(0.05)
    expected = f"COUNT {len(want)} SUM {check_sum(want)} LAST {want[-1]}."
    # At a key each 20 ms of machine time, 20 times as fast as the wall clock.
    # The line is whole once its full stop is drawn.
    until = time.monotonic() + 10 + len(want) * 0.02 / float(speed) * 3
    while time.monotonic() < until and not any("COUNT " in l and l.rstrip().endswith(".") for l in run.screen.display):
        run.pump(0.05)
    got = next((line.strip() for line in run.screen.display if "COUNT " in line), "")
    if not got.startswith(expected):
        fail(f"{name}: the program got {got!r}, not {expected!r}")
    run.end()


text = "".join("The quick brown fox, 0123456789!"[i % 32] for i in range(1000))
paste_run("a 1,000-character bracketed paste, then a key", [b"\x1b[200~" + text.encode() + b"\x1b[201~", b"Z", b"."],
          text + "Z")
paste_run("a bracketed paste cut into pieces", [b"\x1b[200~" + text[:7].encode(), text[7:500].encode(),
                                                text[500:].encode() + b"\x1b[20", b"1~Z."], text + "Z")
paste_run("a burst of 300 characters without brackets", [text[:300].encode() + b"Z."], text[:300] + "Z")
paste_run("two bursts at the real pace", [text[:40].encode(), text[40:80].encode() + b"."], text[:80], speed="1")

if GROMMELWICK:
    # The message of the reviews, pasted into GROMMELWICK's prompt.
    message = "Hello from the terminal, pasted!!"
    assert len(message) == 33
    run = Run(b"\x1b[?62;22c", [], program=GROMMELWICK)
    run.wait_text("Enter Message", seconds=20)
    run.pump(0.3)
    column = lambda: next((l.find("Enter Message") for l in run.screen.display if "Enter Message" in l), -1)
    before = column()
    run.type(b"\x1b[200~" + message.encode() + b"\x1b[201~\r")
    run.wait_text("Magnification", seconds=10)
    # The prompt stands where it stood before the message was typed after it.
    if column() != before:
        fail(f"GROMMELWICK's prompt moved from column {before} to {column()} as the message was typed")
    # Every character typed is echoed after the prompt; the 40-column line
    # wraps, so the words from the prompt to the next question are read.
    lines = run.screen.display
    first = next((i for i, l in enumerate(lines) if "Enter Message" in l), 0)
    last = next((i for i, l in enumerate(lines) if "Magnification" in l), len(lines))
    echoed = " ".join(" ".join(lines[first:last]).split())
    if "Enter Message ?" + message not in echoed:
        fail(f"GROMMELWICK echoes {echoed!r}, not the whole message pasted")
    os.kill(run.pid, signal.SIGTERM)
    run.reap()
    os.close(run.fd)

# --- a slow link (SSH at 250 kB/s): MURVANE's ever-changing picture, in
# sixel and in kitty, never queues more than the terminal has read, so
# Ctrl+C ends the program within half a second.
def slow_link(name, answer, rate=250_000):
    pid, fd = pty.fork()
    if pid == 0:
        try:
            environment = {**os.environ, "TERM": "xterm-256color", "SDL_AUDIODRIVER": "dummy"}
            os.execve(MURVANE, [MURVANE, "--frontend", "terminal"], environment)
        finally:
            os._exit(127)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 60, 200, 200 * 10, 60 * 20))
    answered = False
    received = after = 0
    images = b""
    stopped_at = ended_at = None
    started = time.monotonic()
    status = None
    tick = 0.01
    while status is None and time.monotonic() - started < 60:
        # Reads at `rate`: a tick's worth of bytes each tick.
        time.sleep(tick)
        try:
            data = os.read(fd, int(rate * tick)) if select.select([fd], [], [], 0)[0] else b""
        except OSError:
            data = b""
        if not answered and b"\x1b[c" in data:
            os.write(fd, answer)
            answered = True
        received += len(data)
        if stopped_at is None:
            if len(images) < 4096:
                images += data
            if time.monotonic() - started > 4:
                os.write(fd, b"\x03")
                stopped_at = time.monotonic()
        else:
            after += len(data)
        done, code = os.waitpid(pid, os.WNOHANG)
        if done:
            status = os.waitstatus_to_exitcode(code)
            ended_at = time.monotonic()
    if status is None:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        fail(f"{name}: MURVANE did not end on Ctrl+C over a slow link")
        return
    os.close(fd)
    took = ended_at - stopped_at
    print(f"{name}: {received} bytes in {stopped_at - started:.1f} s; Ctrl+C ended it in {took:.3f} s, "
          f"{after} bytes read after it")
    if status != 130:
        fail(f"{name}: exit status {status} after Ctrl+C")
    if b"\x1bP" not in images and b"\x1b_G" not in images:
        fail(f"{name}: no picture was drawn")
    # What was queued when Ctrl+C came: no more than the pseudo-terminal
    # itself holds (a few kilobytes) and the last screen's text, under an
    # eighth of a second of the link; never the rest of a picture.
    if after > rate // 8:
        fail(f"{name}: {after} bytes still to read after Ctrl+C, more than an eighth of a second of the link")
    limit = 0.5 * (3 if os.environ.get("CGA_SANITIZED") else 1)
    if took > limit:
        fail(f"{name}: Ctrl+C took {took:.2f} s to end the program over a link of {rate} bytes/s")


if MURVANE:
    slow_link("sixel", b"\x1b[?63;1;2;4;6;9;15;22c")
    slow_link("kitty", b"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c")

if failures:
    print(len(failures), "failure(s)")
    sys.exit(1)
print("all pseudo-terminal checks passed")
