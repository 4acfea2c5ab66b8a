"""plot(): the chart pidromes-plot draws, with matplotlib, as two axes a notebook shows inline."""

import math

COUNT_COLOUR = "tab:blue"
EXPECTED_COLOUR = "tab:orange"
ZERO_COLOUR = "tab:red"
GAP_COLOUR = "0.55"
Z_EDGE = 10  # a z beyond this either way is drawn at the edge, as an open triangle


def _rows(table):
    """(title, rows as dicts of the columns) of a Table or of its to_pandas() DataFrame."""
    if hasattr(table, "to_pandas"):
        source = ", ".join(table.inputs) if table.inputs else "digits in memory"
        title = f"Palindromes in {source}: {table.digits:,} digits, base {table.base}"
        return title, [row._asdict() for row in table]
    records = table.to_dict("records")
    for record in records:
        for name, value in record.items():
            if value is None or (isinstance(value, float) and math.isnan(value)) or str(value) == "<NA>":
                record[name] = None
    return "Palindromes", records


def _count_panel(ax, rows):
    """Counts and expected counts per length on a log scale, the median gap on the right; a zero
    has no place on a log scale and is a red triangle at a floor below every value, ticked 0."""
    lengths = [row["length"] for row in rows]
    counts = [row["count"] for row in rows]
    expected = [row["expected_count"] for row in rows]
    shown = [c for c in counts if c > 0] + [e for e in expected if e is not None and e > 0]
    low = min(shown) if shown else 1.0
    floor = 10 ** (math.floor(math.log10(low)) - 1)
    ax.set_yscale("log")
    ax.plot(lengths, [c if c > 0 else math.nan for c in counts], "o-", color=COUNT_COLOUR, label="counted")
    ax.plot(lengths, [e if e is not None and e > 0 else math.nan for e in expected], "s--",
            color=EXPECTED_COLOUR, markerfacecolor="none", label="expected of random digits")
    zeros = [length for length, count in zip(lengths, counts) if count == 0]
    if zeros:
        ax.plot(zeros, [floor] * len(zeros), "v", color=ZERO_COLOUR, markersize=9, label="none counted")
        ticks = [t for t in ax.get_yticks() if t > floor]
        ax.set_yticks([floor] + ticks, ["0"] + [f"$10^{{{round(math.log10(t))}}}$" for t in ticks])
        ax.set_ylim(floor / 2, max(shown) * 3 if shown else 10)
    ax.set_ylabel("palindromes")
    gaps = [(row["length"], row["median_gap"]) for row in rows if row["median_gap"] is not None]
    handles = ax.get_legend_handles_labels()[0]
    if gaps:
        right = ax.twinx()
        handles += right.plot([g[0] for g in gaps], [g[1] for g in gaps], "^", color=GAP_COLOUR,
                              label="median gap (right)")
        right.set_ylabel("median gap", color=GAP_COLOUR)
        right.tick_params(axis="y", colors=GAP_COLOUR)
        if all(g[1] > 0 for g in gaps):
            right.set_yscale("log")
    # Above the panel, where no point can lie under it.
    ax.legend(handles=handles, loc="lower center", bbox_to_anchor=(0.5, 1.0), ncol=len(handles),
              fontsize="small", frameon=False)
    ax.grid(True, which="major", alpha=0.3)


def _z_panel(ax, rows):
    """Each count's z score on a linear scale, the band |z| <= 2 shaded, each z outside it written
    by its point; a z beyond the edge an open triangle there."""
    ax.axhspan(-2, 2, color="0.9", label="|z| ≤ 2")
    ax.axhline(0, color="0.6", linewidth=0.8)
    points = [(row["length"], row["z_score"]) for row in rows if row["z_score"] is not None]
    inside = [(x, z) for x, z in points if abs(z) <= Z_EDGE]
    ax.plot([x for x, _ in inside], [z for _, z in inside], "o", color=COUNT_COLOUR)
    beyond = [(x, math.copysign(Z_EDGE, z)) for x, z in points if abs(z) > Z_EDGE]
    if beyond:
        ax.plot([x for x, _ in beyond], [z for _, z in beyond], "^", markerfacecolor="none", color=ZERO_COLOUR)
    for x, z in points:
        if abs(z) > 2:
            ax.annotate(f"{z:.1f}", (x, max(-Z_EDGE, min(Z_EDGE, z))), textcoords="offset points",
                        xytext=(4, 4), fontsize="small")
    top = max([2.5] + [abs(z) for _, z in inside] + ([Z_EDGE] if beyond else []))
    ax.set_ylim(-top * 1.15, top * 1.15)
    ax.set_ylabel("z score")
    ax.set_xlabel("palindrome length")
    ax.grid(True, axis="x", alpha=0.3)


def plot(table, ax=None):
    """Draws `table` (a Table, or its to_pandas() DataFrame) as pidromes-plot does: above, the
    palindromes counted per length against the count expected of random digits (log scale; a count
    of 0 a red triangle at a tick marked 0) with the median gap on the right; below, the z score of
    each count with the band |z| <= 2 shaded. `ax`: a pair of axes (above, below) to draw in; by
    default a new figure's. Returns the pair."""
    title, rows = _rows(table)
    if ax is None:
        import matplotlib.pyplot as plt

        figure, ax = plt.subplots(2, 1, sharex=True, figsize=(9, 7), gridspec_kw={"height_ratios": [3, 2]})
        figure.suptitle(title)
    else:
        ax[0].figure.suptitle(title)
    above, below = ax
    _count_panel(above, rows)
    _z_panel(below, rows)
    lengths = [row["length"] for row in rows]
    if lengths:
        below.set_xticks(range(min(lengths), max(lengths) + 1, max(1, (max(lengths) - min(lengths)) // 12 + 1)))
    return above, below
