#!/usr/bin/env bash
# Times the conversion of every program of a folder in one batch run (one toktxt process for all
# of them) and in one recursive run of the folder into an output folder (-r -d), against one
# toktxt process per program, side by side, and prints each and the ratios. The recursive run is
# timed twice: into an empty output folder (the first run), and again with every listing there
# from the run before (a re-run, which leaves listings that hold the same bytes as they are).
# The batch run and the single runs write beside listings of the round before.
#
#   bench/batch_run.sh BUILD_DIR [FOLDER] [RUNS]
#
# BUILD_DIR holds toktxt. FOLDER (default: TOKTXT_CORPUS_DIR in the environment, else
# ../shared/corpus beside the project) holds the programs, the files named *.BAS in any case;
# they are copied into a temporary folder first, so the listings are written there and FOLDER is
# only read. RUNS (default 20) rounds are made, each one batch run, one recursive run, one re-run
# and one round of single runs, in an order that turns each round so that a change in the
# machine's load falls on all of them. The listings of the ways are compared once.
set -euo pipefail
# shellcheck source=bench/wall_clock.sh
source "$(cd "$(dirname "$0")" && pwd)/wall_clock.sh"

if [[ $# -lt 1 || $# -gt 3 ]]; then
  echo "usage: $0 BUILD_DIR [FOLDER] [RUNS]" >&2
  exit 2
fi
toktxt=$(cd "$1" && pwd)/toktxt
folder=${2:-${TOKTXT_CORPUS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus}}
runs=${3:-20}
if [[ ! -x $toktxt ]]; then
  echo "$0: no toktxt in $1 (build the target toktxt)" >&2
  exit 1
fi
if [[ ! -d $folder ]]; then
  echo "$0: no folder $folder" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/batch" "$work/single" "$work/tree"
find "$folder" -maxdepth 1 -type f -iname '*.bas' -exec cp {} "$work/batch/" \;
cp "$work/batch/"* "$work/single/" 2>/dev/null || true
cp "$work/batch/"* "$work/tree/" 2>/dev/null || true
cd "$work/batch"
shopt -s nullglob nocaseglob
programs=(*.bas)
shopt -u nocaseglob
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "$0: no .BAS files in $folder" >&2
  exit 1
fi

# Refused or failing programs count as much as converted ones: the exit status is not looked at.
batch_run() {
  cd "$work/batch" && { "$toktxt" /p "${programs[@]}" >/dev/null || true; }
}
# The folder walked as a tree, every listing into a folder of its own, made by the run (emptied
# before the timing starts).
recursive_run() {
  cd "$work" && { "$toktxt" -r -p -d listings tree >/dev/null || true; }
}
# The same again over the listings of the run before.
rerun() {
  cd "$work" && { "$toktxt" -r -p -d relistings tree >/dev/null || true; }
}
single_runs() {
  cd "$work/single" && for program in "${programs[@]}"; do
    "$toktxt" "$program" /p >/dev/null || true
  done
}

# One round of each first: both caches are warm, and the listings are compared.
batch_run
single_runs
recursive_run
rerun
if ! diff -r "$work/batch" "$work/single" >/dev/null; then
  echo "note: the listings differ (programs that share a listing name are refused in a batch run)"
fi
for listing in "$work/listings/"*; do
  if ! cmp -s "$listing" "$work/batch/$(basename "$listing")"; then
    echo "note: the listing $(basename "$listing") of the recursive run differs from the batch run's"
  fi
done

if ! diff -r "$work/listings" "$work/relistings" >/dev/null; then
  echo "note: the listings of the re-run differ from the recursive run's"
fi

declare -A total=([batch]=0 [single]=0 [recursive]=0 [rerun]=0)
declare -A way=([batch]=batch_run [single]=single_runs [recursive]=recursive_run [rerun]=rerun)
orders=("batch single recursive rerun" "single recursive rerun batch"
  "recursive rerun batch single" "rerun batch single recursive")
for ((round = 0; round < runs; ++round)); do
  for name in ${orders[round % 4]}; do
    if [[ $name == recursive ]]; then
      rm -rf "$work/listings"
    fi
    start=$(now)
    "${way[$name]}"
    end=$(now)
    total[$name]=$((total[$name] + end - start))
  done
done

bytes=$(cd "$work/batch" && cat "${programs[@]}" | wc -c)
echo "Folder: $folder (${#programs[@]} programs, $bytes bytes), $runs rounds of each"
awk -v b="${total[batch]}" -v s="${total[single]}" -v r="${total[recursive]}" -v n="$runs" \
  -v a="${total[rerun]}" -v p="${#programs[@]}" 'BEGIN {
  printf "one batch run:          %8.3f ms a round, %7.1f us a program\n", b / 1000 / n, b / n / p
  printf "one recursive run (-d): %8.3f ms a round, %7.1f us a program\n", r / 1000 / n, r / n / p
  printf "the same, a re-run:     %8.3f ms a round, %7.1f us a program\n", a / 1000 / n, a / n / p
  printf "one run per program:    %8.3f ms a round, %7.1f us a program\n", s / 1000 / n, s / n / p
  printf "ratio single / batch:      %.1f\n", s / b
  printf "ratio single / recursive:  %.1f\n", s / r
  printf "ratio first run / re-run:  %.2f\n", r / a
}'
