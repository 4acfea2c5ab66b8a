"""Scans as a notebook runs them: interrupted by Ctrl-C, side by side in threads, with progress."""

import _thread
import os
import random
import threading
import time

import numpy as np

import pidromes
from conftest import cli_tsv, digit_text


def tasks():
    """The threads of this process, Python's and the engine's."""
    return len(os.listdir("/proc/self/task"))


def tasks_once_settled(wanted, seconds=5):
    """tasks(), once it is `wanted` or `seconds` have passed: a thread joined (by Python or by the
    engine) may still be listed for a moment while the kernel ends it."""
    deadline = time.monotonic() + seconds
    while tasks() != wanted and time.monotonic() < deadline:
        time.sleep(0.01)
    return tasks()


def endless_pipe():
    """A path that reads random digits without end, and a function that stops its writer."""
    read_end, write_end = os.pipe()
    stop = threading.Event()
    block = "".join(random.Random(12).choices("0123456789", k=1 << 16)).encode()

    def write():
        with os.fdopen(write_end, "wb", buffering=0) as out:
            try:
                while not stop.is_set():
                    out.write(block)
            except BrokenPipeError:
                pass

    writer = threading.Thread(target=write, daemon=True)
    writer.start()

    def close():
        stop.set()
        os.close(read_end)
        writer.join(10)
        assert not writer.is_alive()

    return f"/proc/self/fd/{read_end}", close


def test_interrupt_ends_a_scan_and_the_next_one_works(write):
    before = tasks()
    path, close = endless_pipe()
    seen = []
    started = threading.Event()

    def progress(done, total):
        seen.append(done)
        started.set()

    def interrupt():
        started.wait(30)
        time.sleep(0.05)
        _thread.interrupt_main()  # as Ctrl-C does

    interrupter = threading.Thread(target=interrupt)
    interrupter.start()
    try:
        pidromes.scan(path, threads=2, progress=progress)
    except KeyboardInterrupt:
        interrupted = True
    else:
        interrupted = False
    interrupter.join()
    close()
    assert interrupted and len(seen) > 0
    assert tasks_once_settled(before) == before  # nothing left running: no reading or scanning thread
    small = write("pi.txt", digit_text(13, 3_000))
    assert pidromes.scan(small).to_tsv() == cli_tsv([small])


def test_two_threads_scan_side_by_side(write):
    texts = [digit_text(14, 300_000, runs=True), digit_text(15, 200_000, base=16, runs=True)[2:]]
    expected = [cli_tsv([write("a.txt", texts[0])]), cli_tsv([write("b.txt", texts[1])], "--base", "16")]
    got = [None, None]

    def run(i):
        for _ in range(3):
            table = pidromes.scan_digits(texts[i], base=16 if i else None, threads=2)
            got[i] = table.to_tsv() if got[i] in (None, table.to_tsv()) else "tables differ between runs"

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert got == expected


def test_progress_counts_up_to_the_total(write):
    text = digit_text(16, 3 << 20)
    calls = []
    pidromes.scan(write("big.txt", text), progress=lambda done, total: calls.append((done, total)))
    assert len(calls) >= 2
    assert all(total == len(text) for _, total in calls) and calls[-1][0] == len(text)
    assert [done for done, _ in calls] == sorted(done for done, _ in calls)
    memory_calls = []
    pidromes.scan_digits(np.frombuffer(text.encode(), np.uint8), progress=lambda d, t: memory_calls.append((d, t)))
    assert memory_calls[-1] == (len(text), len(text))


def test_progress_callable_that_raises_ends_the_scan(write):
    path = write("big.txt", digit_text(17, 3 << 20))

    def progress(done, total):
        raise RuntimeError(f"stopped at {done}")

    try:
        pidromes.scan(path, progress=progress)
    except RuntimeError as error:
        assert str(error).startswith("stopped at ")
    else:
        raise AssertionError("the scan went on")
    pidromes.scan(path, progress=True)  # a tqdm bar, which must not fail
