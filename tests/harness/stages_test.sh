#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# ./test's stages and report on a few stages of its own: one that passes, a
# build that fails (its exit ends only its stage), one after it (not run),
# one that goes on after the failure, a ctest run with a failing and a timed
# out test and two that skip themselves, and node's test runner's failure. The report must name each
# failing test with its output, and leave out what passed.
#   stages_test.sh SOURCE-DIR
set -u
cga_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A ctest project: one test passes, one fails with evidence, one times out.
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(toy NONE)
enable_testing()
add_test(NAME Toy.Passes COMMAND sh -c "echo all is well")
add_test(NAME Toy.Fails COMMAND sh -c "echo 'the window 0x1 is unmapped <evidence>'; echo 'on stderr' >&2; exit 1")
add_test(NAME Toy.Hangs COMMAND sh -c "echo 'waiting for Godot'; sleep 30")
set_tests_properties(Toy.Hangs PROPERTIES TIMEOUT 2)
add_test(NAME Toy.SkipsItself COMMAND sh -c "echo '[  SKIPPED ] no such sysctl here'")
set_tests_properties(Toy.SkipsItself PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME Toy.SkipsByItsCode COMMAND sh -c "echo 'needs root'; exit 77")
set_tests_properties(Toy.SkipsByItsCode PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
cmake -S "$work/project" -B "$work/project/build" >/dev/null 2>&1 || { echo "FAIL: cmake"; exit 1; }

cat >"$work/run.sh" <<'SCRIPT'
set -uo pipefail
source "$cga_root/tools/stages.sh"
cga_logs=$1
quits() { echo "compiling"; exit 3; echo "never"; }
node_like() {
  printf 'TAP version 13\n# Subtest: the page loads\nok 1 - the page loads\n'
  printf '# Subtest: the canvas matches\nnot ok 2 - the canvas matches\n  ---\n  error: 12 pixels differ\n  ...\n1..2\n'
  return 1
}
stage first -- echo "alpha"
stage build -- quits
stage tests --after build -- echo "must not run"
stage goes-on --after first -- echo "still running after the failure"
stage toy-tests -- stage_ctest toy-tests "$work_project" -j 2
stage pages -- node_like
stage_report
SCRIPT
mkdir -p "$work/logs"
output=$(cga_root="$cga_root" work_project="$work/project/build" bash "$work/run.sh" "$work/logs" 2>/dev/null)
status=$?
report=${output#*==== }  # what is printed after the stages ran
[ "$status" -ne 0 ] || fail "the run passed with failing stages"
[ "$output" != "$report" ] || fail "no report: $output"

has() { [[ "$report" == *"$1"* ]] || fail "the report lacks '$1'"; }
lacks() { [[ "$report" != *"$1"* ]] || fail "the report has '$1'"; }
has "build FAILED (exit status 3)"
has "not run (build did not pass)"
lacks "must not run"
has "Toy.Fails (Failed)"
has "the window 0x1 is unmapped <evidence>"
has "on stderr"
has "Toy.Hangs (Timeout)"
has "waiting for Godot"
lacks "all is well"
lacks "Toy.Passes"
lacks "Toy.SkipsItself"
lacks "Toy.SkipsByItsCode"
has "the canvas matches"
has "12 pixels differ"
lacks "ok 1 - the page loads"
# The summary: a line for each stage, the failed ones said so.
summary=${output##*====}
for line in "first *passed" "build *FAILED" "tests *not run" "goes-on *passed" "toy-tests *FAILED" "pages *FAILED"; do
  grep -qE "^  $line" <<<"$summary" || fail "the summary has no line '$line': $summary"
done
# Each stage's log is kept.
grep -q "still running after the failure" "$work/logs/goes-on.log" || fail "goes-on's log is not kept"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); the run's output:"
  echo "$output"
  exit 1
fi
echo "the stages and their report are right"
