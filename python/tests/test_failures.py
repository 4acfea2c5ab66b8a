"""Failures are Python exceptions saying what pidromes-scan says: InputError (a ValueError) with the
input and byte offset, OSError with its errno, MemoryError."""

import errno
import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import pidromes
from conftest import FIXTURES, run_scan

# (file contents, scan keywords, the command line's options, offset)
BAD_FILES = [
    ("3.14159x26", {}, [], 7),
    ("3.1415\n9265 3589\r\n79;", {}, [], 20),
    ("3.0110210", {"base": 2}, ["--base", "2"], 0),  # 3 is no binary digit
    ("3.14159g", {"base": 16}, ["--base", "16"], 7),
    ("12345678901234567890", {"base": 8}, ["--base", "8"], 7),
]


@pytest.mark.parametrize("text, keywords, options, offset", BAD_FILES)
def test_bad_byte_in_a_file(write, text, keywords, options, offset):
    path = write("bad.txt", text)
    with pytest.raises(pidromes.InputError) as raised:
        pidromes.scan(path, **keywords)
    status, out, err = run_scan([path], *options)
    assert (status, out) == (1, "")
    assert isinstance(raised.value, ValueError)
    assert "pidromes-scan: " + str(raised.value) + "\n" == err
    assert (raised.value.input, raised.value.offset) == (str(path), offset)


def test_bad_byte_in_the_second_file_names_it(write):
    first, second = write("a.txt", "3.1415"), write("b.txt", "9265x")
    with pytest.raises(pidromes.InputError) as raised:
        pidromes.scan([first, second])
    assert "pidromes-scan: " + str(raised.value) + "\n" == run_scan([first, second])[2]
    assert (raised.value.input, raised.value.offset) == (str(second), 4)


@pytest.mark.parametrize(
    "digits, keywords, offset, says",
    [
        ("3.14159;26", {}, 7, "digits in memory: byte offset 7: ';' is not a base-10 digit"),
        (b"3.1\x004", {}, 3, "digits in memory: byte offset 3: byte 0x00 is not a base-10 digit"),
        (np.array([3, 1, 4, 1, 5, 10, 2], dtype=np.uint8), {}, 5,
         "digits in memory: byte offset 5: the value 10 is not a base-10 digit"),
        (np.array([1, 0, 1, 2], dtype=np.uint8), {"base": 2}, 3,
         "digits in memory: byte offset 3: the value 2 is not a base-2 digit"),
    ],
)
def test_bad_digit_in_memory(digits, keywords, offset, says):
    with pytest.raises(pidromes.InputError) as raised:
        pidromes.scan_digits(digits, **keywords)
    assert (str(raised.value), raised.value.input, raised.value.offset) == (says, None, offset)


@pytest.mark.parametrize(
    "keywords, says",
    [
        ({"base": 1}, "base must be 2 to 36, not 1"),
        ({"base": 37}, "base must be 2 to 36, not 37"),
        ({"threads": 0}, "threads must be 1 to 1024, not 0"),
        ({"limit": -1}, "limit must be 0 to 18446744073709551615, not -1"),
        ({"limit": 2.5}, "limit must be a whole number, not 2.5"),
    ],
)
def test_bad_option(write, keywords, says):
    path = write("pi.txt", "3.14159")
    for call in (lambda: pidromes.scan(path, **keywords), lambda: pidromes.scan_digits("3.14", **keywords)):
        with pytest.raises(pidromes.InputError, match=f"^{says}$") as raised:
            call()
        assert (raised.value.input, raised.value.offset) == (None, None)


def test_inputs_that_cant_be_used_that_way(write):
    ycd = sorted((FIXTURES / "ycd" / "pi-dec-3files").glob("*.ycd"))
    cases = [
        (lambda: pidromes.scan(ycd, raw=True), [*ycd], ["--raw"]),
        (lambda: pidromes.scan(ycd, base=16), [*ycd], ["--base", "16"]),
        (lambda: pidromes.scan([ycd[0], write("t.txt", "3.14")]), [ycd[0], write("t.txt", "3.14")], []),
    ]
    for call, paths, options in cases:
        with pytest.raises(pidromes.InputError) as raised:
            call()
        status, _, err = run_scan(paths, *options)
        assert status in (1, 2) and "pidromes-scan: " + str(raised.value) + "\n" == err
    pi = write("pi.txt", "3.14")
    with pytest.raises(pidromes.InputError, match=f"^{pi} is named twice: each input is read once$"):
        pidromes.scan([pi, str(pi)])
    with pytest.raises(pidromes.InputError, match="^no input given$"):
        pidromes.scan([])


def test_files_that_cant_be_opened(tmp_path):
    for path, number, kind in [
        (tmp_path / "missing.txt", errno.ENOENT, FileNotFoundError),
        (tmp_path, errno.EISDIR, IsADirectoryError),
    ]:
        with pytest.raises(kind) as raised:
            pidromes.scan(path)
        assert (raised.value.errno, raised.value.filename) == (number, str(path))
        assert raised.value.strerror == run_scan([path])[2].split(f"{path}: ", 1)[1].rstrip("\n")


def test_wrong_kinds_of_digits():
    for digits in (np.zeros(4, dtype=np.float64), np.zeros(4, dtype=np.uint16), 314, ["3", "1"]):
        with pytest.raises(TypeError):
            pidromes.scan_digits(digits)
    with pytest.raises(TypeError):
        pidromes.scan("3.14", progress="yes")


def test_memory_running_out_is_memory_error():
    # In a process of its own, whose address space is capped just above what it has.
    script = textwrap.dedent(
        """
        import resource, numpy, pidromes
        digits = numpy.random.default_rng(1).integers(0, 10, 4_000_000, dtype=numpy.uint8)
        with open("/proc/self/status") as status:
            size = next(int(l.split()[1]) for l in status if l.startswith("VmSize")) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (size + (1 << 20), resource.RLIM_INFINITY))
        try:
            pidromes.scan_digits(digits, threads=1)
        except MemoryError:
            print("MemoryError")
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=os.environ)
    assert (done.returncode, done.stdout) == (0, "MemoryError\n"), done.stderr
