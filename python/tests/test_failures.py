"""Every way a file gives no listing or program: the exception of its kind, whose words are the
tool's for the same bytes, and the part of the listing kept where the tool keeps one."""

from __future__ import annotations

import pickle
import re

import pytest

import toktxt
from conftest import corpus_programs, damage, require_corpus, run_tool

# A program of one line, 10, whose one statement byte is `statement`, with the link GW-BASIC
# saves: the first line's address 0x126E plus the record's length.
def one_line(statement: bytes) -> bytes:
    link = 0x126E + 5 + len(statement)
    return b"\xff" + bytes([link & 0xFF, link >> 8, 10, 0]) + statement + b"\x00\x00\x00"


PRINT_LINE = b"10 PRINT 1\r\n"


def filler(size: int) -> bytes:
    """Bytes of no pattern a program's records would show."""
    return bytes((i * 37 + 11) & 0xFF for i in range(size))


# The first bytes of a JPEG photo (its start, JFIF header, the start of a table), then picture.
JPEG = bytes.fromhex("ffd8ffe000104a46494600010100004800480000ffdb004300") + filler(600)

# Files that give no listing: name, bytes, options, the exception, and what kind() tells.
CONVERT_FAILURES = [
    ("empty", b"", {}, toktxt.EmptyFile, "other"),
    ("a text listing", PRINT_LINE, {}, toktxt.NotAProgram, "text"),
    ("a BSAVE image", b"\xfd\x00\xb8\x00\x00\x00\x40" + bytes(64), {}, toktxt.NotAProgram, "bsave"),
    ("a QuickBASIC program", b"\xfc\x00\x01" + bytes(64), {}, toktxt.NotAProgram, "quickbasic"),
    ("a ZIP archive", b"PK\x03\x04" + bytes(64), {}, toktxt.NotAProgram, "other"),
    ("an executable", b"MZ\x90\x00" + bytes(64), {}, toktxt.NotAProgram, "other"),
    ("a JPEG photo", JPEG, {}, toktxt.NotAProgram, "jpeg"),
    ("a WordPerfect document", b"\xffWPC\x4a\x02\x00\x00\x01\x0a\x00" + b" " * 2744, {},
     toktxt.NotAProgram, "wordperfect"),
    ("a UTF-16 text", "\ufeff10 PRINT 1\r\n".encode("utf-16-le") * 20, {}, toktxt.NotAProgram,
     "utf16"),
    ("0xFF and no line records", b"\xff" + filler(600), {}, toktxt.NotAProgram, "other"),
    ("a refused token", one_line(b"\x10"), {}, toktxt.RefusedToken, "program"),
    ("a refused token, /p", one_line(b"\x1b"), {"protected": True}, toktxt.RefusedToken,
     "program"),
    ("a program cut short in its first line", one_line(b"\x91 1")[:7], {}, toktxt.CutShort,
     "program"),
    ("a program too long", b"\xff" + b"\x01" * 70000, {}, toktxt.TooLong, "other"),
]  # fmt: skip


@pytest.mark.parametrize("name,data,keywords,error,kind", CONVERT_FAILURES,
                         ids=[case[0] for case in CONVERT_FAILURES])  # fmt: skip
def test_a_file_without_a_listing_raises_with_the_tools_words(tmp_path, name, data, keywords,
                                                              error, kind):  # fmt: skip
    assert toktxt.kind(data).kind == kind
    with pytest.raises(error) as raised:
        toktxt.convert(data, **keywords)
    tool = run_tool(tmp_path, data, ["/p"] if keywords.get("protected") else [],
                    output="INPUT.ASC")  # fmt: skip
    assert tool.status == 1
    assert list(raised.value.messages) == tool.lines()
    assert str(raised.value) == "\n".join(tool.lines())
    assert raised.value.sentence
    assert isinstance(raised.value, toktxt.Error)
    # annotate() refuses the same file the same way.
    with pytest.raises(error) as annotated:
        toktxt.annotate(data, **keywords)
    assert annotated.value.messages == raised.value.messages


def test_not_a_program_tells_its_kind_and_the_tools_hint_line():
    for data in (case[1] for case in CONVERT_FAILURES if case[3] is toktxt.NotAProgram):
        with pytest.raises(toktxt.NotAProgram) as raised:
            toktxt.convert(data)
        told = toktxt.kind(data)
        assert (raised.value.kind, raised.value.hint) == (told.kind, told.hint)
        # "no Binary GWBasic file", then the hint where the bytes show what the file is.
        assert raised.value.messages[1:] == ((told.hint,) if told.hint else ())


def test_a_protected_program_without_protected_is_refused(tmp_path):
    program = toktxt.tokenize(PRINT_LINE, protected=True)
    assert toktxt.kind(program).kind == "protected"
    with pytest.raises(toktxt.ProtectedProgram) as raised:
        toktxt.convert(program)
    assert list(raised.value.messages) == run_tool(tmp_path, program, []).lines()
    listing, outcome = toktxt.convert(program, protected=True)
    assert listing == PRINT_LINE
    assert outcome.deciphered and outcome.kind == "protected"


def test_a_refused_token_tells_the_tools_position(tmp_path):
    with pytest.raises(toktxt.RefusedToken) as raised:
        toktxt.convert(one_line(b"\x91 \x0d"))
    printed = re.fullmatch(r"Position: (\d+) ", run_tool(tmp_path, one_line(b"\x91 \x0d"), []).lines()[1])
    assert raised.value.position == int(printed.group(1))
    assert not raised.value.damaged


