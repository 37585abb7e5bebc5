"""What the tests of the velmora package share: the command line, data files, bit comparisons."""

import csv
import io
import os
import pathlib
import subprocess

import numpy as np

SOURCE_DIR = pathlib.Path(os.environ.get("VELMORA_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
CLI = str(pathlib.Path(os.environ.get("VELMORA_CLI", SOURCE_DIR / "build" / "src" / "cli" / "velmora")).resolve())

# The 108 lines of a data file holding the default inputs (line 21 is the speed).
DEFAULT_LINES = (
    ["1.0", "0.4", "0.0005", "0.001", "-2000.0", "0.25", "-0.0213", "2.92", "10.0"]  # coating mixture
    + ["1.37", "0.3", "0.00069"]  # base film
    + ["7600.0", "72.1", "4.18295", "1261.46", "221.982"]  # solvent
    + ["0.0143", "0.01", "0.6", "0.8", "20.0", "180.0", "20.0", "20.0", "0.0", "9.0", "9.0"]  # zone 1
    + ["10", "5.0"]  # accuracy
    + ["100.0", "40.0", "40.0", "0.0", "40.0", "9.0"]  # zone 2
    + ["200.0", "50.0", "50.0", "0.0", "40.0", "9.0"]  # zone 3
    + ["100.0", "60.0", "60.0", "0.0", "40.0", "9.0"]  # zone 4
)
DEFAULT_LINES += [""] * (108 - len(DEFAULT_LINES))
SPEED_LINE = 21


def write_datafile(path, replaced=None):
    """A data file of the default inputs with some lines' values replaced (line -> text)."""
    values = list(DEFAULT_LINES)
    for line, value in (replaced or {}).items():
        values[line - 1] = value
    path.write_bytes("".join(f"value {i + 1} = {v}\r\n" for i, v in enumerate(values)).encode("ascii"))
    return path


def velmora_cli(cwd, *args):
    """Runs the velmora command in cwd: (exit status, stdout, stderr)."""
    done = subprocess.run(
        [CLI, *map(str, args)],
        cwd=cwd,
        capture_output=True,
        env=dict(os.environ, LC_ALL="C"),
        stdin=subprocess.DEVNULL,
    )
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def cli_knows(option, command="run"):
    """True when `velmora <command> --help` lists the option."""
    status, out, _ = velmora_cli(".", command, "--help")
    return status == 0 and option in out


def bits(values):
    """The IEEE bits of doubles, so that comparisons tell -0 from 0 and compare to the last bit."""
    return np.ascontiguousarray(np.asarray(values, dtype=np.float64)).view(np.uint64)


def csv_columns(text):
    """A CSV text as header -> list of cell texts."""
    rows = list(csv.reader(io.StringIO(text, newline="")))
    return {name: [row[i] for row in rows[1:]] for i, name in enumerate(rows[0])}
