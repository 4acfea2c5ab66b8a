"""scan() and scan_digits(): the arguments checked and named as pidromes-scan names its options, and
progress shown, around the compiled scans."""

import importlib.util
import operator
import os
import sys

from . import _pidromes
from ._table import Table


def _input_error(message):
    """InputError about an option or the arguments: no input, no offset."""
    error = _pidromes.InputError(message)
    error.input = error.offset = None
    return error


def _whole(name, value, least, most):
    """value as an int from least to most, or InputError naming the option."""
    try:
        number = operator.index(value)
    except TypeError:
        raise _input_error(f"{name} must be a whole number, not {value!r}") from None
    if not least <= number <= most:
        raise _input_error(f"{name} must be {least} to {most}, not {number}")
    return number


def _options(base, limit, threads):
    return (
        10 if base is None else _whole("base", base, 2, 36),
        None if limit is None else _whole("limit", limit, 0, 2**64 - 1),
        0 if threads is None else _whole("threads", threads, 1, 1024),
    )


class _Progress:
    """What the compiled scan calls with (bytes read, bytes in all): the caller's callable, a tqdm
    bar for progress=True (none where tqdm is not installed), or nothing."""

    def __init__(self, progress, description):
        self.bar = None
        self.call = None
        if progress is True:
            try:
                # A notebook's widget bar where ipywidgets is installed, else the text bar, which a
                # notebook shows as well.
                if importlib.util.find_spec("ipywidgets") is not None:
                    from tqdm.auto import tqdm
                else:
                    from tqdm import tqdm
            except ImportError:
                return
            self.bar = tqdm(total=None, unit="B", unit_scale=True, unit_divisor=1024, desc=description)
            self.call = self._advance
        elif callable(progress):
            self.call = progress
        elif progress not in (None, False):
            raise TypeError(f"progress must be True, False, None or a callable, not {progress!r}")

    def _advance(self, done, total):
        if total is not None and self.bar.total != total:
            self.bar.total = total
        self.bar.update(done - self.bar.n)

    def __enter__(self):
        return self.call

    def __exit__(self, *failure):
        if self.bar is not None:
            self.bar.close()


def scan(paths, *, base=None, limit=None, threads=None, raw=False, progress=None):
    """The table of the digit files `paths` (a path, str or os.PathLike, or a list of them read as
    one sequence, as pidromes-scan joins them; .ycd sets included).

    base: 2 to 36 (default 10; a .ycd set's own base is taken, another refused); limit: analyse the
    first `limit` digits only; threads: default one per core; raw: read as the fixed programs do
    (the first two bytes skipped, every later byte a digit); progress: True for a progress bar, or
    a callable given (bytes read, bytes in all).

    Raises InputError for a bad byte, option or file set (with .input and .offset), OSError when a
    file can't be opened or read, MemoryError, KeyboardInterrupt when interrupted."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        paths = [paths]
    paths = list(paths)
    if not paths:
        raise _input_error("no input given")
    names = [os.fsdecode(path) for path in paths]
    seen = set()
    for name in names:
        if name in seen:
            raise _input_error(f"{name} is named twice: each input is read once")
        seen.add(name)
    chosen_base, limit, threads = _options(base, limit, threads)
    with _Progress(progress, names[0] if len(names) == 1 else f"{len(names)} files") as call:
        scanned = _pidromes.scan_paths(
            [os.fsencode(path) for path in paths], names, chosen_base, base is not None, limit, threads,
            bool(raw), call)
    return Table(scanned, names, bool(raw), limit)


def _held_bytes(digits):
    """digits as what the compiled scan reads in place, and how: a str, or a contiguous buffer of
    bytes (a numpy array of another layout is copied), read as text, or as either text or values
    for a numpy uint8 array."""
    if isinstance(digits, str):
        return digits, "text"
    numpy = sys.modules.get("numpy")  # an array's module is loaded already, if it is one
    if numpy is not None and isinstance(digits, numpy.ndarray):
        dtype = digits.dtype
        if dtype.itemsize != 1 or dtype.kind not in ("u", "i", "S"):
            raise TypeError(f"a numpy array of digits must be of uint8, not {dtype}")
        if not digits.flags["C_CONTIGUOUS"]:
            digits = digits.copy(order="C")
        return digits, "either"
    try:
        view = memoryview(digits)
    except TypeError:
        raise TypeError(
            f"digits must be a str, bytes, bytearray, memoryview or numpy uint8 array, not {type(digits).__name__}"
        ) from None
    if view.itemsize != 1:
        raise TypeError(f"digits must be bytes, one per byte, not items of {view.itemsize} bytes")
    return (view if view.c_contiguous else view.tobytes()), "text"


def scan_digits(digits, *, base=None, limit=None, threads=None, progress=None):
    """The table of digits held in memory, read as a digit file's text is read (an integer part
    and white space skipped): a str, bytes, bytearray or memoryview, or a numpy uint8 array of
    either characters or digit values 0 to base - 1: values when the first byte that is not
    white space (tab, LF, CR, space) lies below '+', since a text's first is a sign, a point or a
    digit (or, for white space alone, when every byte is a value of the base).
    Nothing is copied but a non-contiguous array, which must not change while it is scanned
    (another thread may run meanwhile).

    Options and exceptions as scan(); an InputError's input is None and its offset counts from the
    first byte."""
    held, kind = _held_bytes(digits)
    chosen_base, limit, threads = _options(base, limit, threads)
    with _Progress(progress, "digits") as call:
        scanned = _pidromes.scan_memory(held, kind, chosen_base, limit, threads, call)
    return Table(scanned, (), False, limit)
