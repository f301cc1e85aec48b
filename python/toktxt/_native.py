"""The library's C interface (bindings/toktxt_c.h), loaded with ctypes from the shared library that
the build puts beside this file.

ctypes lets go of the interpreter lock for every call into a library loaded with CDLL, so that
conversions on several threads run side by side. The calls that take a microsecond or less (the
release of a result, the names of fields and span kinds, the end of a map) go through the same
library loaded with PyDLL, which keeps the lock: letting it go and taking it again would cost more
than the call, and on several threads each time the lock changes hands.
"""

from __future__ import annotations

import ctypes
import importlib.machinery
from pathlib import Path
from typing import Any, Dict, List, Optional, Tuple

FIX = 1
PROTECTED = 2
GWBASIC = 4
LF = 8
SPANS = 16
CHARACTER_OFFSETS = 32
REFERENCES = 64

FIX_ADVICE = 4  # the bit of Result.warnings for the tool's "Try again with the /F switch"


def _find_library() -> Path:
    here = Path(__file__).resolve().parent
    for suffix in importlib.machinery.EXTENSION_SUFFIXES:
        path = here / ("_library" + suffix)
        if path.is_file():
            return path
    raise ImportError(
        "toktxt: the compiled library (_library*.so) is not beside %s: install the module with "
        "pip install . from the project's folder" % here
    )


_path = str(_find_library())
_library = ctypes.CDLL(_path)
_quick = ctypes.PyDLL(_path)

# toktxt_result as the library lays it out: its fields as toktxt_result_fields names them.
_quick.toktxt_result_fields.restype = ctypes.c_char_p
_field_types = {
    "text": ctypes.c_char_p,
    "pointer": ctypes.c_void_p,
    "size": ctypes.c_size_t,
    "int32": ctypes.c_int32,
}


class _Result(ctypes.Structure):
    _fields_ = [
        (name, _field_types[kind])
        for name, kind in (
            field.split(":") for field in _quick.toktxt_result_fields().decode().split()
        )
    ]


class _Map(ctypes.Structure):
    pass


_ResultPointer = ctypes.POINTER(_Result)
_MapPointer = ctypes.POINTER(_Map)
_Call = (ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint, _MapPointer)

_library.toktxt_map_new.argtypes = (ctypes.c_int,)
_library.toktxt_map_new.restype = _MapPointer
_quick.toktxt_map_free.argtypes = (_MapPointer,)
_quick.toktxt_map_free.restype = None
_library.toktxt_unknown_code_page.argtypes = (ctypes.c_char_p,)
_library.toktxt_unknown_code_page.restype = _ResultPointer
_library.toktxt_convert.argtypes = _Call
_library.toktxt_convert.restype = _ResultPointer
_library.toktxt_tokenize.argtypes = _Call
_library.toktxt_tokenize.restype = _ResultPointer
_library.toktxt_kind.argtypes = (ctypes.c_char_p, ctypes.c_size_t)
_library.toktxt_kind.restype = _ResultPointer
_quick.toktxt_release.argtypes = (_ResultPointer,)
_quick.toktxt_release.restype = None
_quick.toktxt_span_kind_name.argtypes = (ctypes.c_int,)
_quick.toktxt_span_kind_name.restype = ctypes.c_char_p


def _span_kinds() -> Tuple[str, ...]:
    """The span kinds by their value, as the library names them."""
    names: List[str] = []
    while True:
        name = _quick.toktxt_span_kind_name(len(names))
        if name is None:
            return tuple(names)
        names.append(name.decode())


SPAN_KINDS = _span_kinds()


class CodePageMap:
    """A character map of one code page with the decoder's tables, made once and read by every
    call that asks for its code page, on any thread."""

    def __init__(self, code_page: int) -> None:
        self._map = _library.toktxt_map_new(code_page)
        self.known = bool(self._map)

    def __del__(self) -> None:
        if getattr(self, "_map", None):
            _quick.toktxt_map_free(self._map)
            self._map = None

    @property
    def pointer(self) -> Any:
        return self._map


class Result:
    """What one call gave, copied out of the library's result, which is released at once."""

    __slots__ = (
        "outcome", "kind", "hint", "data", "messages", "sentence", "warnings", "lines", "position",
        "unknown_tokens", "first_unknown_position", "damaged", "repaired", "deciphered",
        "missing_line_references", "spans", "text_line", "bytes_after_end_mark",
        "byte_order_mark",
    )  # fmt: skip

    def __init__(self, pointer: Any) -> None:
        if not pointer:
            raise MemoryError("toktxt: the library could not allocate its result")
        try:
            result = pointer.contents
            self.outcome: str = result.outcome.decode()
            self.kind: str = result.kind.decode()
            self.hint: str = result.hint.decode()
            self.data: bytes = ctypes.string_at(result.bytes, result.size) if result.size else b""
            self.messages: Tuple[str, ...] = tuple(result.messages.decode().splitlines())
            self.sentence: str = result.sentence.decode()
            self.warnings: int = result.warnings
            self.lines: int = result.lines
            self.position: int = result.position
            self.unknown_tokens: int = result.unknown_tokens
            self.first_unknown_position: int = result.first_unknown_position
            self.damaged: bool = bool(result.damaged)
            self.repaired: bool = bool(result.repaired)
            self.deciphered: bool = bool(result.deciphered)
            count = result.missing_line_reference_count
            self.missing_line_references: Tuple[int, ...] = (
                tuple((ctypes.c_uint16 * count).from_address(result.missing_line_references))
                if count
                else ()
            )
            count = result.span_count
            # Three numbers a span: offset, length, kind.
            self.spans: List[int] = (
                list((ctypes.c_uint32 * (3 * count)).from_address(result.spans)) if count else []
            )
            self.text_line: int = result.text_line
            self.bytes_after_end_mark: int = result.bytes_after_end_mark
            self.byte_order_mark: bool = bool(result.byte_order_mark)
        finally:
            _quick.toktxt_release(pointer)


def convert(data: bytes, flags: int, code_page_map: Optional[CodePageMap]) -> Result:
    return Result(
        _library.toktxt_convert(
            data, len(data), flags, code_page_map.pointer if code_page_map else None
        )
    )


def tokenize(text: bytes, flags: int, code_page_map: Optional[CodePageMap]) -> Result:
    return Result(
        _library.toktxt_tokenize(
            text, len(text), flags, code_page_map.pointer if code_page_map else None
        )
    )


def kind(data: bytes) -> Result:
    return Result(_library.toktxt_kind(data, len(data)))


def unknown_code_page(code_page: str) -> Result:
    return Result(_library.toktxt_unknown_code_page(code_page.encode()))


# The maps made so far, by code page: made once each, the first time a call asks for one.
_maps: Dict[int, CodePageMap] = {}


def code_page_map(code_page: int) -> Optional[CodePageMap]:
    """The map of `code_page`, None when the library knows no such code page."""
    made = _maps.get(code_page)
    if made is None:
        made = CodePageMap(code_page)
        if not made.known:
            return None
        # Two threads may make the same map at once: one of them is kept.
        made = _maps.setdefault(code_page, made)
    return made
