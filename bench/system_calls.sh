#!/usr/bin/env bash
# System calls a listing costs: strace -f -c over `toktxt -q -r -d OUT SRC` into an empty folder
# (new listings) and again over the same listings (a re-run, which finds them whole), at -j 1 and
# at the default, beside `cp -r` copying the same programs. Prints the calls a file for each, the
# start-up's calls included (a run of one file's worth, about 45, spread over COUNT files).
#   bench/system_calls.sh BUILD_DIR [COUNT] [CORPUS]
set -euo pipefail
if [[ $# -lt 1 || $# -gt 3 ]]; then
  echo "usage: $0 BUILD_DIR [COUNT] [CORPUS]" >&2
  exit 2
fi
toktxt=$(cd "$1" && pwd)/toktxt
count=${2:-1000}
folder=${3:-${TOKTXT_CORPUS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus}}
command -v strace >/dev/null || { echo "$0: needs strace (Debian: strace)" >&2; exit 1; }
[[ -x $toktxt ]] || { echo "$0: no toktxt in $1 (build the target toktxt)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob nocaseglob
sources=("$folder"/*.bas)
shopt -u nocaseglob
[[ ${#sources[@]} -gt 0 ]] || { echo "$0: no .BAS files in $folder" >&2; exit 1; }
mkdir "$work/SRC"
for ((i = 0; i < count; ++i)); do
  cp "${sources[i % ${#sources[@]}]}" "$work/SRC/P$i.BAS"
done

# calls LABEL COMMAND...: the command under strace, and its calls a file.
calls() {
  local label=$1
  shift
  strace -f -c -o "$work/summary" "$@" >/dev/null 2>&1 || true
  local total
  total=$(awk '$NF == "total" { print $(NF - 2) }' "$work/summary")
  printf '%-34s %8d calls, %6.2f a file\n' "$label" "$total" "$(echo "$total / $count" | bc -l)"
}

cd "$work"
calls "cp -r" cp -r SRC COPY
calls "toktxt -r -j 1, new listings" "$toktxt" -q -r -j 1 -d ONE SRC /p
calls "toktxt -r -j 1, a re-run" "$toktxt" -q -r -j 1 -d ONE SRC /p
calls "toktxt -r (all), new listings" "$toktxt" -q -r -d ALL SRC /p
calls "toktxt -r (all), a re-run" "$toktxt" -q -r -d ALL SRC /p
