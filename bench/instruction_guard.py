#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A guard against slowing down: the instructions (callgrind, so the same
count on a busy machine as on a quiet one) of every program's scripted run
and of a headless start, held to the figures kept in bench/instructions.json.
It fails when any count grows by more than 20 %.

    bench/instruction_guard.py BIN_DIR             check
    bench/instruction_guard.py --record BIN_DIR    write the figures anew

Record new figures when a change makes a count smaller (or, with a reason
in the commit, larger): run it with --record on a RelWithDebInfo build and
commit bench/instructions.json."""
import json, os, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from callgrind_runs import RUNS, run  # noqa: E402

FIGURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "instructions.json")
DOCS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "docs")
ALLOWED = 1.20


def start_up(bin_dir, folder):
    """The whole process, exec to exit, of a headless run stopped at once."""
    out = os.path.join(folder, "start.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                    os.path.join(bin_dir, "tumbrix"), "--frontend", "headless", "--run-for", "0.000001"],
                   cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for line in open(out):
        if line.startswith("summary:") or line.startswith("totals:"):
            return int(line.split()[1])
    raise RuntimeError("callgrind counted no start-up of %s" % bin_dir)


def measure(bin_dir):
    counts = {}
    with tempfile.TemporaryDirectory() as folder:
        counts["start-up"] = start_up(bin_dir, folder)
    for keys, program, run_for in RUNS:
        with tempfile.TemporaryDirectory() as folder:
            _, instructions, _ = run(bin_dir, program, os.path.join(DOCS, keys), run_for, folder)
        counts[keys[:-5]] = instructions
    return counts


def main():
    args = sys.argv[1:]
    record = args[:1] == ["--record"]
    if record:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    if shutil.which("valgrind") is None:
        sys.exit("the instruction guard needs valgrind (apt-get install valgrind)")
    counts = measure(os.path.abspath(args[0]))
    if record:
        with open(FIGURES, "w") as f:
            json.dump(counts, f, indent=2, sort_keys=True)
            f.write("\n")
        print("recorded %d figures in %s" % (len(counts), FIGURES))
        return
    kept = json.load(open(FIGURES))
    failed = []
    for name, count in counts.items():
        if name not in kept:
            failed.append("%s: no figure kept (run with --record)" % name)
            continue
        ratio = count / kept[name]
        print("%-16s %12d instructions, kept %12d: %5.2fx" % (name, count, kept[name], ratio))
        if ratio > ALLOWED:
            failed.append("%s: %d instructions, %.0f %% more than the %d kept" % (name, count, (ratio - 1) * 100, kept[name]))
    for name in kept:
        if name not in counts:
            failed.append("%s: kept but no longer measured (run with --record)" % name)
    if failed:
        print("\n".join(failed), file=sys.stderr)
        print("A change that makes a run cheaper records the new figures with: "
              "bench/instruction_guard.py --record build/bin", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
