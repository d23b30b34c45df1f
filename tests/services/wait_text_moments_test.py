#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Every docs script's wait-texts end at the machine moments they always
ended at: a faster look for the text (wait-text) must not see it a frame
sooner or later. Each script is run headless with a snapshot after each of
its wait-texts; the snapshots' machine times are compared with the ones
below, and each snapshot's screen must show the text waited for.

    wait_text_moments_test.py BIN_DIR DOCS_DIR"""
import json, os, subprocess, sys, tempfile

# Script, program, --run-for as docs/pictures.sh uses it, and the machine
# seconds at which each of its wait-texts ends.
CASES = [
    ("tumbrix-play.keys", "tumbrix", "15.26", [11.816, 13.651658]),
    ("glyphex.keys", "glyphex", "10", [0.121, 0.187]),
    ("hushlok.keys", "hushlok", "30", [0.018, 0.284, 20.344]),
    ("plont.keys", "plont", "10", [2.770667, 2.806667]),
    ("grommelwick.keys", "grommelwick", "20", [6.763667, 7.077667]),
    ("murvane.keys", "murvane", "300", [60.48]),
    ("palavis.keys", "palavis", "60", [41.148688]),
]


def waited_text(line):
    # wait-text "TEXT": the docs scripts quote their texts plainly (no
    # escapes), so the text is what lies between the quotes.
    quoted = line[len("wait-text"):].strip()
    if len(quoted) < 2 or quoted[0] != '"' or quoted[-1] != '"' or "\\" in quoted:
        sys.exit("a wait-text this test cannot read: " + line)
    return quoted[1:-1]


def main():
    bin_dir, docs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    failures = []
    for keys, program, run_for, moments in CASES:
        lines = open(os.path.join(docs, keys)).read().splitlines()
        probe, texts = [], []
        for line in lines:
            probe.append(line)
            if line.startswith("wait-text"):
                texts.append(waited_text(line))
                probe.append("snap wait%d" % (len(texts) - 1))
        if len(texts) != len(moments):
            failures.append("%s: %d wait-texts, %d moments listed" % (keys, len(texts), len(moments)))
            continue
        with tempfile.TemporaryDirectory() as folder:
            script = os.path.join(folder, "probe.keys")
            open(script, "w").write("\n".join(probe) + "\n")
            run = subprocess.run([os.path.join(bin_dir, program), "--frontend", "headless", "--keys", script,
                                  "--run-for", run_for, "--out", folder],
                                 cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if run.returncode not in (0, 3):  # 3: --run-for ended it, as it ends most
                failures.append("%s: the run failed (%d): %s" % (keys, run.returncode, run.stderr.strip()))
                continue
            for n, (text, moment) in enumerate(zip(texts, moments)):
                state = json.load(open(os.path.join(folder, "wait%d.json" % n)))
                if abs(state["machine_time"] - moment) > 5e-7:
                    failures.append("%s: wait-text %r ended at %.6f s, not at %.6f s" %
                                    (keys, text, state["machine_time"], moment))
                shown = open(os.path.join(folder, "wait%d.txt" % n), encoding="utf-8").read()
                if text not in shown:
                    failures.append("%s: the screen at the end of wait-text %r does not show it" % (keys, text))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
