#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Whole-process time (exec to exit, start-up and dumps counted) of the docs
# scripts of 30 s of machine time or more, for two builds, pinned to one
# core and interleaved: ROUNDS rounds, each of RUNS runs of every build in
# turn, so that a change in the machine's load falls on both alike.
#
#   bench/whole_runs.sh OLD_BIN_DIR NEW_BIN_DIR [CORE] [ROUNDS] [RUNS]
#
# Prints, for each script and build, the median of all its runs and the
# machine seconds a wall second that makes. The files are written under
# /dev/shm (a disk's fsync is the disk's time, not the machine's). A run that
# reaches its --run-for ends with status 3: hyperfine is told to accept it.
set -eu
old=$1 new=$2 core=${3:-2} rounds=${4:-10} runs=${5:-20}
docs=$(dirname "$0")/../docs
work=$(mktemp -d /dev/shm/whole_runs.XXXXXX)
trap 'rm -rf "$work"' EXIT
for run in "hushlok 30" "palavis 60" "murvane 300"; do
  set -- $run
  program=$1 run_for=$2
  for build in old new; do : >"$work/$build.times"; done
  for round in $(seq "$rounds"); do
    for build in old new; do
      dir=$old
      [ "$build" = new ] && dir=$new
      taskset -c "$core" hyperfine -N -i --warmup 3 --runs "$runs" --export-json "$work/one.json" \
        "$dir/$program --frontend headless --keys $docs/$program.keys --run-for $run_for --dump-state $work/state.json --dump-text $work/screen.txt --out $work" \
        >/dev/null 2>&1
      python3 -c 'import json,sys; print("\n".join(str(t) for t in json.load(open(sys.argv[1]))["results"][0]["times"]))' \
        "$work/one.json" >>"$work/$build.times"
    done
  done
  seconds=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["machine_time"])' "$work/state.json")
  for build in old new; do
    python3 - "$work/$build.times" "$seconds" "$program" "$build" <<'PY'
import statistics, sys
times = [float(t) for t in open(sys.argv[1])]
median = statistics.median(times)
print("%-8s %-4s %5.1f s machine: median %.3f ms of %d runs, %.0f machine seconds a wall second"
      % (sys.argv[3], sys.argv[4], float(sys.argv[2]), median * 1e3, len(times), float(sys.argv[2]) / median))
PY
  done
done
