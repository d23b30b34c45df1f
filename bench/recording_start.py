#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# Start-up of a headless run that stops at once, recording nothing, a GIF
# (the frame; 4:3, the default) or an MP4: medians of many runs.
#   bench/recording_start.py  (from the worktree, build/bin)
import os, shutil, statistics, subprocess, tempfile, time
here = os.path.dirname(os.path.abspath(__file__))
b = os.path.join(here, "..", "build", "bin", "hushlok")
out = tempfile.mkdtemp()
cases = {
 "no recording": [b, "--frontend", "headless", "--run-for", "0.000001", "--dump-text", out + "/s.txt"],
 "gif frame": [b, "--frontend", "headless", "--run-for", "0.000001", "--record", out + "/s.gif", "--record-shape", "frame"],
 "gif 4:3": [b, "--frontend", "headless", "--run-for", "0.000001", "--record", out + "/s.gif"],
 "mp4": [b, "--frontend", "headless", "--run-for", "0.000001", "--record", out + "/s.mp4"],
}
for name, cmd in cases.items():
    runs = []
    for _ in range(200 if name != "mp4" else 60):
        t = time.perf_counter(); subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); runs.append(time.perf_counter() - t)
    print(f"{name}: median {statistics.median(runs)*1000:.1f} ms over {len(runs)} runs")
print(os.getloadavg())
shutil.rmtree(out)
