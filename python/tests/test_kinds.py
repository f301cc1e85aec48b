"""The real files of every kind an archive holds (TOKTXT_KINDS_DIR; SOURCES.txt there says what
each is): their kind as a person who opens them judges it, and what convert() makes of each, in
the tool's words."""

from __future__ import annotations

import pytest

import toktxt
from conftest import KINDS_DIR, require_kinds, run_tool

# Each file and its kind, as SOURCES.txt describes it.
KINDS = {
    "3DDEMO.BAS": "text",  # another BASIC's source, no line numbers
    "BOWLING.BAS": "text",
    "CONTROL.BAS": "text",
    "DATAB.BAS": "quickbasic",
    "FONT.BMP": "other",  # starts with 0xFF bytes, no program
    "KBDFIX.BAS": "text",
    "MOVES.WRI": "wordperfect",
    "NEWSINCE.rtf": "utf16",
    "PUMPKIN": "program",
    "TREK.PRG": "program",
    "WILLTELL.BAS": "text",
    "XMAS.BAS": "bsave",
}


def test_the_table_holds_every_file_of_the_folder():
    require_kinds()
    files = {p.name for p in KINDS_DIR.iterdir() if p.is_file() and p.name != "SOURCES.txt"}
    assert files == set(KINDS)


@pytest.mark.parametrize("name", sorted(KINDS))
def test_each_file_is_of_its_kind_and_converts_as_the_tool_does(tmp_path, name):
    require_kinds()
    data = (KINDS_DIR / name).read_bytes()
    told = toktxt.kind(data)
    assert told.kind == KINDS[name]
    tool = run_tool(tmp_path, data, [])
    if told.kind == "program":
        listing, outcome = toktxt.convert(data)
        assert listing == tool.out
        assert outcome.kind == "program" and outcome.lines > 0
        return
    with pytest.raises(toktxt.NotAProgram) as raised:
        toktxt.convert(data)
    assert list(raised.value.messages) == tool.lines()
    assert raised.value.kind == told.kind
    assert raised.value.hint == told.hint
    assert (told.hint is None) == (len(tool.lines()) == 1)
