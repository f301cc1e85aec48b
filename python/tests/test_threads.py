"""Conversions on many threads: the same listings as on one, and the interpreter lock let go while
the library works, so that they run side by side."""

from __future__ import annotations

import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import toktxt
from conftest import corpus_programs, require_corpus

OPTIONS = [{}, {"protected": True, "code_page": 437}, {"protected": True, "gwbasic": True},
           {"protected": True, "code_page": 850, "lf": True}]  # fmt: skip


def listings(program: bytes):
    made = []
    for keywords in OPTIONS:
        try:
            made.append(toktxt.annotate(program, **keywords))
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


def test_the_lock_is_let_go_during_a_call():
    """Another thread runs while one call is in the library. The other thread may take the lock
    only when this one lets it go: with a switch interval far longer than the test, only the call
    does. A call of some 20 ms (the kind of a 32 MB text, read to its end) leaves time for the
    other thread to wake; it is tried a few times, for a machine under load."""
    text = b"10 PRINT 1\r\n" * ((32 << 20) // 12)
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
            assert toktxt.kind(text).kind == "text"
            state["in_call"] = False
            thread.join()
            if state["seen"]:
                break
    finally:
        sys.setswitchinterval(interval)
    assert state["seen"] is True, "no other thread ran while the library worked"