def test_a_damaged_program_refused_without_fix_advises_it():
    """A program refused only for the CR bytes of a text transfer: the tool's advice, and fix."""
    require_corpus()
    advised = 0
    for path in corpus_programs():
        damaged = damage(path.read_bytes())
        try:
            toktxt.convert(damaged, protected=True)
        except toktxt.RefusedToken as error:
            assert error.damaged == ("Try again with the /F switch" in error.messages)
            if error.damaged:
                advised += 1
                listing, outcome = toktxt.convert(damaged, protected=True, fix=True)
                assert listing == toktxt.convert(path.read_bytes(), protected=True).listing
                assert outcome.repaired
    assert advised > 0, "no damaged copy of the corpus is refused: the case is not tried"


def test_a_cut_short_program_keeps_the_tools_part(tmp_path):
    require_corpus()
    for path in corpus_programs()[:8]:
        program = path.read_bytes()
        cut = program[: len(program) * 2 // 3]
        tool = run_tool(tmp_path, cut, ["/p"], output="INPUT.ASC")
        with pytest.raises(toktxt.CutShort) as raised:
            toktxt.convert(cut, protected=True)
        assert list(raised.value.messages) == tool.lines()
        assert raised.value.listing == tool.output, path.name
        assert raised.value.listing.endswith(b"\r\n")
        assert raised.value.lines == raised.value.listing.count(b"\r\n")
        # With a code page the part is a str, the same lines.
        with pytest.raises(toktxt.CutShort) as mapped:
            toktxt.convert(cut, protected=True, code_page=437)
        whole = toktxt.convert(program, protected=True, code_page=437).listing
        assert whole.startswith(mapped.value.listing) and mapped.value.listing.endswith("\r\n")


# Texts that stop the tokenizer: name, text, code page.
TOKENIZE_FAILURES = [
    ("a line without a number", b"10 PRINT 1\r\nPRINT 2\r\n", None),
    ("a line number above 65529", b"65530 PRINT\r\n", None),
    ("a line too long once tokenized", b"10 PRINT \"" + b"A" * 300 + b"\"\r\n", None),
    ("a program over 64 KB", b"".join(b"%d A$=\"%s\"\r\n" % (n, b"B" * 200)
                                      for n in range(1, 400)), None),
    ("a number beyond its type", b"10 A=1E40\r\n", None),
    ("a character not in the code page", "10 PRINT \"\u20ac\"\r\n".encode(), 437),
    ("a 0 byte", b"10 PRINT \x00\r\n", None),
]  # fmt: skip


@pytest.mark.parametrize("name,text,code_page", TOKENIZE_FAILURES,
                         ids=[case[0] for case in TOKENIZE_FAILURES])  # fmt: skip
def test_a_text_that_stops_the_tokenizer_raises_with_the_tools_words(tmp_path, name, text,
                                                                     code_page):  # fmt: skip
    with pytest.raises(toktxt.TokenizeStopped) as raised:
        toktxt.tokenize(text, code_page=code_page)
    args = ["/t"] + (["/u:%d" % code_page] if code_page else [])
    tool = run_tool(tmp_path, text, args, name="INPUT.ASC", output="OUT.BAS")
    assert tool.status == 1 and tool.output is None
    assert list(raised.value.messages) == tool.lines()
    assert tool.lines()[-1] == "Line: %d" % raised.value.line
    assert raised.value.sentence


def test_an_unknown_code_page_is_refused_in_the_tools_words(tmp_path):
    refusal = run_tool(tmp_path, PRINT_LINE, ["/u:999"]).lines()
    for call in (lambda: toktxt.convert(one_line(b"\x91"), code_page=999),
                 lambda: toktxt.annotate(one_line(b"\x91"), code_page=999),
                 lambda: toktxt.tokenize(PRINT_LINE, code_page=999)):  # fmt: skip
        with pytest.raises(toktxt.UnknownCodePage) as raised:
            call()
        assert list(raised.value.messages) == refusal
        assert isinstance(raised.value, ValueError) and raised.value.code_page == 999
    for code_page in (0, -437, 1 << 40):
        with pytest.raises(toktxt.UnknownCodePage, match="Unknown code page: %d" % code_page):
            toktxt.convert(one_line(b"\x91"), code_page=code_page)


def test_wrong_types_are_type_errors():
    for call in (lambda: toktxt.convert("10 PRINT"), lambda: toktxt.kind(None),
                 lambda: toktxt.convert(b"\xff", code_page="437"),
                 lambda: toktxt.tokenize(PRINT_LINE, code_page=True)):  # fmt: skip
        with pytest.raises(TypeError):
            call()


def test_errors_survive_pickling_with_every_attribute():
    """Archive pipelines send them from worker processes."""
    errors = []
    for data in (b"", PRINT_LINE, one_line(b"\x10"), one_line(b"\x91 1")[:7]):
        with pytest.raises(toktxt.Error) as raised:
            toktxt.convert(data)
        errors.append(raised.value)
    with pytest.raises(toktxt.Error) as raised:
        toktxt.tokenize(b"65530 PRINT\r\n")
    errors.append(raised.value)
    for error in errors:
        copy = pickle.loads(pickle.dumps(error))
        assert type(copy) is type(error)
        assert str(copy) == str(error)
        assert copy.__dict__ == error.__dict__
