"""The module's face: what each call takes and gives, the parts of a listing, and help()."""

from __future__ import annotations

import inspect
import pydoc

import pytest

import toktxt
from conftest import corpus_programs, require_corpus


def corpus():
    require_corpus()
    return [p.read_bytes() for p in corpus_programs()]


def test_bytes_bytearray_and_memoryview_give_the_same():
    for program in corpus()[:5]:
        made = toktxt.convert(program, protected=True)
        assert toktxt.convert(bytearray(program), protected=True) == made
        assert toktxt.convert(memoryview(program), protected=True) == made
        assert toktxt.kind(bytearray(program)) == toktxt.kind(program)
        listing = made.listing
        assert toktxt.tokenize(memoryview(listing)) == toktxt.tokenize(listing)


def test_lf_ends_every_line_in_lf_alone():
    for program in corpus():
        listing = toktxt.convert(program, protected=True).listing
        assert toktxt.convert(program, protected=True, lf=True).listing == listing.replace(
            b"\r\n", b"\n"
        )


def test_a_str_text_is_read_through_code_page_437_by_default():
    for program in corpus():
        text = toktxt.convert(program, protected=True, code_page=437).listing
        assert toktxt.tokenize(text) == toktxt.tokenize(text, code_page=437)
        assert toktxt.tokenize(text) == toktxt.tokenize(text.encode(), code_page=437)


@pytest.mark.parametrize("code_page", [None, 437, 866])
def test_spans_cover_the_listing_in_order(code_page):
    for program in corpus():
        listing, spans, outcome = toktxt.annotate(program, protected=True, code_page=code_page)
        assert (listing, outcome) == tuple(toktxt.convert(program, protected=True,
                                                          code_page=code_page))  # fmt: skip
        at = 0
        for span in spans:
            assert span.offset == at and span.length > 0
            assert span.kind in toktxt.SPAN_KINDS
            at += span.length
        assert at == len(listing)
        # Each byte of a listing stands for one character in a code page: a str listing's spans
        # count characters, so they are those of the bytes.
        if code_page is not None:
            plain_listing, plain_spans, _ = toktxt.annotate(program, protected=True)
            assert len(listing) == len(plain_listing)
            assert spans == plain_spans


def test_line_numbers_keywords_and_the_rest_are_told_apart():
    text = b'10 GOTO 20\r\n20 PRINT "A";X \'B\r\n'
    listing, spans, _ = toktxt.annotate(toktxt.tokenize(text))
    assert listing == text
    told = [(listing[s.offset : s.offset + s.length], s.kind) for s in spans]
    assert told == [
        (b"10", "line-number"), (b" ", "text"), (b"GOTO", "keyword"), (b" ", "text"),
        (b"20", "line-reference"), (b"\r\n", "text"), (b"20", "line-number"), (b" ", "text"),
        (b"PRINT", "keyword"), (b" ", "text"), (b'"A"', "string"), (b";X ", "text"),
        (b"'B", "comment"), (b"\r\n", "text"),
    ]  # fmt: skip


def test_missing_line_references_are_the_lines_referred_to_and_absent():
    program = toktxt.tokenize(b"10 GOTO 30\r\n20 GOSUB 10:GOSUB 50\r\n30 ON ERROR GOTO 0\r\n")
    assert toktxt.convert(program).outcome.missing_line_references == (50,)


def test_every_public_name_has_its_words_and_help_reads_them():
    for name in toktxt.__all__:
        value = getattr(toktxt, name)
        if inspect.isfunction(value) or inspect.isclass(value):
            assert inspect.getdoc(value), name
    text = pydoc.render_doc(toktxt, renderer=pydoc.plaintext)
    for name in ("convert", "annotate", "tokenize", "kind", "NotAProgram", "Outcome"):
        assert name in text
    for function in (toktxt.convert, toktxt.annotate, toktxt.tokenize, toktxt.kind):
        signature = inspect.signature(function)
        assert signature.return_annotation is not inspect.Signature.empty
        assert all(p.annotation is not inspect.Parameter.empty
                   for p in signature.parameters.values())  # fmt: skip


def test_the_version_is_the_projects():
    import re
    from conftest import ROOT

    cmake = (ROOT / "CMakeLists.txt").read_text()
    assert toktxt.__version__ == re.search(r"project\(toktxt VERSION (\S+)", cmake).group(1)
