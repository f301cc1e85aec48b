"""Every program of the corpus through the module: its listings are the tool's, byte for byte,
under every option set of tests/corpus_listings.sha256, and a listing tokenized back lists as it
did."""

from __future__ import annotations

import json

import pytest

import toktxt
from conftest import (
    corpus_programs,
    damage,
    recorded_digests,
    require_corpus,
    run_tool,
    sha256,
)

PROGRAMS = corpus_programs()
NAMES = [p.name for p in PROGRAMS] or ["(no corpus)"]

# The option sets of the record, as the module's options; "/p/f" converts the damaged copy.
OPTION_SETS = {
    "-": {},
    "/p": {"protected": True},
    "/p/l": {"protected": True, "gwbasic": True},
    "/p/u": {"protected": True, "code_page": 437},
    "/p/u:850": {"protected": True, "code_page": 850},
    "/p/f": {"protected": True, "fix": True},
}


def program_bytes(name: str) -> bytes:
    require_corpus()
    return next(p for p in PROGRAMS if p.name == name).read_bytes()


def as_bytes(listing: toktxt.Listing) -> bytes:
    return listing.encode("utf-8") if isinstance(listing, str) else listing


def test_every_program_is_recorded_and_every_recorded_one_is_there():
    require_corpus()
    recorded = recorded_digests()
    assert sorted(recorded) == [p.name for p in PROGRAMS]
    for name, digests in recorded.items():
        assert set(digests) == set(OPTION_SETS) | {"/p/d", "/t"}, name


@pytest.mark.parametrize("name", NAMES)
def test_listings_are_the_recorded_ones(name):
    program = program_bytes(name)
    digests = recorded_digests()[name]
    for options, keywords in OPTION_SETS.items():
        data = damage(program) if options == "/p/f" else program
        try:
            listing = toktxt.convert(data, **keywords).listing
            assert isinstance(listing, str) == ("code_page" in keywords)
        except toktxt.ProtectedProgram:
            listing = b""  # the tool writes nothing of a protected program without /p
        assert sha256(as_bytes(listing)) == digests[options], "%s under %s" % (name, options)
    # /t: the program that the /p listing tokenizes into.
    listing = toktxt.convert(program, protected=True).listing
    assert sha256(toktxt.tokenize(listing)) == digests["/t"], name


@pytest.mark.parametrize("name", NAMES)
def test_a_damaged_copy_without_fix_is_the_tools(tmp_path, name):
    """The damaged copy with /p alone: the tool's listing and its warning, or its refusal."""
    damaged = damage(program_bytes(name))
    tool = run_tool(tmp_path, damaged, ["/p"], name="damaged.bas")
    assert sha256(tool.out + tool.err) == recorded_digests()[name]["/p/d"]
    try:
        listing, outcome = toktxt.convert(damaged, protected=True)
    except toktxt.Error as error:
        assert tool.status != 0
        assert tool.out == b""
        assert list(error.messages) == tool.lines(), name
    else:
        assert tool.status == 0
        assert listing == tool.out
        # The tool's lines behind its closing report are the outcome's warnings.
        assert tool.lines()[0] == "damaged.bas converted into -"
        assert list(outcome.warnings) == tool.lines()[1:], name
        assert outcome.damaged == ("ATTENTION: File is corrupt" in outcome.warnings)


@pytest.mark.parametrize("name", NAMES)
def test_a_listing_tokenized_back_lists_as_it_did(name):
    program = program_bytes(name)
    protected = toktxt.kind(program).kind == "protected"
    for keywords in ({}, {"gwbasic": True}):
        listing, outcome = toktxt.convert(program, protected=True, **keywords)
        made = toktxt.tokenize(listing, protected=protected, **keywords)
        assert made[:1] == program[:1]
        again, again_outcome = toktxt.convert(made, protected=True, **keywords)
        assert again == listing, name
        assert again_outcome.lines == outcome.lines
        assert again_outcome.missing_line_references == outcome.missing_line_references
    # Through a code page: the str listing goes back to the same program as its bytes do.
    for code_page in (437, 850):
        text = toktxt.convert(program, protected=True, code_page=code_page).listing
        listing = toktxt.convert(program, protected=True).listing
        assert toktxt.tokenize(text, code_page=code_page) == toktxt.tokenize(listing), name


@pytest.mark.parametrize("name", NAMES)
def test_outcomes_are_the_tools_json_records(tmp_path, name):
    """What the outcome tells is what the tool's JSON report (--json) tells of the same run."""
    program = program_bytes(name)
    for data, args, keywords in (
        (program, [], {}),
        (program, ["/p"], {"protected": True}),
        (damage(program), ["/p", "/f"], {"protected": True, "fix": True}),
    ):
        run_tool(tmp_path, data, args + ["--json=report.json"], output="OUT.ASC")
        record = json.loads((tmp_path / "report.json").read_text().splitlines()[0])
        try:
            outcome = toktxt.convert(data, **keywords).outcome
        except toktxt.Error as error:
            assert record["outcome"] == "not converted"
            assert record["messages"] == list(error.messages)
            continue
        assert record["outcome"] == "converted"
        assert record["kind"] == outcome.kind
        for key in ("damaged", "repaired", "deciphered", "unknown_tokens",
                    "first_unknown_position", "lines"):  # fmt: skip
            assert record[key] == getattr(outcome, key), "%s %s: %s" % (name, args, key)
        assert record["missing_line_references"] == list(outcome.missing_line_references)
        assert record["messages"][1:] == list(outcome.warnings)
