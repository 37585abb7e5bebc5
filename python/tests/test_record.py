"""Run.record and Run.summary: the record's numbers to the bit, as the CSV export and the result file show them."""

import json
import re

import numpy as np
import pytest

import velmora
from conftest import SOURCE_DIR, bits, cli_knows, csv_columns, velmora_cli

ROW_COLUMNS = ["z_cm", "distance_cm", "time_s", "thickness_cm", "mean_temperature_c", "mean_weight_ratio"]

CASES = [
    pytest.param({}, "finished", id="defaults"),
    pytest.param({"layers": 13, "speed": 1.3, "z_increment": 2.5}, "finished", id="odd-layers"),
    pytest.param({"zone3_gas_temperature1": 120, "zone3_heat_coeff1": 80}, "halted", id="halted"),
    pytest.param({"zone2_gas_temperature1": 150}, "fault", id="fault-in-zone-2"),
    pytest.param({"speed": 0}, "refused", id="refused"),
]


@pytest.mark.parametrize("overrides,status", CASES)
def test_record_arrays_are_the_csv_numbers_to_the_bit(tmp_path, overrides, status):
    run = velmora.run(**overrides)
    assert run.status == status
    record = run.record
    n = record.layer_count
    text = run.csv()
    columns = csv_columns(text)
    assert list(columns) == (["zone"] + ROW_COLUMNS + [f"T{i}" for i in range(2 * n + 1)]
                             + [f"W{i}" for i in range(n + 1)])
    assert record.temperature_c.shape == (len(record), 2 * n + 1)
    assert record.weight_ratio.shape == (len(record), n + 1)
    assert record.zone.tolist() == [int(z) for z in columns["zone"]]
    for name in ROW_COLUMNS:
        assert np.array_equal(bits(getattr(record, name)), bits([float(v) for v in columns[name]])), name
    for i in range(2 * n + 1):
        assert np.array_equal(bits(record.temperature_c[:, i]), bits([float(v) for v in columns[f"T{i}"]])), i
    for i in range(n + 1):
        assert np.array_equal(bits(record.weight_ratio[:, i]), bits([float(v) for v in columns[f"W{i}"]])), i
    run.to_csv(tmp_path / "record.csv")
    assert (tmp_path / "record.csv").read_bytes() == text.encode("ascii")
    assert text.count("\r\n") == len(record) + 1


@pytest.mark.parametrize("overrides,status", CASES[:4])
def test_record_rows_carry_on_from_zone_to_zone(overrides, status):
    record = velmora.run(**overrides).record
    entry = 0.0
    for r in range(len(record)):
        if r > 0 and record.zone[r] != record.zone[r - 1]:
            entry = record.distance_cm[r - 1]
            assert record.z_cm[r] == 0.0  # a zone boundary is printed twice
            assert record.distance_cm[r] == record.distance_cm[r - 1]
        assert record.distance_cm[r] == entry + record.z_cm[r]
    assert np.all(np.diff(record.time_s) >= 0)
    assert [z["zone"] for z in record.zones] == sorted(set(record.zone.tolist()))


def printed_blocks(path):
    """(time, z, 11 temperatures, mean, thickness, 11 weight ratios, mean) of every row block of a result file."""
    text = path.read_bytes().decode("latin-1")
    blocks = re.findall(r"\r\n\[ (\S+) sec\]\r\n([^\r]*)\r\n([^\r]*)\r\n", text)
    return [(float(t), [float(v) for v in a.split()], [float(v) for v in b.split()]) for t, a, b in blocks]


def test_record_matches_the_reference_result_file_as_printed():
    # The default result file computed by an independent implementation, numbers rounded to print.
    blocks = printed_blocks(SOURCE_DIR / "tests" / "data" / "default-result.txt")
    record = velmora.run().record
    n = record.layer_count
    assert len(blocks) == len(record)
    temperature_nodes = [(j * 2 * n) // 10 for j in range(11)]
    weight_nodes = [(j * n) // 10 for j in range(11)]

    def near(printed, value, decimals):
        return abs(printed - value) <= 0.5 * 10.0**-decimals + 1e-9

    for r, (time_s, upper, lower) in enumerate(blocks):
        assert time_s == pytest.approx(record.time_s[r], rel=1e-12, abs=1e-12)
        assert near(upper[0], record.z_cm[r], 2)
        for printed, node in zip(upper[1:12], temperature_nodes):
            assert near(printed, record.temperature_c[r, node], 1), (r, node)
        assert near(upper[12], record.mean_temperature_c[r], 1)
        assert near(lower[0], record.thickness_cm[r], 4)
        for printed, node in zip(lower[1:12], weight_nodes):
            assert near(printed, record.weight_ratio[r, node], 3), (r, node)
        assert near(lower[12], record.mean_weight_ratio[r], 3)


@pytest.mark.parametrize("overrides,status", CASES[:4])
def test_summary_sums_up_the_record(overrides, status):
    run = velmora.run(**overrides)
    summary, record = run.summary, run.record
    assert summary == json.loads(run.summary_json())
    assert summary["status"] == status
    assert summary["zones_run"] == len(record.zones)
    assert bits(summary["oven_length_cm"]) == bits(record.distance_cm[-1])
    assert bits(summary["residence_time_s"]) == bits(record.time_s[-1])
    exit_state = summary["exit"]
    assert bits(exit_state["mean_weight_ratio"]) == bits(record.mean_weight_ratio[-1])
    assert bits(exit_state["surface_weight_ratio"]) == bits(record.weight_ratio[-1, 0])
    assert bits(exit_state["coating_thickness_cm"]) == bits(record.thickness_cm[-1])
    assert bits(summary["peak"]["web_temperature_c"]) == bits(record.temperature_c.max())
    assert bits(summary["peak"]["coating_surface_temperature_c"]) == bits(record.temperature_c[:, 0].max())
    for zone in summary["zones"]:
        rows = record.zone == zone["zone"]
        assert bits(zone["exit_mean_weight_ratio"]) == bits(record.mean_weight_ratio[rows][-1])


@pytest.mark.skipif(not (cli_knows("--csv") and cli_knows("--summary")),
                    reason="this build's velmora run has no --csv/--summary yet")
@pytest.mark.parametrize("overrides,status", CASES)
def test_summary_and_csv_are_the_command_lines_bytes(tmp_path, overrides, status):
    sets = [a for key, value in overrides.items() for a in ("--set", f"{key}={value}")]
    velmora_cli(tmp_path, "run", "-o", "r.txt", "--csv", "r.csv", "--summary", "s.json", *sets)
    run = velmora.run(**overrides)
    run.to_csv(tmp_path / "py.csv")
    assert (tmp_path / "py.csv").read_bytes() == (tmp_path / "r.csv").read_bytes()
    assert run.summary_json().encode() == (tmp_path / "s.json").read_bytes()
    assert run.summary == json.loads((tmp_path / "s.json").read_text())
