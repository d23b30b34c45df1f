# SPDX-License-Identifier: GPL-2.0-or-later
# The stages of ./test: each runs whatever came before it, and one that
# fails does not stop the rest; at the end stage_report names every stage
# that failed, with the names and the output of its failing tests. Sourced,
# not run; cga_logs is the folder of the stages' logs.

cga_stages=() cga_results=() cga_seconds=()

# stage NAME [--after STAGE]... -- COMMAND...: runs COMMAND (a function or a
# program) in a subshell of its own, so that a failed build's exit ends only
# its stage; its output is shown and kept in $cga_logs/NAME.log. A stage
# whose --after stage did not pass is not run.
stage() {
  local name=$1
  shift
  while [ "$1" != "--" ]; do
    if [ "$1" = --after ] && [ "$(stage_result "$2")" != passed ]; then
      echo "== $name: not run, since $2 did not pass" >&2
      cga_stages+=("$name") cga_results+=("not run ($2 did not pass)") cga_seconds+=(0)
      return 0
    fi
    shift 2
  done
  shift
  echo "== $name" >&2
  local start=$SECONDS status
  ("$@") 2>&1 | tee "$cga_logs/$name.log" >&2
  status=${PIPESTATUS[0]}
  cga_stages+=("$name") cga_seconds+=($((SECONDS - start)))
  if [ "$status" -eq 0 ]; then cga_results+=(passed); else cga_results+=("FAILED (exit status $status)"); fi
}

# stage_result NAME: passed, FAILED (...), not run (...).
stage_result() {
  local i
  for i in "${!cga_stages[@]}"; do
    [ "${cga_stages[$i]}" = "$1" ] && { echo "${cga_results[$i]}"; return; }
  done
  echo "not run"
}

# stage_ctest NAME BUILD-DIR [CTEST OPTIONS...]: a stage's ctest run, with
# every test's output kept in $cga_logs/NAME.junit.xml for the report.
stage_ctest() {
  local name=$1 dir=$2
  shift 2
  ctest --test-dir "$dir" --output-on-failure --output-junit "$cga_logs/$name.junit.xml" "$@"
}

# stage_report: each failed stage's failing tests and their output, then a
# line for every stage; fails if any stage did not pass.
stage_report() {
  local i failed=0 junit
  for i in "${!cga_stages[@]}"; do
    [ "${cga_results[$i]}" = passed ] && continue
    failed=1
    [ "${cga_results[$i]#not run}" != "${cga_results[$i]}" ] && continue
    echo
    echo "==== ${cga_stages[$i]} ${cga_results[$i]}; its whole output is in $cga_logs/${cga_stages[$i]}.log"
    junit="$cga_logs/${cga_stages[$i]}.junit.xml"
    [ -f "$junit" ] || junit=""
    python3 "$cga_root/tools/test_report.py" "$cga_logs/${cga_stages[$i]}.log" $junit
  done
  echo
  echo "==== $(basename "$0"):"
  for i in "${!cga_stages[@]}"; do
    printf '  %-16s %s' "${cga_stages[$i]}" "${cga_results[$i]}"
    [ "${cga_results[$i]#not run}" = "${cga_results[$i]}" ] &&
      printf ' in %dm%02ds' $((cga_seconds[i] / 60)) $((cga_seconds[i] % 60))
    printf '\n'
  done
  printf '  %-16s %dm%02ds\n' "in all" $((SECONDS / 60)) $((SECONDS % 60))
  [ "$failed" -eq 0 ]
}
