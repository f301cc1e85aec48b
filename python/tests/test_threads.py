"""Conversions on many threads: the same listings as on one, and the interpreter lock let go while
the library works, so that they run side by side."""

from __future__ import annotations

import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

import toktxt
from conftest import corpus_programs, require_corpus

OPTIONS = [{}, {"protected": True, "code_page": 437}, {"protected": True, "gwbasic": True},
           {"protected": True, "code_page": 850, "lf": True}]  # fmt: skip


def listings(program: bytes):
    made = []
    for keywords in OPTIONS:
        try:
            annotation = toktxt.annotate(program, **keywords)
            made.append((annotation, annotation.outcome.missing_line_references))
        except toktxt.Error as error:
            made.append(str(error))
    return made


def test_threads_give_the_listings_of_one_thread():
    require_corpus()
    programs = [p.read_bytes() for p in corpus_programs()] * 4
    alone = [listings(program) for program in programs]
    with ThreadPoolExecutor(8) as pool:
        side_by_side = list(pool.map(listings, programs))
    assert side_by_side == alone


def test_threads_that_read_one_outcome_find_its_references_once():
    """The missing line references are found the first time they are read, on any thread."""
    require_corpus()
    # The corpus's programs, and programs that refer to lines they lack.
    programs = [p.read_bytes() for p in corpus_programs()] + [
        toktxt.tokenize(b"10 GOTO %d\r\n20 GOSUB %d\r\n" % (n, 3 * n)) for n in range(30, 90)
    ]
    found = [toktxt.convert(program, protected=True).outcome.missing_line_references
             for program in programs]  # fmt: skip
    for _ in range(3):
        outcomes = [toktxt.convert(program, protected=True).outcome for program in programs]
        with ThreadPoolExecutor(8) as pool:
            read = [pool.map(lambda o: o.missing_line_references, outcomes) for _ in range(8)]
            for each in read:
                assert list(each) == found


def long_call(call):
    """Runs `call`, a call into the library; a refusal is as good as a result here."""
    try:
        call()
    except toktxt.Error:
        pass


TEXT = b"10 PRINT 1\r\n" * ((32 << 20) // 12)
# Calls of some 20 ms or more: the kind of a 32 MB text, read to its end; its conversion, which
# takes its kind first; a text of 16 M empty lines tokenized.
LONG_CALLS = {
    "kind": lambda: toktxt.kind(TEXT),
    "convert": lambda: toktxt.convert(TEXT),
    "tokenize": lambda: toktxt.tokenize(b"\r\n" * (16 << 20)),
}


@pytest.mark.parametrize("name", sorted(LONG_CALLS))
def test_the_lock_is_let_go_during_a_call(name):
    """Another thread runs while one call is in the library. The other thread may take the lock
    only when this one lets it go: with a switch interval far longer than the test, only the call
    does. A call of 20 ms leaves time for the other thread to wake; it is tried a few times, for
    a machine under load."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        for _ in range(5):
            state = {"in_call": False, "seen": None}
            go = threading.Lock()
            go.acquire()

            def other():
                with go:
                    state["seen"] = state["in_call"]

            thread = threading.Thread(target=other)
            thread.start()
            go.release()
            state["in_call"] = True
            long_call(LONG_CALLS[name])
            state["in_call"] = False
            thread.join()
            if state["seen"]:
                break
    finally:
        sys.setswitchinterval(interval)
    assert state["seen"] is True, "no other thread ran while the library worked"
