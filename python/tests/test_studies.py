"""velmora.sweep and velmora.max_speed against the velmora command's sweep and max-speed."""

import csv
import io
import json

import pytest

import velmora
from conftest import SPEED_LINE, velmora_cli, write_datafile


def as_rows(table):
    """The sweep's rows as dicts, whether it came back as a list or as a DataFrame."""
    if hasattr(table, "to_dict"):
        return [{k: (None if v != v else v) for k, v in row.items()} for row in table.to_dict("records")]
    return table


def cli_sweep_rows(tmp_path, *args):
    status, _, err = velmora_cli(tmp_path, "sweep", *args, "-o", "sweep.csv")
    assert status == 0, err
    return list(csv.DictReader(io.StringIO((tmp_path / "sweep.csv").read_text(), newline="")))


def same_cell(text, value, column):
    if column in ("status", "message"):
        return value == text
    if text == "":
        return value is None
    return float(text) == value and type(value) in (int, float)


@pytest.mark.parametrize(
    "datafile,vary,overrides,cli_args",
    [
        (False, {"speed": [0.6, 0.8, 1.0], "zone2_gas_temperature1": (30, 60, 4)}, {"layers": 12},
         ["--vary", "speed=0.6,0.8,1.0", "--vary", "zone2_gas_temperature1=30:60:4", "--set", "layers=12"]),
        (True, {"Edit4": ["0", 1.1], "zone3_gas_temperature1": [90, 120]}, {"zone3_heat_coeff1": 80},
         ["--vary", "Edit4=0,1.1", "--vary", "zone3_gas_temperature1=90,120", "--set", "zone3_heat_coeff1=80"]),
        (False, {"zone2_gas_temperature1": (100, 150, 3)}, {},
         ["--vary", "zone2_gas_temperature1=100:150:3"]),
    ],
)
def test_sweep_rows_are_the_command_lines(tmp_path, datafile, vary, overrides, cli_args):
    args = [write_datafile(tmp_path / "d.dat", {SPEED_LINE: "1.2"})] if datafile else []
    expected = cli_sweep_rows(tmp_path, *args, *cli_args)
    rows = as_rows(velmora.sweep(*args, vary=vary, **overrides))
    assert len(rows) == len(expected)
    for got, want in zip(rows, expected):
        assert list(got) == list(want)
        for column, text in want.items():
            assert same_cell(text, got[column], column), (column, text, got[column])
    # The same rows on one core.
    assert as_rows(velmora.sweep(*args, vary=vary, jobs=1, **overrides)) == rows


def test_sweep_rows_are_the_runs_of_their_cases():
    rows = as_rows(velmora.sweep(vary={"speed": [0, 1.5], "layers": [12]}))
    assert [(r["case"], r["speed"], r["layers"], r["status"]) for r in rows] == [
        (1, 0.0, 12.0, "refused"), (2, 1.5, 12.0, "finished")]
    assert rows[0]["message"] == "Value of Spped is not correct"
    assert rows[0]["exit_mean_weight_ratio"] is None
    summary = velmora.run(speed=1.5, layers=12).summary
    assert rows[1]["exit_mean_weight_ratio"] == summary["exit"]["mean_weight_ratio"]
    assert rows[1]["residence_time_s"] == summary["residence_time_s"]
    assert rows[1]["warnings"] == len(summary["warnings"])


def test_swept_numbers_run_as_their_texts_would():
    # The sweep hands its floats to the cases as numbers; run() passes its value as the text
    # --set would: both routes reach the same double, so the same figures to the bit.
    speeds = [2 / 3, 0.1 + 0.2, 1.4142135623730951]
    rows = as_rows(velmora.sweep(vary={"speed": speeds}, z_increment=10))
    for row, speed in zip(rows, speeds):
        summary = velmora.run(speed=speed, z_increment=10).summary
        assert row["speed"] == speed
        assert row["exit_mean_weight_ratio"] == summary["exit"]["mean_weight_ratio"]
        assert row["heat_to_web_kw"] == summary["design_total"]["heat_to_web_kw"]


