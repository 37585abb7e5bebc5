"""velmora.optimize against the velmora command's optimize, and its answers rerun."""

import csv
import io
import json
import threading
import time

import pytest

import velmora
from conftest import write_datafile
from conftest import velmora_cli

# Coarse steps along the line: runs of a few milliseconds.
CHEAP = {"z_increment": 10}
BOX = {"zone3_gas_temperature": (40, 90), "zone2_heat_coeff": (20, 60)}


def test_optimize_is_the_command_line_and_its_best_inputs_rerun(tmp_path):
    found = velmora.optimize(vary=BOX, minimize="residual", margin=0, evaluations=40, **CHEAP)
    status, out, err = velmora_cli(
        tmp_path, "optimize", "--set", "z_increment=10", "--vary", "zone3_gas_temperature=40:90",
        "--vary", "zone2_heat_coeff=20:60", "--minimize", "residual", "--margin", "0", "--evaluations", "40",
        "--trace", "trace.csv", "--summary", "best.json")
    assert status == 0, err
    lines = dict(line.split(" ") for line in out.splitlines())
    assert found.found
    assert found.value == float(lines["exit_mean_weight_ratio"])
    assert found.values == {key: float(lines[key]) for key in BOX}
    cli_summary = json.loads((tmp_path / "best.json").read_text())
    search = cli_summary.pop("optimize")
    assert found.summary == cli_summary
    assert (found.evaluation, found.evaluations, found.feasible, found.runs, found.converged) == (
        search["evaluation"], search["evaluations"], search["feasible"], search["runs"], search["converged"])
    rows = list(csv.DictReader(io.StringIO((tmp_path / "trace.csv").read_text(), newline="")))
    assert len(found.trace) == len(rows) == found.evaluations
    assert [row["evaluation"] for row in found.trace] == list(range(1, found.evaluations + 1))
    assert [row["status"] for row in found.trace] == [row["status"] for row in rows]

    # The base overrides and both faces of each group key are in the inputs, and they rerun
    # to the summary from nothing.
    assert sorted(found.inputs) == ["z_increment", "zone2_heat_coeff1", "zone2_heat_coeff2",
                                    "zone3_gas_temperature1", "zone3_gas_temperature2"]
    assert velmora.run(**found.inputs).summary == found.summary


def test_speed_alone_is_max_speed():
    found = velmora.optimize(vary={"speed": (0.3, 1.5)}, maximize="speed", residual=0.02, margin=5,
                             evaluations=12, **CHEAP)
    search = velmora.max_speed(residual=0.02, margin=5, **CHEAP)
    assert found.found and search.verdict == "found"
    assert found.value == pytest.approx(search.speed, rel=1e-3)
    assert float(found.inputs["speed"]) == found.value
    assert found.summary["max_speed_m_per_min"] == found.value


def test_no_feasible_setting_gives_the_least_violated():
    found = velmora.optimize(vary={"zone3_gas_temperature": (30, 90)}, minimize="residual", margin=100,
                             evaluations=8, **CHEAP)
    assert not found.found
    assert found.feasible == 0 and found.inputs == {}
    assert found.values["zone3_gas_temperature"] == min(row["zone3_gas_temperature"] for row in found.trace)
    assert {row["status"] for row in found.trace} == {"infeasible"}


def test_least_heat_is_the_command_line_and_reruns(tmp_path):
    box = {"zone3_gas_temperature": (40, 100), "zone4_gas_temperature": (40, 100)}
    found = velmora.optimize(vary=box, minimize="heat", residual=0.02, margin=0, evaluations=40, **CHEAP)
    status, out, err = velmora_cli(
        tmp_path, "optimize", "--set", "z_increment=10", "--vary", "zone3_gas_temperature=40:100",
        "--vary", "zone4_gas_temperature=40:100", "--minimize", "heat", "--residual", "0.02", "--margin", "0",
        "--evaluations", "40")
    assert status == 0, err
    lines = dict(line.split(" ") for line in out.splitlines())
    assert found.found
    assert found.value == float(lines["heat_to_web_kj_per_kg_dry"])
    assert found.value == found.summary["design_total"]["heat_to_web_kj_per_kg_dry"]
    assert found.summary["exit"]["mean_weight_ratio"] <= 0.02
    best = found.trace[found.evaluation - 1]
    assert best["objective"] == best["heat_to_web_kj_per_kg_dry"] == found.value
    assert velmora.run(**found.inputs).summary == found.summary


def test_an_exhaust_limit_binds_the_fastest_speed():
    # Zone 1, where most of the solvent flashes off, needs the most exhaust; hotter, more.
    box = {"zone1_gas_temperature": (20, 80), "zone2_gas_temperature": (40, 100)}
    free = velmora.optimize(vary=box, maximize="speed", residual=0.02, margin=0, evaluations=40, **CHEAP)
    limited = velmora.optimize(vary=box, maximize="speed", residual=0.02, margin=0, max_exhaust=5,
                               evaluations=40, **CHEAP)
    peak = [row["peak_zone_exhaust_m3_per_min"] for row in limited.trace if row["status"] == "feasible"]
    assert free.found and limited.found
    assert free.trace[free.evaluation - 1]["peak_zone_exhaust_m3_per_min"] > 5
    assert max(peak) <= 5
    assert limited.trace[limited.evaluation - 1]["peak_zone_exhaust_m3_per_min"] > 0.99 * 5
    assert limited.value < free.value


