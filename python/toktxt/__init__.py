"""GW-BASIC programs saved in tokenized form into text listings, and listings back into programs,
exactly as GW-BASIC lists and saves them: the TOKTXT library, with the words of its tool.

    >>> import toktxt
    >>> listing, outcome = toktxt.convert(open("GAME.BAS", "rb").read())
    >>> program = toktxt.tokenize(listing)
    >>> toktxt.kind(open("PICTURE.BAS", "rb").read())
    Kind(kind='bsave', hint='A BSAVE memory image, not a program')

convert() gives a program's listing and what its conversion found (Outcome); annotate() gives
the parts of a listing too; tokenize() makes a program of a listing; kind() tells what a file is
by its bytes. A file that gives no listing or program raises an Error, whose subclass tells why
and whose text is the tool's message ("no Binary GWBasic file", "File is protected", ...).

The options are the tool's switches: fix is /F (undo the damage of a text-mode transfer),
protected is /P (decipher a protected program; tokenizing, write the protected form), gwbasic is
/L (list, and read a text, as GW-BASIC itself does), code_page is /U:nnn (a listing in UTF-8 from
that DOS code page, given and taken as str), lf is --lf (lines end in LF instead of CR LF).

The work is done without the interpreter lock: threads convert side by side. The library reads
no file and keeps nothing between calls.
"""

from typing import Any, List, NamedTuple, Optional, Sequence, Tuple, Union

from . import _native

__all__ = [
    "convert",
    "annotate",
    "tokenize",
    "kind",
    "Conversion",
    "Annotation",
    "Outcome",
    "Span",
    "Kind",
    "Error",
    "EmptyFile",
    "NotAProgram",
    "ProtectedProgram",
    "RefusedToken",
    "CutShort",
    "TooLong",
    "TokenizeStopped",
    "UnknownCodePage",
    "SPAN_KINDS",
    "__version__",
]

try:
    from importlib.metadata import version as _installed_version

    __version__: str = _installed_version("toktxt")
except Exception:  # not installed as a distribution (run from a build folder)
    __version__ = "unknown"

#: The kinds of the parts of a listing (Span.kind), in the library's order.
SPAN_KINDS: Tuple[str, ...] = _native.SPAN_KINDS

Bytes = Union[bytes, bytearray, memoryview]
Listing = Union[bytes, str]


class Outcome:
    """What the conversion of a program found, as the tool's JSON report tells it. Read-only.

    kind: "program", or "protected" for a program saved protected (deciphered with protected).
    lines: the line records decoded.
    damaged: the file shows the damage of a text-mode transfer (a CR before every LF), and was
        converted without fix: the tool's "ATTENTION: File is corrupt".
    repaired: fix took the CR bytes of such a transfer out.
    deciphered: a protected program deciphered.
    unknown_tokens: keyword tokens that GW-BASIC does not have, left out of the listing.
    first_unknown_position: the position (from 1) of the first of them, None when there is none.
    missing_line_references: the line numbers that statements refer to (GOTO, GOSUB, THEN, ...)
        and that no line of the program has, ascending. Found the first time it is read: it
        takes a decoding of its own, a few times the conversion's time.
    warnings: the tool's warning lines, as it prints them after "converted into".
    """

    __slots__ = ("kind", "lines", "damaged", "repaired", "deciphered", "unknown_tokens",
                 "first_unknown_position", "warnings", "_references", "_source")  # fmt: skip
    _FIELDS = ("kind", "lines", "damaged", "repaired", "deciphered", "unknown_tokens",
               "first_unknown_position", "missing_line_references", "warnings")  # fmt: skip

    kind: str
    lines: int
    damaged: bool
    repaired: bool
    deciphered: bool
    unknown_tokens: int
    first_unknown_position: Optional[int]
    warnings: Tuple[str, ...]

    def __init__(
        self, kind: str, lines: int, damaged: bool, repaired: bool, deciphered: bool,
        unknown_tokens: int, first_unknown_position: Optional[int],
        missing_line_references: Optional[Tuple[int, ...]], warnings: Tuple[str, ...],
        _source: Any = None,
    ) -> None:  # fmt: skip
        given = locals()
        for name in self._FIELDS:
            object.__setattr__(self, "_references" if name == "missing_line_references" else name,
                               given[name])  # fmt: skip
        # What the references are found from when first read: the program, flags and map.
        object.__setattr__(self, "_source", _source)

    @property
    def missing_line_references(self) -> Tuple[int, ...]:
        references = self._references
        if references is None:
            source = self._source
            if source is None:  # another thread found them meanwhile
                return self._references
            references = _native.convert(source[0], source[1] | _native.REFERENCES, source[2])
            references = references.missing_line_references
            object.__setattr__(self, "_references", references)
            object.__setattr__(self, "_source", None)
        return references

    def __setattr__(self, name: str, value: Any) -> None:
        raise AttributeError("toktxt.Outcome is read-only")

    def _values(self) -> Tuple[Any, ...]:
        return tuple(getattr(self, name) for name in self._FIELDS)

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Outcome):
            return NotImplemented
        return self._values() == other._values()

    def __hash__(self) -> int:
        return hash(self._values())

    def __repr__(self) -> str:
        return "Outcome(%s)" % ", ".join(
            "%s=%r" % (name, value) for name, value in zip(self._FIELDS, self._values())
        )

    def __reduce__(self) -> Any:
        return (Outcome, self._values())


