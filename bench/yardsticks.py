#!/usr/bin/env python3
"""The tool's costs, each against its yardstick, side by side in one run, printed as a table.

    python3 bench/yardsticks.py BUILD_DIR [CORPUS_DIR] [--rounds N]

- A tree of 20 folders of 1,000 programs (the corpus's .BAS files copied round), `toktxt -q -r -d`
  at -j 1 and at the default -j, against copying it with `find | tar` and with `cp -r`: the ways
  run in turns, N rounds (default 5), the median of each.
- System calls a new listing (bench/system_calls.sh: strace -f -c, 1,000 programs into an empty
  -d folder, -j 1) against `cp -r` of the same files: the start-up's calls spread over the files.
- The 40 programs of the corpus in one batch, `toktxt -q *.BAS /p`, their listings made anew, at
  the default -j against -j 1: 21 pairs, the median of the wall times and of the processor times (user and system, of
  the process and its threads).
- --json against no report: the instructions of a run over the largest program of the corpus
  (valgrind --tool=callgrind, which counts the same each time whatever the machine does).

The machine's load (os.getloadavg) is printed before and after. Needs strace and valgrind for
their rows (a row says when one is missing).
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def timed(command, cwd):
    """Wall seconds and processor seconds (user and system) of one run of `command`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def make_tree(root, programs, folders, per_folder):
    for folder in range(folders):
        place = root / f"D{folder:05d}"
        place.mkdir(parents=True)
        for i in range(per_folder):
            shutil.copyfile(programs[(folder * per_folder + i) % len(programs)], place / f"P{i}.BAS")


def tree_rows(toktxt, programs, work, rounds):
    tree = work / "tree"
    make_tree(tree, programs, 20, 1000)
    ways = {
        "find | tar": "find tree -type f -print0 | tar --null -cf - -T - | tar -xf - -C out",
        "cp -r": "cp -r tree out/tree",
        "-j 1": f"'{toktxt}' -q -r -j 1 -d out tree /p",
        "default -j": f"'{toktxt}' -q -r -d out tree /p",
    }
    walls = {way: [] for way in ways}
    for _ in range(rounds):
        for way, command in ways.items():
            shutil.rmtree(work / "out", ignore_errors=True)
            (work / "out").mkdir()
            subprocess.run(["sync"])
            walls[way].append(timed(["bash", "-c", command], work)[0])
    shutil.rmtree(work / "out", ignore_errors=True)
    shutil.rmtree(tree)
    copy = statistics.median(walls["find | tar"])
    rows = [f"| 20 x 1,000 programs, `-r -q -d`, {way} (median of {rounds}) | "
            f"{statistics.median(walls[way]) * 1000:.0f} ms | {statistics.median(walls[way]) / copy:.2f}x "
            f"the `find \\| tar` copy ({copy * 1000:.0f} ms; `cp -r` "
            f"{statistics.median(walls['cp -r']) * 1000:.0f} ms, "
            f"{statistics.median(walls['cp -r']) / copy:.2f}x) |" for way in ("-j 1", "default -j")]
    return rows


def system_call_rows(build, corpus):
    """bench/system_calls.sh's figures of a new listing at -j 1 and of cp -r."""
    if shutil.which("strace") is None:
        return ["| System calls a new listing | (strace missing) | |"]
    script = Path(__file__).resolve().parent / "system_calls.sh"
    lines = subprocess.run(["bash", str(script), str(build), "1000", str(corpus)],
                           capture_output=True, text=True).stdout.splitlines()

    def a_file(label):
        found = [line for line in lines if line.startswith(label)]
        return found[0].split()[-3] if found else "?"

    return [f"| System calls a new listing, `-r -j 1 -d` into an empty folder (1,000 programs) | "
            f"{a_file('toktxt -r -j 1, new listings')} | `cp -r` {a_file('cp -r')} a file |"]


def batch_rows(toktxt, programs, work):
    batch = work / "batch"
    batch.mkdir()
    for program in programs:
        shutil.copyfile(program, batch / program.name)
    names = sorted(p.name for p in batch.iterdir())
    one, default = [], []

    def fresh():  # each run makes every listing anew
        for listing in batch.glob("*.ASC"):
            listing.unlink()

    for _ in range(21):
        fresh()
        one.append(timed([str(toktxt), "-q", "-j", "1", *names, "/p"], batch))
        fresh()
        default.append(timed([str(toktxt), "-q", *names, "/p"], batch))
    shutil.rmtree(batch)
    wall = statistics.median([d[0] for d in default]) / statistics.median([o[0] for o in one])
    cpu = statistics.median([d[1] for d in default]) / statistics.median([o[1] for o in one])
    return [f"| The {len(names)} corpus programs in one batch, `toktxt -q *.BAS /p`, default `-j` "
            f"(21 pairs, medians) | {wall:.2f}x the wall time, {cpu:.2f}x the processor time | "
            f"`-j 1`: {statistics.median([o[0] for o in one]) * 1000:.1f} ms, "
            f"{statistics.median([o[1] for o in one]) * 1000:.1f} ms |"]


def json_rows(toktxt, programs, work):
    if shutil.which("valgrind") is None:
        return ["| --json | (valgrind missing) | |"]
    largest = max(programs, key=lambda p: p.stat().st_size)

    def instructions(*extra):
        place = work / "json"
        shutil.rmtree(place, ignore_errors=True)
        place.mkdir()
        shutil.copyfile(largest, place / largest.name)
        done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                               str(toktxt), "-q", *extra, largest.name], cwd=place,
                              capture_output=True, text=True)
        for line in done.stderr.splitlines():
            if "Collected :" in line:
                return int(line.split()[-1])
        return float("nan")

    plain = instructions()
    with_report = instructions("--json=report.json")
    return [f"| `--json` over {largest.name} ({largest.stat().st_size:,} bytes), instructions | "
            f"{with_report:,} ({with_report / plain:.2f}x) | none: {plain:,} |"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("corpus", nargs="?",
                        default=os.environ.get("TOKTXT_CORPUS_DIR",
                                               str(Path(__file__).resolve().parents[2] /
                                                   "shared" / "corpus")))
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    toktxt = Path(arguments.build).resolve() / "toktxt"
    if not toktxt.exists():
        sys.exit(f"{sys.argv[0]}: no toktxt in {arguments.build} (build the target toktxt)")
    programs = sorted(p for p in Path(arguments.corpus).iterdir() if p.suffix.upper() == ".BAS")
    if not programs:
        sys.exit(f"{sys.argv[0]}: no .BAS files in {arguments.corpus}")
    load_before = os.getloadavg()[0]
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        rows = (tree_rows(toktxt, programs, work, arguments.rounds) +
                system_call_rows(toktxt.parent, arguments.corpus) + batch_rows(toktxt, programs, work) +
                json_rows(toktxt, programs, work))
    print(f"{os.cpu_count()} processors; load average {load_before:.1f} before, "
          f"{os.getloadavg()[0]:.1f} after")
    print("| What | Measured | Yardstick |")
    print("|---|---|---|")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
