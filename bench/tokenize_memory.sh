#!/usr/bin/env bash
# Peak memory and time of /t over a text of 2 GB (or the size given in bytes), read from a pipe so
# that no such file is written: one text whose first line stops the run ("Direct statement in
# file"), and one of valid lines that replace each other to the end, so the whole text is read and
# tokenized. Beside each, `cat` of the same bytes into /dev/null, the floor of reading them.
#   bench/tokenize_memory.sh BUILD_DIR [BYTES]
set -euo pipefail
build=${1:?usage: bench/tokenize_memory.sh BUILD_DIR [BYTES]}
bytes=${2:-$((2 * 1024 * 1024 * 1024))}
tool=$build/toktxt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure NAME COMMAND: peak resident memory (KB) and wall seconds of COMMAND, run by the shell.
measure() {
  local name=$1
  shift
  /usr/bin/time -q -f "%M %e" -o "$work/time" sh -c "$*" >/dev/null 2>&1 || true
  read -r kb seconds <"$work/time"
  printf '%-40s %8s KB peak %8s s\n' "$name" "$kb" "$seconds"
}

direct="yes 'PRINT \"NO LINE NUMBER\"' | head -c $bytes"
lines="yes '10 PRINT \"THE SAME LINE, TYPED AGAIN AND AGAIN\"' | head -c $bytes"
echo "texts of $bytes bytes, through a pipe"
measure "direct statement: toktxt /t" "$direct | $tool -q -t - $work/direct.bas"
measure "direct statement: cat" "$direct | cat"
rm -f "$work/lines.bas"
measure "replaced lines: toktxt /t" "$lines | $tool -q -t - $work/lines.bas"
measure "replaced lines: cat" "$lines | cat"
