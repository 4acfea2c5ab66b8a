"""What the module's tests share: pidromes-scan to compare with, the .ycd fixtures, generated digits."""

import os
import random
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
SCAN = os.environ.get("PIDROMES_SCAN", str(ROOT / "build" / "programs" / "pidromes-scan"))
FIXTURES = Path(os.environ.get("PIDROMES_FIXTURES", str(ROOT / "tests" / "fixtures")))


def run_scan(paths, *options):
    """pidromes-scan's run on `paths`: (status, standard output, standard error)."""
    done = subprocess.run([SCAN, "--quiet", *options, *map(str, paths)], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def cli_tsv(paths, *options):
    status, out, err = run_scan(paths, "-f", "tsv", *options)
    assert status == 0, err
    return out


def digit_text(seed, count, base=10, runs=False):
    """`count` random digits of `base` after "3.", with long palindromes and runs of one digit
    spliced in when `runs`, so that rows from length 24 on are not all empty."""
    rng = random.Random(seed)
    alphabet = "0123456789abcdefghijklmnopqrstuvwxyz"[:base]
    digits = rng.choices(alphabet, k=count)
    if runs and count > 200:
        for _ in range(3):
            at = rng.randrange(count - 100)
            half = [rng.choice(alphabet) for _ in range(rng.randrange(12, 40))]
            piece = half + half[-2::-1]
            digits[at : at + len(piece)] = piece
        at = rng.randrange(count - 60)
        digits[at : at + 50] = ["7" if base > 7 else "1"] * 50
    return "3." + "".join(digits[:count])


@pytest.fixture
def write(tmp_path):
    """Writes text into a file of tmp_path and returns its path."""

    def write_file(name, text):
        path = tmp_path / name
        path.write_bytes(text.encode() if isinstance(text, str) else text)
        return path

    return write_file