class Conversion(NamedTuple):
    """convert()'s result: the listing, and what the conversion found."""

    listing: Listing
    outcome: Outcome


class Span(NamedTuple):
    """A part of a listing: `length` bytes from byte `offset` on (in characters for a str
    listing), of one of the SPAN_KINDS: "line-number", "keyword", "line-reference" (a line
    number in GOTO 100, THEN, ...), "constant", "string", "comment", "data" or "text" (names,
    blanks, punctuation and line ends)."""

    offset: int
    length: int
    kind: str


class Annotation(NamedTuple):
    """annotate()'s result: the listing, its parts in order (they cover it, with no gap and no
    overlap), and what the conversion found."""

    listing: Listing
    spans: List[Span]
    outcome: Outcome


class Kind(NamedTuple):
    """What kind of file a file is, by its bytes: `kind` is "program", "protected", "text",
    "quickbasic", "bsave", "jpeg", "wordperfect", "utf16" or "other" (the tool's JSON report's
    words), `hint` the tool's line on what a file that is no program looks like, or None."""

    kind: str
    hint: Optional[str]


class Error(Exception):
    """A file that gives no listing or program. str() of it is the tool's message, one line for
    each it prints.

    messages: the tool's lines.
    sentence: what it means and what to try, in a plain sentence (as the browser page says it).
    outcome: the tool's code for what became of the file ("not-tokenized", "protected", ...).
    """

    def __init__(self, messages: Sequence[str], sentence: str = "", outcome: str = "") -> None:
        super().__init__("\n".join(messages))
        self.messages: Tuple[str, ...] = tuple(messages)
        self.sentence = sentence
        self.outcome = outcome

    def __reduce__(self) -> Any:
        # Every attribute travels, the subclasses' own too (to another process, say).
        return (type(self), (self.messages, self.sentence, self.outcome), self.__dict__)


class EmptyFile(Error):
    """An empty file: no program in it ("Illegal function call" at the header test)."""


class NotAProgram(Error):
    """A file that is no tokenized GW-BASIC program: "no Binary GWBasic file", and a line on what
    it looks like where its bytes tell.

    kind: its kind, as kind() tells it ("text", "bsave", "jpeg", ...).
    hint: that line, or None.
    """

    kind: str = "other"
    hint: Optional[str] = None


class ProtectedProgram(Error):
    """A program saved protected, without protected=True: "File is protected"."""


