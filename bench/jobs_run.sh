#!/usr/bin/env bash
# A recursive run over a large tree, one program at a time (-j 1) and on every processor (the
# default), against copying the same files with find | tar, all in one run of this script, with
# the wall time and the peak resident size of each. The listings of the two runs are compared.
#
#   bench/jobs_run.sh BUILD_DIR [COUNT] [FOLDER] [PER_FOLDER]
#
# BUILD_DIR holds toktxt. COUNT (default 100000) programs are made by copying the .BAS files of
# FOLDER (default: TOKTXT_CORPUS_DIR in the environment, else ../shared/corpus beside the
# project) over and over into a tree of folders of PER_FOLDER files each (default 1000), below a
# temporary folder. Each way runs three times, in turns; the fastest run is kept, and its peak
# RSS (GNU time, in KB). The listings go to an output folder (-d) made by the run.
set -euo pipefail
# shellcheck source=bench/wall_clock.sh
source "$(cd "$(dirname "$0")" && pwd)/wall_clock.sh"

if [[ $# -lt 1 || $# -gt 4 ]]; then
  echo "usage: $0 BUILD_DIR [COUNT] [FOLDER] [PER_FOLDER]" >&2
  exit 2
fi
toktxt=$(cd "$1" && pwd)/toktxt
count=${2:-100000}
folder=${3:-${TOKTXT_CORPUS_DIR:-$(cd "$(dirname "$0")/.." && pwd)/../shared/corpus}}
per_folder=${4:-1000}
[[ -x $toktxt ]] || { echo "$0: no toktxt in $1 (build the target toktxt)" >&2; exit 1; }
[[ -d $folder ]] || { echo "$0: no folder $folder" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "$0: needs GNU time at /usr/bin/time" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob nocaseglob
sources=("$folder"/*.bas)
shopt -u nocaseglob
[[ ${#sources[@]} -gt 0 ]] || { echo "$0: no .BAS files in $folder" >&2; exit 1; }

# The tree: folders D00000, D00001, ... of PER_FOLDER files each (the last one fewer), P0.BAS,
# P1.BAS, ..., the corpus copied round and round; each a copy of the first, made with cp -r.
mkdir -p "$work/tree/D00000"
for ((i = 0; i < per_folder && i < count; ++i)); do
  cp "${sources[i % ${#sources[@]}]}" "$work/tree/D00000/P$i.BAS"
done
for ((folder_number = 1; folder_number * per_folder < count; ++folder_number)); do
  sub=$(printf '%s/tree/D%05d' "$work" "$folder_number")
  cp -r "$work/tree/D00000" "$sub"
  for ((i = count - folder_number * per_folder; i < per_folder; ++i)); do
    rm "$sub/P$i.BAS"
  done
done
bytes=$(find "$work/tree" -type f -print0 | du -cb --files0-from=- | tail -1 | cut -f1)

copy() { (cd "$work" && find tree -type f -print0 | tar --null -cf - -T - | tar -xf - -C copy); }
jobs_one() { "$toktxt" -q -r -j 1 -d "$work/one" "$work/tree" >/dev/null 2>&1 || true; }
jobs_all() { "$toktxt" -q -r -d "$work/all" "$work/tree" >/dev/null 2>&1 || true; }

declare -A best=() peak=()
for round in 1 2 3; do
  for way in copy jobs_one jobs_all; do
    rm -rf "$work/copy" "$work/one" "$work/all"
    mkdir "$work/copy"
    sync
    start=$(now)
    /usr/bin/time -o "$work/rss" -f %M bash -c "$(declare -f copy jobs_one jobs_all); \
      work='$work' toktxt='$toktxt' $way"
    end=$(now)
    took=$((end - start))
    if [[ -z ${best[$way]:-} || $took -lt ${best[$way]} ]]; then
      best[$way]=$took
      peak[$way]=$(tail -1 "$work/rss")
    fi
  done
done
# The listings of both runs, once more, compared.
jobs_one
jobs_all
if diff -r "$work/one" "$work/all" >/dev/null; then
  same="the same bytes"
else
  same="DIFFERENT"
fi

echo "Tree: $count programs, $bytes bytes, in $(((count + per_folder - 1) / per_folder)) folders of $per_folder; $(nproc) processors"
awk -v c="${best[copy]}" -v o="${best[jobs_one]}" -v a="${best[jobs_all]}" -v n="$count" \
  -v pc="${peak[copy]}" -v po="${peak[jobs_one]}" -v pa="${peak[jobs_all]}" 'BEGIN {
  printf "find | tar copy:   %8.3f s, %6.2f us a file, peak %7d KB\n", c / 1e6, c / n, pc
  printf "toktxt -r -j 1:    %8.3f s, %6.2f us a file, peak %7d KB\n", o / 1e6, o / n, po
  printf "toktxt -r (all):   %8.3f s, %6.2f us a file, peak %7d KB\n", a / 1e6, a / n, pa
  printf "ratio -j 1 / copy:   %.2f\n", o / c
  printf "ratio all / copy:    %.2f\n", a / c
  printf "ratio -j 1 / all:    %.2f\n", o / a
}'
echo "listings of -j 1 and of all processors: $same"
