"""Palindromes in the digits of π and other numbers: pidromes-scan's table from Python.

    >>> import pidromes
    >>> table = pidromes.scan("pi_50m.txt")             # a file, or a list of them read as one
    >>> table = pidromes.scan_digits(mpmath_digits)     # digits in memory: str, bytes, numpy uint8
    >>> table.to_pandas()                               # length, count, median_gap, ..., z_score
    >>> pidromes.plot(table)                            # counts against chance, and the z scores

A scan releases the GIL while it runs; Ctrl-C (KeyboardInterrupt) ends it within one block of
digits. Bad inputs and options raise InputError (a ValueError) saying what pidromes-scan says; a
file that can't be opened or read raises OSError with its errno; memory running out, MemoryError.
"""

from ._pidromes import InputError
from ._plot import plot
from ._table import Row, Table
from ._arguments import scan, scan_digits

__all__ = ["scan", "scan_digits", "plot", "Table", "Row", "InputError"]
