#!/usr/bin/env bash
# The largest resident size of one batch run over a folder of N copies of a small program, for
# each N given, and what each file adds: batch memory should stay flat as N grows.
#
#   bench/batch_memory.sh BUILD_DIR [N...]
#
# BUILD_DIR holds toktxt; N defaults to 1000 and 10000. The copies are of samples/DEMO.BAS, named
# on the command line (toktxt -q /p *.BAS, listings beside them) and walked with -r -d. The size
# is the peak RSS that GNU time reports, in KB; the run is made twice and the smaller kept.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD_DIR [N...]" >&2
  exit 2
fi
toktxt=$(cd "$1" && pwd)/toktxt
shift
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(1000 10000)
sample=$(cd "$(dirname "$0")/.." && pwd)/samples/DEMO.BAS
[[ -x $toktxt ]] || { echo "$0: no toktxt in the build folder" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "$0: needs GNU time at /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# peak KB COMMAND...: the smaller peak RSS of two runs of COMMAND, listings removed before each.
peak() {
  local best=""
  for _ in 1 2; do
    rm -rf ./*.ASC "$work/out"
    local kb
    /usr/bin/time -o "$work/rss" -f %M "$@" >/dev/null 2>&1 || true
    kb=$(tail -1 "$work/rss")
    [[ -z $best || $kb -lt $best ]] && best=$kb
  done
  echo "$best"
}

declare -A named walked
for n in "${counts[@]}"; do
  mkdir -p "$work/$n"
  for ((i = 0; i < n; ++i)); do
    cp "$sample" "$work/$n/P$i.BAS"
  done
  cd "$work/$n"
  named[$n]=$(peak "$toktxt" -q /p ./*.BAS)
  walked[$n]=$(peak "$toktxt" -q /p -r -d "$work/out" .)
  rm -rf "$work/$n"
  printf "%7d files: batch run %6d KB, -r -d %6d KB\n" "$n" "${named[$n]}" "${walked[$n]}"
done
first=${counts[0]}
for n in "${counts[@]:1}"; do
  awk -v a="${named[$first]}" -v b="${named[$n]}" -v c="${walked[$first]}" -v d="${walked[$n]}" \
    -v m="$first" -v n="$n" 'BEGIN {
    printf "from %d to %d files: %.0f bytes a file (batch run), %.0f bytes a file (-r -d)\n",
      m, n, (b - a) * 1024 / (n - m), (d - c) * 1024 / (n - m)
  }'
done
