#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Instruction counts (callgrind, noise-free) of every program's scripted run
and of wait-text against plain waits, for one or more builds side by side.

    bench/callgrind_runs.py [--docs DIR] NAME=BIN_DIR [NAME=BIN_DIR ...]

Only the program's own run is counted (from its main routine to its end:
start-up, option parsing and the dumps are left out). Each wait-text script
is compared with the same script whose wait-texts are plain waits that end
at the same machine times (found with snapshots around each wait-text)."""
import json, os, re, subprocess, sys, tempfile

RUNS = [  # key script in docs/, program, --run-for as docs/pictures.sh uses it
    ("tumbrix-title.keys", "tumbrix", "5"), ("tumbrix-play.keys", "tumbrix", "15.26"),
    ("glyphex.keys", "glyphex", "10"), ("hushlok.keys", "hushlok", "30"), ("plont.keys", "plont", "10"),
    ("grommelwick.keys", "grommelwick", "20"), ("murvane.keys", "murvane", "300"),
    ("palavis.keys", "palavis", "60"),
]
# Every script that waits for a text: text screens and graphics screens.
WAIT_TEXT = [keys for keys, _, _ in RUNS if keys != "tumbrix-title.keys"]


def run(bin_dir, program, keys, run_for, folder, callgrind=True):
    state = os.path.join(folder, "state.json")
    command = [os.path.join(bin_dir, program), "--frontend", "headless", "--keys", keys, "--run-for", run_for,
               "--dump-state", state, "--dump-text", os.path.join(folder, "screen.txt"), "--out", folder]
    out = os.path.join(folder, "callgrind.out")
    if callgrind:
        command = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, "--collect-atstart=no",
                   "--toggle-collect=*main_routine*"] + command
    subprocess.run(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = json.load(open(state))["machine_time"]
    instructions = None
    if callgrind:
        for line in open(out):
            if line.startswith("summary:") or line.startswith("totals:"):
                instructions = int(line.split()[1])
    return seconds, instructions, open(os.path.join(folder, "screen.txt")).read()


def with_plain_waits(bin_dir, program, keys, run_for, folder):
    lines = open(keys).read().splitlines()
    probe, n = [], 0
    for line in lines:
        if line.startswith("wait-text"):
            probe += ["snap before%d" % n, line, "snap after%d" % n]
            n += 1
        else:
            probe.append(line)
    probe_path = os.path.join(folder, "probe.keys")
    open(probe_path, "w").write("\n".join(probe) + "\n")
    run(bin_dir, program, probe_path, run_for, folder, callgrind=False)
    out, n = [], 0
    for line in lines:
        if line.startswith("wait-text"):
            time = lambda name: json.load(open(os.path.join(folder, "%s%d.json" % (name, n))))["machine_time"]
            out.append("wait %.6f" % (time("after") - time("before")))
            n += 1
        else:
            out.append(line)
    path = os.path.join(folder, "waits-" + os.path.basename(keys))
    open(path, "w").write("\n".join(out) + "\n")
    return path


def main():
    args = sys.argv[1:]
    docs = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
    if args[:1] == ["--docs"]:
        docs, args = args[1], args[2:]
    builds = [(name, os.path.abspath(path)) for name, path in (a.split("=", 1) for a in args)]
    print("| run | machine s | " + " | ".join("%s: instructions | %s: a machine second" % (n, n) for n, _ in builds) + " |")
    print("|---|---|" + "---|---|" * len(builds))
    for keys, program, run_for in RUNS:
        cells, seconds = [], 0
        for _, bin_dir in builds:
            with tempfile.TemporaryDirectory() as folder:
                seconds, instructions, _ = run(bin_dir, program, os.path.join(docs, keys), run_for, folder)
            cells.append("%.2fM | %.0fk" % (instructions / 1e6, instructions / seconds / 1e3))
        print("| %s | %.1f | %s |" % (keys[:-5], seconds, " | ".join(cells)))
    print()
    print("| wait-text | " + " | ".join("%s: wait-text | %s: waits | %s: more" % (n, n, n) for n, _ in builds) + " |")
    print("|---|" + "---|---|---|" * len(builds))
    for keys in WAIT_TEXT:
        program, run_for = next((p, r) for k, p, r in RUNS if k == keys)
        cells = []
        for _, bin_dir in builds:
            with tempfile.TemporaryDirectory() as folder:
                script = os.path.join(docs, keys)
                _, text_count, text_screen = run(bin_dir, program, script, run_for, folder)
                waits = with_plain_waits(bin_dir, program, script, run_for, folder)
                _, wait_count, wait_screen = run(bin_dir, program, waits, run_for, folder)
                if text_screen != wait_screen:
                    sys.exit("%s: the script with waits ends on another screen" % keys)
            cells.append("%.3fM | %.3fM | %+.1f%%" % (text_count / 1e6, wait_count / 1e6, (text_count / wait_count - 1) * 100))
        print("| %s | %s |" % (keys[:-5], " | ".join(cells)))


if __name__ == "__main__":
    main()
