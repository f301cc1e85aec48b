"""What the tests of the Python module share: the folders of real files, the built tool whose
bytes the module must give, and the tool's runs.

The real programs are read from TOKTXT_CORPUS_DIR (default ../shared/corpus beside the checkout)
and the real files of every kind from TOKTXT_KINDS_DIR (../shared/kinds); the tool is TOKTXT_BIN
(default build/toktxt of the checkout). A test that needs one of them skips, saying so, where it
is absent.
"""

from __future__ import annotations

import hashlib
import os
import subprocess
from pathlib import Path
from typing import Dict, List, NamedTuple, Optional, Sequence

import pytest

ROOT = Path(__file__).resolve().parents[2]


def _folder(variable: str, default: Path) -> Path:
    return Path(os.environ.get(variable) or default)


CORPUS_DIR = _folder("TOKTXT_CORPUS_DIR", ROOT.parent / "shared" / "corpus")
KINDS_DIR = _folder("TOKTXT_KINDS_DIR", ROOT.parent / "shared" / "kinds")
TOOL = _folder("TOKTXT_BIN", ROOT / "build" / "toktxt")


def corpus_programs() -> List[Path]:
    """The corpus's programs (its *.BAS files, in any case), by name; none without the folder."""
    if not CORPUS_DIR.is_dir():
        return []
    return sorted(p for p in CORPUS_DIR.iterdir() if p.suffix.upper() == ".BAS" and p.is_file())


def require_corpus() -> None:
    if not corpus_programs():
        pytest.skip("no corpus of real programs at %s (TOKTXT_CORPUS_DIR)" % CORPUS_DIR)


def require_kinds() -> None:
    if not KINDS_DIR.is_dir():
        pytest.skip("no folder of real files of every kind at %s (TOKTXT_KINDS_DIR)" % KINDS_DIR)


def require_tool() -> None:
    if not os.access(TOOL, os.X_OK):
        pytest.skip("no built tool at %s (TOKTXT_BIN) to compare with" % TOOL)


def sha256(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()


def recorded_digests() -> Dict[str, Dict[str, str]]:
    """tests/corpus_listings.sha256: program name, then option set, then the digest."""
    recorded: Dict[str, Dict[str, str]] = {}
    for line in (ROOT / "tests" / "corpus_listings.sha256").read_text().splitlines():
        if not line or line.startswith("#"):
            continue
        digest, options, name = line.split(None, 2)
        recorded.setdefault(name, {})[options] = digest
    return recorded


def damage(data: bytes) -> bytes:
    """What a text-mode transfer does to a file: a CR put before every LF."""
    return data.replace(b"\n", b"\r\n")


class ToolRun(NamedTuple):
    status: int
    out: bytes
    err: bytes
    # The file the run wrote as its output, when it was given one and wrote it.
    output: Optional[bytes]
    # The stream of the console lines: standard error when the output is standard output, else
    # standard output.
    console: bytes

    def lines(self) -> List[str]:
        """The tool's console lines, without the empty ones."""
        return [line for line in self.console.decode().split("\r\n") if line]


def run_tool(folder: Path, input_bytes: bytes, args: Sequence[str], name: str = "INPUT.BAS",
             output: str = "-") -> ToolRun:  # fmt: skip
    """The tool run on `input_bytes`, as the file `name` in `folder`, with `args` behind the names
    of the input and the output ("-": standard output)."""
    require_tool()
    (folder / name).write_bytes(input_bytes)
    written = folder / output
    if output != "-" and written.exists():
        written.unlink()
    done = subprocess.run(
        [str(TOOL), name, output, *args], cwd=folder, capture_output=True, stdin=subprocess.DEVNULL
    )
    kept = written.read_bytes() if output != "-" and written.exists() else None
    console = done.stderr if output == "-" else done.stdout
    return ToolRun(done.returncode, done.stdout, done.stderr, kept, console)