@pytest.mark.parametrize(
    "kwargs,error,named",
    [
        ({"vary": BOX}, ValueError, "objective"),
        ({"vary": BOX, "maximize": "residual"}, ValueError, "maximize"),
        ({"vary": BOX, "minimize": "volume"}, ValueError, "minimize"),
        ({"vary": BOX, "minimize": "heat", "max_exhaust": 0}, ValueError, "max_exhaust"),
        # Water does not burn: there is no exhaust for flammable-limit safety to limit.
        ({"vary": BOX, "minimize": "heat", "max_exhaust": 10, "solvent": "water"}, ValueError,
         r"max_exhaust: Water has no lower flammable limit \(solvent_lfl is empty\)"),
        ({"vary": BOX, "maximize": "speed"}, ValueError, "residual"),
        ({"vary": {}, "minimize": "residual"}, ValueError, "vary"),
        ({"vary": {"speed": (1, 0.5)}, "minimize": "residual"}, ValueError, "speed"),
        ({"vary": {"speed": 1}, "minimize": "residual"}, ValueError, "speed"),
        ({"vary": {"zone3_gas_temp": (1, 2)}, "minimize": "residual"}, TypeError, "zone3_gas_temp"),
        ({"vary": {"solvent": (1, 2)}, "minimize": "residual"}, ValueError, "solvent"),
        ({"vary": BOX, "minimize": "residual", "evaluations": 11}, ValueError, "evaluations"),
        ({"vary": BOX, "minimize": "residual", "margin": "5"}, TypeError, "margin"),
    ],
)
def test_bad_calls_raise_naming_the_problem(kwargs, error, named):
    with pytest.raises(error, match=named):
        velmora.optimize(**kwargs)


def test_the_search_lets_other_threads_run():
    # While the search runs in a thread, this thread keeps running Python: its longest
    # wait is far shorter than the search.
    done = threading.Event()
    result = {}

    def search():
        result["found"] = velmora.optimize(vary={"zone4_gas_temperature": (40, 90)}, maximize="speed",
                                           residual=0.02, evaluations=16, jobs=1)
        done.set()

    worker = threading.Thread(target=search)
    start = time.perf_counter()
    last, longest = start, 0.0
    worker.start()
    while not done.is_set():
        now = time.perf_counter()
        longest, last = max(longest, now - last), now
        time.sleep(0.001)
    worker.join()
    took = time.perf_counter() - start
    assert result["found"].found
    assert longest < 0.5 * took, (longest, took)


def test_group_keys_set_both_faces_of_the_zone():
    faces = velmora.run(zone3_gas_temperature1=70, zone3_gas_temperature2=70, zone2_heat_coeff1=30,
                        zone2_heat_coeff2=30)
    assert velmora.run(zone3_gas_temperature=70, zone2_heat_coeff=30).summary == faces.summary
    rows = velmora.sweep(vary={"zone3_gas_temperature": [70]}, zone2_heat_coeff=30)
    rows = rows.to_dict("records") if hasattr(rows, "to_dict") else rows
    assert rows[0]["zone3_gas_temperature"] == 70
    assert rows[0]["exit_mean_weight_ratio"] == faces.summary["exit"]["mean_weight_ratio"]


def test_the_best_inputs_rerun_with_the_data_file_and_the_base(tmp_path):
    # A data file, a base solvent and speed, and a speed found: the answer reruns to the bit,
    # its values the short decimals shown.
    data = write_datafile(tmp_path / "d.dat")
    found = velmora.optimize(data, vary={"zone3_gas_temperature": (40, 90), "zone4_gas_temperature": (40, 90)},
                             maximize="speed", residual=0.02, margin=5, solvent="toluene", **CHEAP)
    assert found.found
    assert list(found.inputs)[:3] == ["datafile", "solvent", "z_increment"]
    assert velmora.run(**found.inputs).summary == {k: v for k, v in found.summary.items() if k != "max_speed_m_per_min"}
    assert found.summary["max_speed_m_per_min"] == found.value
    for value in [found.value, *found.values.values()]:
        assert len(repr(value)) <= 10, value


def test_max_speed_answers_the_fastest_window_and_lists_them():
    # At these zones a margin fails the middle speeds: slow lines dry in the hot zones, fast
    # ones stay cool by evaporation. From any start the answer is the fastest window's edge.
    zones = dict(zone2_gas_temperature=85, zone3_gas_temperature=74.589, zone4_gas_temperature=74.589)
    for start in (0.1, 2.5):
        found = velmora.max_speed(residual=0.02, margin=5, speed=start, **zones)
        assert found.verdict == "found" and found.speed == 2.585
        assert found.windows[0][1] == 2.585 and len(found.windows) >= 2
    # A bubble-point margin is one more limit: never a faster line.
    bubbled = velmora.max_speed(residual=0.02, margin=5, bubble_margin=60, **zones)
    assert bubbled.verdict != "found" or bubbled.speed <= 2.585