class RefusedToken(Error):
    """A byte that no program holds where the file has it: "Error in file" and its position.

    position: the position the tool prints, one past the refused byte.
    damaged: the file shows the damage of a text-mode transfer, which fix=True may undo (the
        tool's "Try again with the /F switch").
    """

    position: int = 0
    damaged: bool = False


class CutShort(Error):
    """A program that ends before its end mark: the tool's failure report, and the part that was
    listed.

    listing: the listing's whole lines before the missing bytes (str with a code page).
    lines: the line records decoded completely.
    """

    listing: Listing = b""
    lines: int = 0


class TooLong(Error):
    """A file longer than 65,535 bytes that starts as a program does: no program is that long."""


class TokenizeStopped(Error):
    """A text line that stops the tokenizer: the tool's reason ("Line buffer overflow", "Syntax
    error", ...) and "Line: N".

    line: that line of the text, from 1.
    """

    line: int = 0


class UnknownCodePage(Error, ValueError):
    """A code page without a character map in the library: "Unknown code page: N"."""

    code_page: int = 0


_ERRORS = {
    "empty": EmptyFile,
    "not-tokenized": NotAProgram,
    "protected": ProtectedProgram,
    "refused-token": RefusedToken,
    "end-of-input": CutShort,
    "too-long": TooLong,
    "stopped": TokenizeStopped,
}


def _bytes_of(data: Any, what: str) -> bytes:
    if isinstance(data, bytes):
        return data
    if isinstance(data, (bytearray, memoryview)):
        return bytes(data)
    raise TypeError("toktxt: %s must be bytes, bytearray or memoryview, not %s"
                    % (what, type(data).__name__))  # fmt: skip


def _map_of(code_page: Optional[int]) -> Optional[_native.CodePageMap]:
    if code_page is None:
        return None
    if isinstance(code_page, bool) or not isinstance(code_page, int):
        raise TypeError("toktxt: code_page must be an int, not %s" % type(code_page).__name__)
    made = _native.code_page_map(code_page) if 0 < code_page < 1 << 31 else None
    if made is None:
        refused = _native.unknown_code_page(str(code_page))
        error = UnknownCodePage(refused.messages, outcome=refused.outcome)
        error.code_page = code_page
        raise error
    return made


def _flags(fix: bool, protected: bool, gwbasic: bool, lf: bool) -> int:
    return (
        (_native.FIX if fix else 0)
        | (_native.PROTECTED if protected else 0)
        | (_native.GWBASIC if gwbasic else 0)
        | (_native.LF if lf else 0)
    )


def _listing_of(data: bytes, code_page: Optional[int]) -> Listing:
    return data if code_page is None else data.decode("utf-8")


def _raise_for(result: _native.Result, code_page: Optional[int]) -> None:
    error = _ERRORS[result.outcome](result.messages, result.sentence, result.outcome)
    if isinstance(error, NotAProgram):
        error.kind = result.kind
        error.hint = result.hint or None
    elif isinstance(error, RefusedToken):
        error.position = result.position
        error.damaged = bool(result.warnings & _native.FIX_ADVICE)
    elif isinstance(error, CutShort):
        error.listing = _listing_of(result.data, code_page)
        error.lines = result.lines
    elif isinstance(error, TokenizeStopped):
        error.line = result.text_line
    raise error


def _converted(
    data: Any, fix: bool, protected: bool, gwbasic: bool, code_page: Optional[int], lf: bool,
    more: int,
) -> Tuple[_native.Result, Outcome]:  # fmt: skip
    program = _bytes_of(data, "data")
    code_page_map = _map_of(code_page)
    flags = _flags(fix, protected, gwbasic, lf)
    result = _native.convert(program, flags | more, code_page_map)
    if result.outcome != "converted":
        _raise_for(result, code_page)
    return result, Outcome(
        kind=result.kind,
        lines=result.lines,
        damaged=result.damaged,
        repaired=result.repaired,
        deciphered=result.deciphered,
        unknown_tokens=result.unknown_tokens,
        first_unknown_position=result.first_unknown_position or None,
        missing_line_references=None,
        warnings=result.messages,
        _source=(program, flags, code_page_map),
    )