@pytest.mark.parametrize(
    "kwargs,error,named",
    [
        ({"vary": {}}, ValueError, "nothing to vary"),
        ({"vary": {"spede": [1]}}, TypeError, "spede"),
        ({"vary": {"speed": []}}, ValueError, "speed"),
        ({"vary": {"speed": (1, 2)}}, ValueError, "speed"),
        ({"vary": {"speed": (1, 2, 0)}}, ValueError, "speed"),
        ({"vary": {"speed": (1, float("nan"), 3)}}, ValueError, "speed"),
        ({"vary": {"speed": [True]}}, TypeError, "speed"),
        ({"vary": {"speed": 1.0}, "layers": None}, TypeError, "layers"),
        ({"vary": {"solvent": ["toluene", "tolune"]}}, ValueError, "tolune"),
        ({"vary": [("speed", [1])]}, TypeError, "vary"),
        ({"vary": {"speed": [1]}, "jobs": 0}, ValueError, "jobs"),
        ({"vary": {"speed": [1, 2], "Edit4": [3]}}, ValueError, "Edit4"),
        ({"vary": {"speed": (1, 2, 10000), "layers": (10, 24, 10000)}}, ValueError, "10000000"),
        ({"vary": {"speed": (1, 2, 10**9)}}, ValueError, "speed"),
        ({"vary": {"speed": (1e308, -1e308, 3)}}, ValueError, "speed"),
    ],
)
def test_bad_sweep_arguments_raise_naming_the_key(kwargs, error, named):
    with pytest.raises(error, match=named):
        velmora.sweep(**kwargs)


def test_a_study_of_a_data_file_that_does_not_load_raises(tmp_path):
    with pytest.raises(OSError, match="Data file can not open!"):
        velmora.sweep(tmp_path / "missing.dat", vary={"speed": [1]})
    (tmp_path / "bad.dat").write_bytes(b"no equals sign\r\n")
    with pytest.raises(ValueError, match="is not a correct data file!"):
        velmora.max_speed(tmp_path / "bad.dat", residual=0.02)


def meets(summary, residual, margin):
    """The drying target of max-speed, from the summary's own figures."""
    return (summary["status"] in ("finished", "halted")
            and summary["exit"]["mean_weight_ratio"] <= residual
            and (margin is None or summary["boiling_margin_c"] is None or summary["boiling_margin_c"] >= margin))


@pytest.mark.parametrize("residual,margin", [(0.02, None), (0.05, 25)])
def test_max_speed_is_the_command_lines(tmp_path, residual, margin):
    args = ["--residual", residual] + (["--margin", margin] if margin is not None else [])
    status, out, err = velmora_cli(tmp_path, "max-speed", *args, "--summary", "s.json")
    found = velmora.max_speed(residual=residual, margin=margin)
    assert status == 0, err
    assert found.verdict == "found"
    # The command line prints the speed to the search's resolution, four significant digits.
    assert out == f"{found.speed:.4g}\n"
    cli_summary = json.loads((tmp_path / "s.json").read_text())
    assert cli_summary.pop("max_speed_m_per_min") == found.speed
    assert found.summary == cli_summary
    # The run at that speed meets the target; the failing speed is the next one above.
    at_speed = velmora.run(speed=found.speed).summary
    assert at_speed == found.summary
    assert meets(at_speed, residual, margin)
    assert not meets(velmora.run(speed=found.failing_speed).summary, residual, margin)
    assert found.speed < found.failing_speed <= found.speed * 1.001 + 1e-12


def test_max_speed_of_refused_inputs_says_why():
    found = velmora.max_speed(residual=0.02, layers=0)
    assert found.verdict == "refused"
    assert found.message == velmora.run(layers=0).messages[-1]
