"""What the package does to the user's files and to a long sweep cut short."""

import json
import os
import signal
import subprocess
import sys
import time

import pytest

import velmora
from conftest import write_datafile


def test_to_csv_never_writes_over_the_data_file(tmp_path):
    data = write_datafile(tmp_path / "d.dat")
    original = data.read_bytes()
    (tmp_path / "link.dat").symlink_to(data)
    os.link(data, tmp_path / "hard.dat")
    run = velmora.run(data, z_increment=10)
    for name in ("d.dat", "link.dat", "hard.dat"):
        with pytest.raises(ValueError, match="is the data file"):
            run.to_csv(tmp_path / name)
    assert data.read_bytes() == original


def test_to_csv_is_written_whole_or_not_at_all(tmp_path):
    run = velmora.run(z_increment=10)
    target = tmp_path / "run.csv"
    target.write_bytes(b"older\r\n")
    with pytest.raises(OSError, match="Is a directory"):
        run.to_csv(tmp_path)
    with pytest.raises(OSError, match="No space left on device"):
        run.to_csv("/dev/full")
    assert target.read_bytes() == b"older\r\n"
    run.to_csv(target)
    assert target.read_bytes() == run.csv().encode("ascii")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["run.csv"]


# A sweep far too long to finish, in a process of its own: it says when it is under way and
# prints what the KeyboardInterrupt carried and when it came.
SWEEP = """
import json, sys, time, velmora
print("started", flush=True)
try:
    velmora.sweep(vary={"speed": (0.5, 1.5, 1000000)}, jobs=1, z_increment=10)
except KeyboardInterrupt as interrupt:
    caught = time.monotonic()
    rows = getattr(interrupt, "rows", None)  # absent when Ctrl-C came before the sweep began
    if rows is not None:
        rows = [int(r["case"]) for r in (rows.to_dict("records") if hasattr(rows, "to_dict") else rows)]
    print(json.dumps({"caught": caught, "cases": rows}), flush=True)
"""


def interrupted(script, *args):
    """Runs script in a process of its own, sends it Ctrl-C three seconds after it says it has
    started (well into its work, also on a busy machine), and gives what it printed then, as
    JSON, with the time the signal was sent."""
    child = subprocess.Popen([sys.executable, "-c", script, *args], stdout=subprocess.PIPE, text=True,
                             env=os.environ)
    try:
        assert child.stdout.readline().strip() == "started"
        time.sleep(3)
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=60)
    finally:
        child.kill()
    return json.loads(out), sent


def test_ctrl_c_stops_a_sweep_at_once_and_keeps_its_rows():
    report, sent = interrupted(SWEEP)
    # Within a second of Ctrl-C (with room for a busy machine), not at the sweep's end.
    assert report["caught"] - sent < 2.0
    cases = report["cases"]
    assert cases is not None, "the interrupt came before the sweep began"
    assert len(cases) >= 1
    assert cases == list(range(1, len(cases) + 1))


# An uncertainty study far too long to finish, in a process of its own, writing its samples
# table: Ctrl-C stops it within about a second, with the summary of the samples done, and the
# table of their runs is kept beside the one named.
UNCERTAINTY = """
import json, sys, time, velmora
print("started", flush=True)
try:
    velmora.uncertainty(spread={"speed": "normal:0.05"}, samples=10000000, jobs=1, z_increment=0.5,
                        samples_csv=sys.argv[1])
except KeyboardInterrupt as interrupt:
    caught = time.monotonic()
    print(json.dumps({"caught": caught, "summary": getattr(interrupt, "summary", None)}), flush=True)
"""


def test_ctrl_c_stops_an_uncertainty_study_at_once_and_keeps_its_samples(tmp_path):
    table = tmp_path / "s.csv"
    report, sent = interrupted(UNCERTAINTY, str(table))
    assert report["caught"] - sent < 2.0
    summary = report["summary"]
    assert summary is not None, "the interrupt came before the study began"
    assert summary["samples"]["interrupted"] is True
    assert summary["samples"]["run"] >= 1
    assert not table.exists()
    rows = (tmp_path / "s.csv.partial").read_text().splitlines()[1:]
    assert [int(row.split(",")[0]) for row in rows] == list(range(1, summary["samples"]["run"] + 1))


def test_a_chart_is_written_whole_never_over_an_input(tmp_path):
    pytest.importorskip("matplotlib")
    import matplotlib
    matplotlib.use("Agg")
    data = write_datafile(tmp_path / "d.dat")
    original = data.read_bytes()
    (tmp_path / "alias.png").symlink_to(data)
    run = velmora.run(data, z_increment=10)
    for name in ("d.dat", "alias.png"):
        with pytest.raises(ValueError, match="is the data file"):
            velmora.plot_drying_curve(run, path=tmp_path / name)
    assert data.read_bytes() == original
    with pytest.raises(OSError, match="No space left on device"):
        velmora.plot_drying_curve(run, path="/dev/full")
    velmora.plot_drying_curve(run, path=tmp_path / "curve.svg")
    assert (tmp_path / "curve.svg").read_bytes().lstrip().startswith(b"<?xml")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["alias.png", "curve.svg", "d.dat"]


@pytest.mark.parametrize("call, message", [
    (lambda: velmora.run(speed=10**400), "speed: the number is too large"),
    (lambda: velmora.sweep(vary={"speed": [1.0]}, jobs=100000), "jobs: at most 1024"),
    (lambda: velmora.optimize(vary={"zone2_gas_temperature": (30, 90)}, minimize="residual", jobs=100000),
     "jobs: at most 1024"),
])
def test_numbers_out_of_reach_are_value_errors(call, message):
    with pytest.raises(ValueError, match=message):
        call()
