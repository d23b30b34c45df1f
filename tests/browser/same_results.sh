#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The web build's headless runner, under node, against the native one: for
# every run of runs.txt, the same exit status and byte-identical
# --dump-text, --dump-memory, --dump-state and --tones (and PLONT.DAT).
# usage: same_results.sh NATIVE_BIN_DIR WASM_BIN_DIR
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
native="$(cd "$1" && pwd)" wasm="$(cd "$2" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# run KIND PROGRAM KEYS SECONDS DIR: one run in DIR (its current folder,
# where PLONT.DAT goes); the exit status in DIR/status.
run() {
  local kind="$1" program="$2" keys="$3" seconds="$4" dir="$5"
  mkdir -p "$dir"
  local args=(--frontend headless --run-for "$seconds" --dump-text text --dump-memory memory
              --dump-state state --tones tones)
  [ "$keys" != - ] && args+=(--keys "$root/$keys")
  if [ "$kind" = native ]; then
    (cd "$dir" && "$native/$program" "${args[@]}" 2>stderr; echo $? >status)
  else
    (cd "$dir" && node --no-experimental-fetch "$wasm/$program.js" "${args[@]}" 2>stderr; echo $? >status)
  fi
}

passed=0 failed=0 n=0
while read -r program keys seconds; do
  [[ -z "$program" || "$program" == \#* ]] && continue
  n=$((n + 1))
  run native "$program" "$keys" "$seconds" "$scratch/$n/native"
  run wasm "$program" "$keys" "$seconds" "$scratch/$n/wasm"
  bad=()
  for file in status text memory state tones stderr PLONT.DAT; do
    a="$scratch/$n/native/$file" b="$scratch/$n/wasm/$file"
    [ -e "$a" ] || [ -e "$b" ] || continue
    cmp -s "$a" "$b" || bad+=("$file")
  done
  if [ ${#bad[@]} -eq 0 ]; then
    passed=$((passed + 1))
    echo "same: $program $keys $seconds (exit $(cat "$scratch/$n/native/status"))"
  else
    failed=$((failed + 1))
    echo "DIFFERENT: $program $keys $seconds: ${bad[*]}"
    for file in "${bad[@]}"; do diff <(head -c 4000 "$scratch/$n/native/$file") <(head -c 4000 "$scratch/$n/wasm/$file") | head -10; done
  fi
done <"$here/runs.txt"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
