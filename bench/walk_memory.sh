#!/usr/bin/env bash
# The largest resident size of `toktxt -r -q -d OUT TREE` over trees of N tiny programs, for each
# N given and three shapes of tree: every file in one folder ("one"), folders of 100 files each
# ("folders"), and a folder for each file ("single"); the folders of the last two are grouped 100
# to a folder, then those 100 to a folder, and so on up. The walk's memory should depend on the
# depth of the tree and the size of its largest folder only: flat for "folders" and "single"
# however many files there are, and growing with N in "one" only as far as that folder's names
# take. The shape "named" is "folders" walked beside a second folder named (an empty one): the
# run then keeps the place of every listing it writes, so that two folders' listings never take
# one name, and its memory grows with the files.
#
#   bench/walk_memory.sh BUILD_DIR [N...]
#
# BUILD_DIR holds toktxt; N defaults to 10000, 100000 and 1000000; $SHAPES (default "one folders
# single") chooses the shapes. Each file is the smallest program (0xFF, then its end mark), so
# every listing is written (an empty file). The trees go into a fresh folder below $WALK_ROOT
# (default /dev/shm, a tmpfs; give a folder on the disk to measure there, as "single" needs four
# inodes a file), checked first for the space and inodes needed, and removed at the end. The run
# takes -j $JOBS (default 2). The size is the peak RSS that GNU time reports, in KB, with the time
# the run took.
set -euo pipefail
if [[ $# -lt 1 ]]; then
  echo "usage: $0 BUILD_DIR [N...]" >&2
  exit 2
fi
toktxt=$(cd "$1" && pwd)/toktxt
shift
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(10000 100000 1000000)
root=${WALK_ROOT:-/dev/shm}
jobs=${JOBS:-2}
read -r -a shapes <<<"${SHAPES:-one folders single}"
[[ -x $toktxt ]] || { echo "$0: no toktxt in the build folder" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "$0: needs GNU time at /usr/bin/time" >&2; exit 1; }
command -v python3 >/dev/null || { echo "$0: needs python3 to make the trees" >&2; exit 1; }

# The largest tree, its listings and their folders: two inodes a file, two a folder, and about
# 4 KB a folder.
largest=0
for n in "${counts[@]}"; do
  ((n > largest)) && largest=$n
done
folders=$((largest / 100 + 100))
[[ " ${shapes[*]} " == *" single "* ]] && folders=$((largest + largest / 100 + 100))
free_inodes=$(df --output=iavail "$root" | tail -1 | tr -d ' ')
free_kb=$(df --output=avail "$root" | tail -1 | tr -d ' ')
need_inodes=$((2 * largest + 2 * folders + 1000))
need_kb=$((8 * folders + 1024))
if ((free_inodes < need_inodes || free_kb < need_kb)); then
  echo "$0: $root has $free_inodes inodes and $free_kb KB free; $need_inodes and $need_kb KB needed" >&2
  exit 1
fi

work=$(mktemp -d "$root/walk-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT

# make_tree DIR N SHAPE: N programs in DIR, all in it (one), 100 a folder (folders) or one a
# folder (single).
make_tree() {
  python3 - "$1" "$2" "$3" <<'EOF'
import os, sys
top, n, shape = sys.argv[1], int(sys.argv[2]), sys.argv[3]
program = b"\xff\x00\x00"
os.makedirs(top)
made = set()
for i in range(n):
    if shape == "one":
        folder = top
    else:
        # The files of a folder, and 100 folders a folder above them, and so on up.
        parts, rest = [], i // (100 if shape == "folders" else 1)
        while True:
            parts.append("D%02d" % (rest % 100))
            rest //= 100
            if rest == 0:
                break
        folder = os.path.join(top, *reversed(parts))
        if folder not in made:
            os.makedirs(folder, exist_ok=True)
            made.add(folder)
    fd = os.open(os.path.join(folder, "P%07d.BAS" % i), os.O_WRONLY | os.O_CREAT, 0o644)
    os.write(fd, program)
    os.close(fd)
EOF
}

printf "%9s %-8s %10s %9s\n" files shape "peak KB" seconds
for n in "${counts[@]}"; do
  for shape in "${shapes[@]}"; do
    tree="$work/tree"
    names=("$tree")
    if [[ $shape == named ]]; then
      make_tree "$tree" "$n" folders
      mkdir -p "$work/empty"
      names+=("$work/empty")
    else
      make_tree "$tree" "$n" "$shape"
    fi
    /usr/bin/time -o "$work/time" -f "%M %e" "$toktxt" -r -q -j "$jobs" -d "$work/out" "${names[@]}" \
      >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r kb seconds <"$work/time"
    listings=$(find "$work/out" -type f | wc -l)
    ((listings == n)) || { echo "$0: $listings listings written of $n" >&2; exit 1; }
    printf "%9d %-8s %10d %9s\n" "$n" "$shape" "$kb" "$seconds"
    rm -rf "$tree" "$work/out"
  done
done
