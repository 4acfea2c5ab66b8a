"""The table of one scan: the rows pidromes-scan reports and the facts of the scan."""

from collections import namedtuple

COLUMNS = ("length", "count", "median_gap", "first_position", "expected_count", "expected_sd", "z_score")

# One row: the TSV's columns, None where the TSV's cell is empty.
Row = namedtuple("Row", COLUMNS)


class Table:
    """The rows of a scan, up to the second of the first two lengths in a row with no palindrome,
    as pidromes-scan reports them: len(), indexing and iteration give Row tuples.

    digits: the digits analysed; base: their base (a .ycd set's own); inputs: the paths read, in
    order (empty for digits in memory); raw, limit: how they were read."""

    __slots__ = ("_scanned", "inputs", "raw", "limit")

    def __init__(self, scanned, inputs, raw, limit):
        self._scanned = scanned
        self.inputs = tuple(inputs)
        self.raw = raw
        self.limit = limit

    @property
    def digits(self):
        return self._scanned.digits

    @property
    def base(self):
        return self._scanned.base

    columns = COLUMNS

    def __len__(self):
        return len(self._scanned)

    def __getitem__(self, index):
        if isinstance(index, slice):
            return [self[i] for i in range(*index.indices(len(self)))]
        if index < 0:
            index += len(self)
        if not 0 <= index < len(self):
            raise IndexError("row index out of range")
        return Row(*self._scanned.row(index))

    def __iter__(self):
        return (Row(*row) for row in self._scanned.rows())

    def __repr__(self):
        source = ", ".join(self.inputs) if self.inputs else "digits in memory"
        return f"<pidromes.Table of {source}: {self.digits} digits, base {self.base}, {len(self)} rows>"

    def to_tsv(self):
        """The table as `pidromes-scan -f tsv` writes it, byte for byte."""
        return self._scanned.tsv()

    def to_pandas(self):
        """A DataFrame of the rows: length and count as uint64, median_gap and first_position as
        pandas' nullable UInt64 (<NA> where there is none), the expected count, its deviation and
        the z score as float64 (NaN where there is none)."""
        import pandas

        rows = self._scanned.rows()
        column = dict(zip(COLUMNS, zip(*rows))) if rows else {name: () for name in COLUMNS}
        whole = {"length": "uint64", "count": "uint64", "median_gap": "UInt64", "first_position": "UInt64"}
        data = {}
        for name in COLUMNS:
            values = list(column[name])
            if name in whole:
                data[name] = pandas.array(values, dtype=whole[name])
            else:
                data[name] = pandas.array([float("nan") if v is None else v for v in values], dtype="float64")
        return pandas.DataFrame(data)
