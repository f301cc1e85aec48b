"""The Python module and the npm package over the corpus beside the C++ library, in one run; and
the Python module on several threads beside one.

    PYTHON bench/packages_run.py BUILD PACKAGE_DIR [FOLDER] [ROUNDS]

PYTHON is an interpreter that imports the installed module toktxt (the venv README.md's command
makes); BUILD the CMake build with bench/packages_bench; PACKAGE_DIR the npm package (npm/build.sh,
or web/build.sh's OUT/npm); FOLDER the programs (default ../shared/corpus); ROUNDS (default 7).

Each round runs every side once, in an order that turns each round: the C++ library
(toktxt::Convert) and the C interface that both packages call (toktxt_convert: also the kind test
and the tool's words, as the tool does for each file), both in bench/packages_bench; the Python
module in this process; the npm package in node, with wasm SIMD and without. Each side converts
every program once (warming up), then the whole folder PASSES times (a loop: the time of a pass),
then each program PASSES times (per program: the median of each), with /P (the listing's bytes)
and /P /U (UTF-8 from code page 437: a str in Python, a string in JavaScript). The figures are
medians over the rounds; each ratio to the C++ library is paired by round (a loop) or by program
(per program: the median, minimum and maximum over the programs).

The threads: the folder's programs 20 times over, and its 8 largest 100 times over, converted
with /P by 1, 2, 4 and as many threads as there are processors this process may run on (each
thread a share of the programs in a loop of its own), in turns, ROUNDS times; the wall time and
the speed-up over one thread.
"""

import json
import os
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import toktxt

HERE = Path(__file__).resolve().parent
PASSES = 20


def programs_of(folder):
    return [p.read_bytes() for p in sorted(Path(folder).iterdir())
            if p.suffix.upper() == ".BAS" and p.is_file()]  # fmt: skip


def python_side(programs, options):
    keywords = {"protected": True, **({"code_page": 437} if options == "/p/u" else {})}
    clock = time.perf_counter_ns
    for program in programs:
        toktxt.convert(program, **keywords)
    pass_ns = []
    for _ in range(PASSES):
        start = clock()
        for program in programs:
            toktxt.convert(program, **keywords)
        pass_ns.append(clock() - start)
    program_ns = []
    for program in programs:
        times = []
        for _ in range(PASSES):
            start = clock()
            toktxt.convert(program, **keywords)
            times.append(clock() - start)
        program_ns.append(statistics.median(times))
    return [{"name": "Python module", "pass_ns": pass_ns, "program_ns": program_ns}]


def lines_of(command):
    done = subprocess.run(command, check=True, capture_output=True, text=True)
    return [json.loads(line) for line in done.stdout.splitlines()]


def measure(build, package, folder, rounds, options):
    programs = programs_of(folder)
    sides = [
        lambda: lines_of([str(Path(build) / "bench" / "packages_bench"), folder, str(PASSES),
                          options]),  # fmt: skip
        lambda: python_side(programs, options),
        lambda: lines_of(["node", str(HERE / "packages_run.mjs"), package, folder, str(PASSES),
                          options]),  # fmt: skip
        lambda: lines_of(["node", str(HERE / "packages_run.mjs"), package, folder, str(PASSES),
                          options, "plain"]),  # fmt: skip
    ]
    runs = {}  # name: [per round {"pass": median ns, "programs": [ns]}]
    for round_number in range(rounds):
        turn = round_number % len(sides)
        for side in sides[turn:] + sides[:turn]:
            for line in side():
                runs.setdefault(line["name"], []).append(
                    {"pass": statistics.median(line["pass_ns"]), "programs": line["program_ns"]}
                )
    return programs, runs


def spread(values, digits=2):
    return "%.*f (%.*f-%.*f)" % (digits, statistics.median(values), digits, min(values), digits,
                                 max(values))  # fmt: skip


def report(programs, runs, options):
    size = sum(len(p) for p in programs)
    base = runs["C++ library (toktxt::Convert)"]
    print("\n%s: %d programs, %d bytes; %d rounds of %d passes" % (
        options, len(programs), size, len(base), PASSES))  # fmt: skip
    print("%-32s %10s %8s %22s %10s %22s" % ("", "pass (us)", "MB/s", "loop, x C++ library",
                                            "program", "per program, x C++"))  # fmt: skip
    for name, rounds in runs.items():
        passes = [r["pass"] for r in rounds]
        loop_ratio = [r["pass"] / b["pass"] for r, b in zip(rounds, base)]
        per_program = [statistics.median(r["programs"][i] for r in rounds)
                       for i in range(len(programs))]  # fmt: skip
        base_program = [statistics.median(b["programs"][i] for b in base)
                        for i in range(len(programs))]  # fmt: skip
        program_ratio = [a / b for a, b in zip(per_program, base_program)]
        print("%-32s %10.0f %8.1f %22s %8.1f us %22s" % (
            name, statistics.median(passes) / 1e3, size / (statistics.median(passes) / 1e9) / 1e6,
            spread(loop_ratio), statistics.median(per_program) / 1e3,
            spread(program_ratio)))  # fmt: skip


def convert_all(programs):
    for program in programs:
        toktxt.convert(program, protected=True)


def threads(folder, rounds):
    corpus = programs_of(folder)
    available = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    counts = sorted({1, 2, 4, available})
    for title, programs in (("the folder's programs 20 times over", corpus * 20),
                            ("its 8 largest 100 times over", sorted(corpus, key=len)[-8:] * 100)):
        times = {count: [] for count in counts}
        for round_number in range(rounds):
            turn = round_number % len(counts)
            for count in counts[turn:] + counts[:turn]:
                # Each thread converts its share of the programs in a loop of its own, so that
                # the pool's own work (a future a task) is not what is measured.
                shares = [programs[i::count] for i in range(count)]
                with ThreadPoolExecutor(count) as pool:
                    start = time.perf_counter()
                    list(pool.map(convert_all, shares))
                    times[count].append(time.perf_counter() - start)
        print("\nThreads, %s: %d conversions (/P, %.0f KB a program) a run, %d processors to run "
              "on, %d rounds" % (title, len(programs), sum(map(len, programs)) / len(programs) / 1e3,
                                 available, rounds))  # fmt: skip
        for count in counts:
            speedup = [one / many for one, many in zip(times[1], times[count])]
            print("%3d threads: %8.1f ms   x%s the speed of one thread" % (
                count, statistics.median(times[count]) * 1e3, spread(speedup)))  # fmt: skip


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        sys.exit(2)
    build, package = sys.argv[1], sys.argv[2]
    folder = sys.argv[3] if len(sys.argv) > 3 else str(HERE.parent.parent / "shared" / "corpus")
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 7
    print("toktxt %s, Python %s, %s" % (toktxt.__version__, sys.version.split()[0],
                                        subprocess.run(["node", "--version"], capture_output=True,
                                                       text=True).stdout.strip()))  # fmt: skip
    for options in ("/p", "/p/u"):
        programs, runs = measure(build, package, folder, rounds, options)
        report(programs, runs, options)
    threads(folder, rounds)


if __name__ == "__main__":
    main()