def convert(
    data: Bytes,
    *,
    fix: bool = False,
    protected: bool = False,
    gwbasic: bool = False,
    code_page: Optional[int] = None,
    lf: bool = False,
) -> Conversion:
    """The listing of a tokenized GW-BASIC program, as the tool writes it, and its Outcome.

    data: the file's bytes.
    fix: undo the damage of a text-mode transfer where the file shows it (/F).
    protected: decipher a program saved protected (/P); without it one raises ProtectedProgram.
    gwbasic: list as GW-BASIC's LIST does (/L).
    code_page: give the listing as str, its characters those of this DOS code page (/U:nnn; 437
        is the IBM PC's own); None gives the listing's bytes as stored.
    lf: end lines in LF instead of CR LF (--lf).

    A file with warnings (damaged, unknown tokens) is converted, with them in the Outcome. A
    file that gives no listing raises: EmptyFile, NotAProgram, ProtectedProgram, RefusedToken,
    CutShort (with the part listed), TooLong; UnknownCodePage for a code page without a map.
    """
    result, outcome = _converted(data, fix, protected, gwbasic, code_page, lf, 0)
    return Conversion(_listing_of(result.data, code_page), outcome)


def annotate(
    data: Bytes,
    *,
    fix: bool = False,
    protected: bool = False,
    gwbasic: bool = False,
    code_page: Optional[int] = None,
    lf: bool = False,
) -> Annotation:
    """convert() with the parts of the listing too: line numbers, keywords, line references,
    constants, strings, comments, DATA and the rest, as Spans that cover the listing in order
    (offsets and lengths in characters of a str listing). The same options and errors as
    convert(); the listing is convert()'s, byte for byte."""
    flags = _native.SPANS | _native.CHARACTER_OFFSETS
    result, outcome = _converted(data, fix, protected, gwbasic, code_page, lf, flags)
    numbers, kinds, make = result.spans, SPAN_KINDS, tuple.__new__
    spans = [make(Span, (numbers[i], numbers[i + 1], kinds[numbers[i + 2]]))
             for i in range(0, len(numbers), 3)]  # fmt: skip
    return Annotation(_listing_of(result.data, code_page), spans, outcome)


def tokenize(
    text: Union[Bytes, str],
    *,
    protected: bool = False,
    gwbasic: bool = False,
    code_page: Optional[int] = None,
) -> bytes:
    """The tokenized program of a text listing, the bytes of the file GW-BASIC saves (the tool's
    /T): its lines in any order, kept by number, up to an end-of-file mark (0x1A).

    text: the listing's bytes, or a str.
    protected: write the protected form (/P).
    gwbasic: read the text as GW-BASIC reads typed text (/L): ELSE always gets a colon of its own
        in front, WHILE always a + token behind.
    code_page: the text is UTF-8, each character taken back to its byte in this DOS code page
        (/U:nnn). A str is read so, through code page 437 when none is given; bytes without a
        code page are the program's bytes as they are.

    A line that cannot be tokenized raises TokenizeStopped, with its line number.
    """
    if isinstance(text, str):
        source = text.encode("utf-8")
        if code_page is None:
            code_page = 437
    else:
        source = _bytes_of(text, "text")
    code_page_map = _map_of(code_page)
    result = _native.tokenize(source, _flags(False, protected, gwbasic, False), code_page_map)
    if result.outcome != "tokenized":
        _raise_for(result, code_page)
    return result.data


def kind(data: Bytes) -> Kind:
    """What kind of file `data` is, by its bytes, as the tool judges what an archive holds: a
    program (also damaged or cut short), a protected one, a text listing, or another kind, with
    the tool's hint line on what a file that is no program looks like."""
    result = _native.kind(_bytes_of(data, "data"))
    return Kind(result.kind, result.hint or None)
