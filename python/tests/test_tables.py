"""The module's tables equal pidromes-scan's, byte for byte once written as TSV: files, several
files, .ycd sets, and digits in memory of every kind."""

import numpy as np
import pytest

import pidromes
from conftest import FIXTURES, cli_tsv, digit_text

# (name, seed, digits, base, spliced palindromes and runs)
INPUTS = [
    ("tiny", 1, 14, 10, False),
    ("decimal", 2, 30_000, 10, True),
    ("hex", 3, 20_000, 16, True),
    ("binary", 4, 5_000, 2, False),
    ("base36", 5, 8_000, 36, True),
]


@pytest.mark.parametrize("name, seed, count, base, runs", INPUTS, ids=[i[0] for i in INPUTS])
def test_file_table_is_the_command_lines(write, name, seed, count, base, runs):
    text = digit_text(seed, count, base, runs)
    if base != 10:
        text = text[2:]  # "3." is no integer part of these bases
    path = write("digits.txt", text)
    options = [] if base == 10 else ["--base", str(base)]
    table = pidromes.scan(path, base=None if base == 10 else base, threads=2)
    assert table.to_tsv() == cli_tsv([path], *options)
    assert (table.digits, table.base, table.inputs) == (count, base, (str(path),))


@pytest.mark.parametrize(
    "options, keywords",
    [
        (["-n", "1000"], {"limit": 1000}),
        (["-n", "0"], {"limit": 0}),
        (["--raw"], {"raw": True}),
        (["--raw", "-n", "500"], {"raw": True, "limit": 500}),
        (["-j", "1"], {"threads": 1}),
    ],
)
def test_options_are_the_command_lines(write, options, keywords):
    path = write("pi.txt", digit_text(6, 12_000, runs=True) + "\n")
    table = pidromes.scan(path, **keywords)
    assert table.to_tsv() == cli_tsv([path], *options)
    assert table.limit == keywords.get("limit") and table.raw == keywords.get("raw", False)


def test_several_files_are_one_sequence(write):
    text = digit_text(7, 40_000, runs=True)
    cuts = [0, 1, 9_000, 9_001, 25_000, len(text)]  # the integer part cut off, a one-byte file
    paths = [write(f"part-{i}.txt", text[a:b]) for i, (a, b) in enumerate(zip(cuts, cuts[1:]))]
    table = pidromes.scan([str(p) for p in paths])
    assert table.to_tsv() == cli_tsv(paths) == cli_tsv([write("whole.txt", text)])
    assert table.inputs == tuple(map(str, paths))


@pytest.mark.parametrize("folder", ["pi-dec-3files", "pi-hex-3files", "pi-dec-single"])
def test_ycd_set_is_the_command_lines(folder):
    files = sorted((FIXTURES / "ycd" / folder).glob("*.ycd"), reverse=True)  # any order
    table = pidromes.scan(files, limit=400_000)
    assert table.to_tsv() == cli_tsv(files, "-n", "400000")
    assert table.base == (16 if "hex" in folder else 10)


def memory_forms(text):
    """The text's digits in each form scan_digits takes, and whether it may be read in place."""
    raw = text.encode()
    values = np.frombuffer(raw[2:], dtype=np.uint8) - ord("0")
    doubled = np.repeat(np.frombuffer(raw, dtype=np.uint8), 2)[::2]  # not contiguous: copied
    return {
        "str": text,
        "bytes": raw,
        "bytearray": bytearray(raw),
        "memoryview": memoryview(raw),
        "numpy characters": np.frombuffer(raw, dtype=np.uint8),
        "numpy values": values,
        "numpy strided": doubled,
    }


@pytest.mark.parametrize("form", list(memory_forms("3.1")))
@pytest.mark.parametrize("seed, count", [(8, 1), (9, 50_000)])
def test_digits_in_memory_are_the_files_table(write, form, seed, count):
    text = digit_text(seed, count, runs=True)
    table = pidromes.scan_digits(memory_forms(text)[form], threads=2)
    assert table.to_tsv() == cli_tsv([write("digits.txt", text)])
    assert (table.digits, table.inputs) == (count, ())


def test_values_of_another_base_and_a_limit(write):
    text = digit_text(10, 9_000, base=16, runs=True)[2:]
    values = np.array([int(c, 16) for c in text], dtype=np.uint8)
    table = pidromes.scan_digits(values, base=16, limit=7_000)
    assert table.to_tsv() == cli_tsv([write("hex.txt", text)], "--base", "16", "-n", "7000")


def test_rows_and_dataframe_hold_the_engines_numbers(write):
    text = digit_text(11, 20_000, runs=True)
    table = pidromes.scan_digits(text)
    lines = cli_tsv([write("d.txt", text)]).splitlines()
    assert len(table) == len(lines) - 1
    frame = table.to_pandas()
    assert list(frame.columns) == list(pidromes.Table.columns)
    assert [str(t) for t in frame.dtypes] == ["uint64", "uint64", "UInt64", "UInt64", "float64", "float64", "float64"]
    for row, line, (_, record) in zip(table, lines[1:], frame.iterrows()):
        cells = line.split("\t")
        assert [("" if v is None else v) for v in row[:4]] == [int(c) if c else "" for c in cells[:4]]
        assert [("" if v is None else v) for v in row[4:]] == [float(c) if c else "" for c in cells[4:]]
        assert [None if v is None else v for v in row] == [
            None if (v is None or v is pd_na() or v != v) else v for v in record.tolist()
        ]
    assert table[-1].count == 0 and table[-2].count == 0 and table[-1].median_gap is None


def pd_na():
    import pandas

    return pandas.NA


def test_digits_in_memory_over_many_blocks(write):
    # Past 2 Mi digits: blocks of 1 Mi joined, palindromes across their edges, each thread's
    # margins read from the caller's buffer.
    text = digit_text(18, (2 << 20) + 12_345, runs=True)
    edge = 2 + (1 << 20)  # the first byte of the second block
    text = text[: edge - 30] + "0123456789" * 3 + "9876543210" * 3 + text[edge + 30 :]
    expected = cli_tsv([write("big.txt", text)])
    characters = np.frombuffer(text.encode(), dtype=np.uint8)
    for digits in (characters, characters[2:] - ord("0"), text):
        assert pidromes.scan_digits(digits, threads=2).to_tsv() == expected


@pytest.mark.parametrize(
    "array, text",
    [
        ([9] * 40, "9" * 40),  # values that are all tabs
        ([9, 10, 13, 1, 4, 1, 5], None),  # values that start as white space (base 16 below)
        (list(b"+3.1415926535"), "+3.1415926535"),  # characters, a sign first
        (list(b"\n 14159 26535"), "\n 14159 26535"),  # characters after white space
        (list(b".14159 26535"), ".14159 26535"),  # characters, a point first
        (list(b"\t\n"), "\t\n"),  # white space alone, of no digit: characters
    ],
)
def test_numpy_arrays_told_as_values_or_characters(write, array, text):
    base = 16 if text is None else 10
    if text is None:
        text = "".join("0123456789abcdef"[v] for v in array)
    table = pidromes.scan_digits(np.array(array, dtype=np.uint8), base=base)
    options = [] if base == 10 else ["--base", str(base)]
    assert table.to_tsv() == cli_tsv([write("d.txt", text)], *options)
