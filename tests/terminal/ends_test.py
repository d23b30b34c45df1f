#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""How a run in the terminal front-end ends, on a pseudo-terminal of the
test's own (the exit status, and the terminal's modes read back from it):

  ends_test.py TERMTEST

- key scripts: one that types, and the screen shows it; --run-for and
  `stop` ending with status 3 and every dump written; a wait-text never
  met ending with status 4 and its line, at --run-for and at the program's
  own end; a wait-text met going on to the script's next line;
- --speed at the ends of its range: at the lowest, machine time stands
  within the first frames while seconds pass; at the highest,
  ten minutes of machine time pass in a small part of that; the values just
  outside are refused with one line and status 2;
- every signal whose default ends the process, and the stop signals: the
  terminal given back (cursor shown, bracketed paste off, the alternate
  screen left, the modes as they were), then the process ends of the signal
  (the stop signals: with status 128 + N).
"""
import fcntl
import json
import os
import pty
import resource
import select
import shutil
import signal
import struct
import subprocess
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
FRAME = 912 * 262 / 14318181  # seconds: one frame of the adapter
DEVICE_ATTRIBUTES = b"\x1b[?62;22c"  # a terminal without sixel, answering at once
failures = []


def fail(message):
    print("FAIL:", message)
    failures.append(message)


def pristine_modes():
    """The modes a new pseudo-terminal starts with, as this one did."""
    master, slave = os.openpty()
    try:
        return termios.tcgetattr(slave)[:4]
    finally:
        os.close(master)
        os.close(slave)


class Run:
    """TERMTEST on a pseudo-terminal of 100 x 32 that answers its question."""

    def __init__(self, args=(), folder=None):
        self.output = b""
        self.screen = pyte.Screen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)
        self.status = None
        self.ended_at = None
        pid, fd = pty.fork()
        if pid == 0:
            try:
                # The crashes' signals end it too: no core file for each.
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                # Python ignores these two; a signal ignored at the start
                # stays ignored, so the program is given their defaults.
                for number in (signal.SIGPIPE, signal.SIGXFSZ):
                    signal.signal(number, signal.SIG_DFL)
                environment = {**os.environ, "TERM": "xterm-256color", "SDL_AUDIODRIVER": "dummy"}
                for name in ("COLORTERM", "SSH_CONNECTION", "SSH_TTY", "SSH_CLIENT", "XTERM_VERSION", "TMUX", "STY"):
                    environment.pop(name, None)
                if folder:
                    os.chdir(folder)
                os.execve(PROGRAM, [PROGRAM, "--frontend", "terminal", *args], environment)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd
        self.started = time.monotonic()
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, COLUMNS * 10, ROWS * 20))

    def _read(self, seconds):
        ready, _, _ = select.select([self.fd], [], [], seconds)
        if not ready:
            return
        try:
            data = os.read(self.fd, 65536)
        except OSError:
            data = b""
        if not data:
            self._reap(block=False)
            time.sleep(0.01)
            return
        if b"\x1b[c" in data:
            os.write(self.fd, DEVICE_ATTRIBUTES)
        self.output += data
        self.stream.feed(data)

    def _reap(self, block):
        if self.status is not None:
            return
        pid, status = os.waitpid(self.pid, 0 if block else os.WNOHANG)
        if pid != 0:
            # Killed by signal N: -N; an exit: its status.
            self.status = os.waitstatus_to_exitcode(status)
            self.ended_at = time.monotonic()

    def shows(self, text):
        return any(text in line for line in self.screen.display)

    def wait_for(self, condition, seconds=PATIENCE):
        """Reads what the program writes until `condition()` holds; false if
        it does not within `seconds`."""
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            if condition():
                return True
            self._read(0.02)
            self._reap(block=False)
        return condition()

    def wait_text(self, text, seconds=PATIENCE):
        if self.wait_for(lambda: self.shows(text), seconds):
            return True
        fail(f"timed out waiting for {text!r}: " + "\n".join(self.screen.display))
        return False

    def pump(self, seconds):
        self.wait_for(lambda: False, seconds)

    def type(self, data):
        os.write(self.fd, data)

    def end(self, seconds=PATIENCE):
        """Waits for the end, reading all it writes; its status. A program
        that does not end is killed: a failure, never a hung test."""
        if not self.wait_for(lambda: self.status is not None, seconds):
            os.kill(self.pid, signal.SIGKILL)
            fail(f"the program did not end within {seconds:.0f} s: " + "\n".join(self.screen.display))
            self._reap(block=True)
        # What it wrote last, before the descriptor closes.
        while True:
            ready, _, _ = select.select([self.fd], [], [], 0)
            try:
                data = os.read(self.fd, 65536) if ready else b""
            except OSError:
                data = b""
            if not data:
                break
            self.output += data
            self.stream.feed(data)
        return self.status

    def given_back(self):
        """What is wrong with the terminal as the run left it; "" if nothing."""
        faults = []
        # Each mode the front-end set, undone after it was last set.
        for on, off, what in ((b"\x1b[?1049h", b"\x1b[?1049l", "the alternate screen not left"),
                              (b"\x1b[?25l", b"\x1b[?25h", "the cursor not shown"),
                              (b"\x1b[?2004h", b"\x1b[?2004l", "bracketed paste not off")):
            if self.output.rfind(off) < self.output.rfind(on):
                faults.append(what)
        if self.output.rfind(b"\x1b[?1049h") < 0:
            faults.append("the alternate screen was never entered")
        try:
            modes = termios.tcgetattr(self.fd)[:4]
            if modes != pristine_modes():
                faults.append(f"the modes are not as they were: {modes} for {pristine_modes()}")
        except termios.error as e:
            faults.append(f"the modes cannot be read: {e}")
        return ", ".join(faults)

    def close(self):
        os.close(self.fd)


def headless_state(args, script):
    """The state dump of a headless run of TERMTEST with `script`."""
    folder = tempfile.mkdtemp()
    try:
        keys, state = os.path.join(folder, "s.keys"), os.path.join(folder, "state.json")
        with open(keys, "w") as f:
            f.write(script)
        subprocess.run([PROGRAM, "--frontend", "headless", "--keys", keys, "--dump-state", state, *args],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=PATIENCE)
        return json.load(open(state))
    finally:
        shutil.rmtree(folder)


WAIT_TEXT_LINE = b"the key script's wait-text was not met before the end"


# --- key scripts, --run-for and wait-text in the terminal. Each case: its
# script and options; the text the screen must show, and what the test then
# types (None: nothing); the status; whether the wait-text line is said;
# whether the state dump says the program ended itself; and the machine time
# it must hold (a range; None: any). Every dump is asked for, every time.
SCRIPT_CASES = [
    # name, script, options, shows, then typed, status, the line said, ended, machine time
    ("a script types, the screen shows it",
     'wait-text "Press keys"\ntype "a"\n', [], "KEY 97", b"q", 0, False, True, None),
    ("a wait-text met goes on",
     'wait-text "Press keys"\nkey a\nwait-text "KEY 97"\nkey x\nwait-text "KEY 120"\nkey q\n', [],
     "KEY 120", None, 0, False, True, None),
    ("--run-for ends with 3",
     'wait-text "Press keys"\nkey a\n', ["--run-for", "2"], "KEY 97", None, 3, False, False,
     (2.0, 2.0 + 2 * FRAME)),
    ("stop ends with 3",
     'wait-text "Press keys"\nkey a\nwait-text "KEY 97"\nwait 0.5\nstop\n', [], "KEY 97", None, 3, False, False,
     (0.5, 3.0)),
    ("a wait-text never met at --run-for ends with 4",
     'wait-text "NEVER SHOWN"\n', ["--run-for", "1.5"], "Press keys", None, 4, True, False,
     (1.5, 1.5 + 2 * FRAME)),
    ("a wait-text never met at the program's end ends with 4",
     'wait-text "Press keys"\nkey q\nwait-text "NEVER SHOWN"\n', [], "Press keys", None, 4, True, True, None),
]

for name, script, args, shows, then_type, status, says, ended, machine_time in SCRIPT_CASES:
    folder = tempfile.mkdtemp()
    try:
        keys = os.path.join(folder, "script.keys")
        with open(keys, "w") as f:
            f.write(script)
        dumps = {"text": "end.txt", "memory": "end.bin", "state": "end.json", "screenshot": "end.png"}
        dump_args = []
        for kind, file in dumps.items():
            dump_args += [f"--dump-{kind}" if kind != "screenshot" else "--screenshot", os.path.join(folder, file)]
        run = Run(["--keys", keys, *args, *dump_args], folder)
        run.wait_text(shows)
        if then_type:
            run.type(then_type)
        got = run.end()
        if got != status:
            fail(f"{name}: status {got}, not {status}: " + run.output[-400:].decode(errors="replace"))
        if (WAIT_TEXT_LINE in run.output) != says:
            fail(f"{name}: the wait-text line {'missing' if says else 'said'}")
        elif says and run.output.count(WAIT_TEXT_LINE) != 1:
            fail(f"{name}: the wait-text line said {run.output.count(WAIT_TEXT_LINE)} times")
        if problem := run.given_back():
            fail(f"{name}: {problem}")
        run.close()
        # Every dump whole, of the screen at the end.
        def read(kind, mode="r"):
            try:
                with open(os.path.join(folder, dumps[kind]), mode) as f:
                    return f.read()
            except OSError as e:
                fail(f"{name}: no {kind} dump: {e}")
                return b"" if "b" in mode else ""
        text = read("text")
        if text.count("\n") != 25 or shows not in text:
            fail(f"{name}: the text dump is not the screen's 25 rows with {shows!r}: {text!r}")
        if len(read("memory", "rb")) != 16384:
            fail(f"{name}: the memory dump is not 16384 bytes")
        if read("screenshot", "rb")[:8] != b"\x89PNG\r\n\x1a\n":
            fail(f"{name}: the screenshot is no PNG")
        try:
            state = json.loads(read("state"))
        except ValueError:
            fail(f"{name}: the state dump is not whole")
            continue
        if state["ended"] != ended:
            fail(f"{name}: the state says ended {state['ended']}")
        if machine_time and not machine_time[0] <= state["machine_time"] <= machine_time[1]:
            fail(f"{name}: ended at {state['machine_time']} s of machine time, not within {machine_time}")
    finally:
        shutil.rmtree(folder)

# --- --speed at the ends of its range
# The values just outside: one line, status 2, before anything runs.
for value in ("0.0000009", "1000001"):
    refused = subprocess.run([PROGRAM, "--frontend", "terminal", "--speed", value], stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=PATIENCE)
    lines = refused.stderr.decode(errors="replace").splitlines()
    if refused.returncode != 2 or len(lines) != 1 or "--speed" not in lines[0] or value not in lines[0]:
        fail(f"--speed {value}: status {refused.returncode}, {lines} (one line naming it, status 2, expected)")

# The lowest: a millionth. The clock starts at the program's first look at
# it, and machine time may run a frame ahead of the wall clock before the
# front-end sleeps; then a frame takes 4.6 hours. So the screen TERMTEST
# draws in its first 0.3 s of machine time (the headless run's moment of
# "Press keys") never completes, and machine time is still within the
# first frames when SIGTERM ends the run 4 s later (at the speed of 1:
# 4 s).
shown_at = headless_state([], 'wait-text "Press keys"\nstop\n')["machine_time"]
folder = tempfile.mkdtemp()
try:
    state_path = os.path.join(folder, "state.json")
    run = Run(["--speed", "0.000001", "--dump-state", state_path], folder)
    # The front-end has the terminal, and has drawn the screen once.
    if not run.wait_for(lambda: b"\x1b[2J" in run.output[run.output.find(b"\x1b[?1049h"):]
                        and run.output.find(b"\x1b[?1049h") >= 0):
        fail("--speed 0.000001: the front-end never took the terminal")
    run.pump(4.0)
    if run.shows("Press keys"):
        fail(f"--speed 0.000001: the screen of {shown_at} s of machine time shows after 4 s")
    os.kill(run.pid, signal.SIGTERM)
    if run.end() != 128 + signal.SIGTERM:
        fail(f"--speed 0.000001: SIGTERM ended it with {run.status}")
    if problem := run.given_back():
        fail(f"--speed 0.000001: {problem}")
    run.close()
    reached = json.load(open(state_path))["machine_time"]
    if not 0 <= reached <= 3 * FRAME or reached >= shown_at:
        fail(f"--speed 0.000001: {reached} s of machine time after 4 s of wall time")
finally:
    shutil.rmtree(folder)

# The highest: a million. Ten minutes of machine time, paced at a million
# times the wall clock, take as long as the computer needs: at most a tenth
# of it here, generous for two loaded cores under the sanitizers (at the
# speed of 1 they take ten minutes).
folder = tempfile.mkdtemp()
try:
    state_path = os.path.join(folder, "state.json")
    run = Run(["--speed", "1000000", "--run-for", "600", "--dump-state", state_path], folder)
    run.wait_text("Press keys")
    if run.end(seconds=120) != 3:
        fail(f"--speed 1000000: status {run.status}, not 3")
    elif run.ended_at - run.started > 60:
        fail(f"--speed 1000000: 600 s of machine time took {run.ended_at - run.started:.1f} s")
    run.close()
    reached = json.load(open(state_path))["machine_time"]
    if not 600 <= reached <= 600 + 2 * FRAME:
        fail(f"--speed 1000000: ended at {reached} s of machine time, not 600")
finally:
    shutil.rmtree(folder)

# --- every signal: the terminal given back, then the process ends of it.
# The stop signals end the run (its dumps written) with status 128 + N;
# every other whose default action ends a process takes that course after
# the terminal is restored. SIGKILL and SIGSTOP cannot be caught.
STOP_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
DEADLY_SIGNALS = [signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGABRT, signal.SIGQUIT,
                  signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM, signal.SIGPIPE, signal.SIGXCPU, signal.SIGXFSZ,
                  signal.SIGVTALRM, signal.SIGPROF, signal.SIGSYS, signal.SIGTRAP, signal.SIGIO, signal.SIGPWR,
                  *range(signal.SIGRTMIN, signal.SIGRTMAX + 1)]
for number in STOP_SIGNALS + DEADLY_SIGNALS:
    name = signal.Signals(number).name if number < signal.SIGRTMIN else f"SIGRTMIN+{number - signal.SIGRTMIN}"
    wanted = 128 + number if number in STOP_SIGNALS else -number
    run = Run()
    # The program runs once its first screen shows: a signal before the
    # front-end has the terminal would test nothing of it.
    if not run.wait_text("Press keys"):
        os.kill(run.pid, signal.SIGKILL)
        run.end()
        run.close()
        continue
    os.kill(run.pid, number)
    got = run.end()
    if got != wanted:
        fail(f"{name}: ended with {got}, not {wanted} (negative: killed by the signal)")
    if problem := run.given_back():
        fail(f"{name}: {problem}")
    run.close()

if failures:
    print(f"{len(failures)} failures")
    sys.exit(1)
print("all passed")
