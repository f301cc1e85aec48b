#!/usr/bin/env bash
# Times whole runs of the built toktxt on one program against cat copying the same file, side by
# side: start-up, reading, converting and writing, as a user meets them.
#
#   bench/whole_run.sh BUILD_DIR [PROGRAM] [RUNS]
#
# BUILD_DIR holds toktxt (and bench/write_program). Without PROGRAM the largest .BAS file of the
# corpus folder is used (TOKTXT_CORPUS_DIR in the environment, else the folder configured in
# BUILD_DIR, else ../shared/corpus beside the project), or, without a corpus, a 30 KB program
# assembled by write_program. RUNS (default 200) runs of each are made, in alternating blocks so
# that a change in the machine's load falls on both; the script prints both wall times, the time
# per run and the ratio.
set -euo pipefail
# shellcheck source=bench/wall_clock.sh
source "$(cd "$(dirname "$0")" && pwd)/wall_clock.sh"

if [[ $# -lt 1 || $# -gt 3 ]]; then
  echo "usage: $0 BUILD_DIR [PROGRAM] [RUNS]" >&2
  exit 2
fi
build_dir=$1
program=${2:-}
runs=${3:-200}
toktxt=$build_dir/toktxt
if [[ ! -x $toktxt ]]; then
  echo "$0: no toktxt in $build_dir (build the target toktxt)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

corpus_folder() {
  if [[ -n ${TOKTXT_CORPUS_DIR:-} ]]; then
    echo "$TOKTXT_CORPUS_DIR"
  elif [[ -f $build_dir/CMakeCache.txt ]] &&
    grep -q '^TOKTXT_CORPUS_DIR:' "$build_dir/CMakeCache.txt"; then
    grep '^TOKTXT_CORPUS_DIR:' "$build_dir/CMakeCache.txt" | cut -d= -f2-
  else
    echo "$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus"
  fi
}

if [[ -z $program ]]; then
  corpus=$(corpus_folder)
  if [[ -d $corpus ]]; then
    # The largest program: sizes and names, one a line, names may hold blanks.
    program=$(find "$corpus" -maxdepth 1 -type f -iname '*.bas' -printf '%s %p\n' |
      sort -n | tail -n 1 | cut -d' ' -f2-)
  fi
  if [[ -z $program ]]; then
    echo "No corpus at $corpus: assembling a 30 KB program."
    if [[ ! -x $build_dir/bench/write_program ]]; then
      echo "$0: no bench/write_program in $build_dir (build the target write_program)" >&2
      exit 1
    fi
    program=$work/ASSEMBLED.BAS
    "$build_dir/bench/write_program" "$program" keywords 30000
  fi
fi
if [[ ! -f $program ]]; then
  echo "$0: no program file $program" >&2
  exit 1
fi

listing=$work/LISTING.ASC
copy=$work/COPY.BAS

# One run of each first: toktxt must convert the program, and both caches are warm.
if ! "$toktxt" "$program" "$listing" /p >/dev/null; then
  echo "$0: toktxt does not convert $program" >&2
  exit 1
fi
cat "$program" >"$copy"

blocks=10
per_block=$(((runs + blocks - 1) / blocks))
runs=$((per_block * blocks))
toktxt_total=0
cat_total=0
for ((block = 0; block < blocks; ++block)); do
  start=$(now)
  for ((i = 0; i < per_block; ++i)); do
    "$toktxt" "$program" "$listing" /p >/dev/null
  done
  middle=$(now)
  for ((i = 0; i < per_block; ++i)); do
    cat "$program" >"$copy"
  done
  end=$(now)
  toktxt_total=$((toktxt_total + middle - start))
  cat_total=$((cat_total + end - middle))
done

size=$(wc -c <"$program")
listing_size=$(wc -c <"$listing")
echo "Program: $program ($size bytes, listing $listing_size bytes), $runs runs of each"
awk -v t="$toktxt_total" -v c="$cat_total" -v n="$runs" 'BEGIN {
  printf "toktxt: %8.1f ms in all, %7.3f ms a run\n", t / 1000, t / 1000 / n
  printf "cat:    %8.1f ms in all, %7.3f ms a run\n", c / 1000, c / 1000 / n
  printf "ratio toktxt / cat: %.2f\n", t / c
}'
