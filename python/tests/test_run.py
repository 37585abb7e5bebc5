"""velmora.run: inputs and overrides as the command line takes them, refusals, faults, bad arguments."""

import math

import numpy as np
import pytest

import velmora
from conftest import SPEED_LINE, bits, velmora_cli, write_datafile


def same_record(a, b):
    ra, rb = a.record, b.record
    assert len(ra) == len(rb)
    for name in ("z_cm", "distance_cm", "time_s", "thickness_cm", "mean_temperature_c", "mean_weight_ratio",
                 "temperature_c", "weight_ratio"):
        assert np.array_equal(bits(getattr(ra, name)), bits(getattr(rb, name))), name
    assert np.array_equal(ra.zone, rb.zone)


OVERRIDES = [
    ({"speed": 10}, ["--set", "speed=10"]),
    ({"Edit4": 1.25, "layers": 12}, ["--set", "Edit4=1.25", "--set", "layers=12"]),
    ({"zone2_gas_temperature1": 60.0, "z_increment": "2.5"},
     ["--set", "zone2_gas_temperature1=60", "--set", "z_increment=2.5"]),
    ({"zone4_length": "", "zone3_heat_coeff1": np.float64(55.5)},
     ["--set", "zone4_length=", "--set", "zone3_heat_coeff1=55.5"]),
]


@pytest.mark.parametrize("overrides,cli_args", OVERRIDES)
def test_overrides_give_the_result_file_of_the_command_line(tmp_path, overrides, cli_args):
    status, out, err = velmora_cli(tmp_path, "run", "-o", "cli.txt", *cli_args)
    assert status == 0, err
    written = velmora.run(result=tmp_path / "py.txt", **overrides)
    assert written.status == "finished"
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()
    # Without a result file the numbers are the same to the bit, and nothing is written.
    unwritten = velmora.run(**overrides)
    same_record(written, unwritten)
    assert unwritten.summary == written.summary
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cli.txt", "py.txt"]


def test_an_override_equals_the_same_value_in_the_data_file(tmp_path):
    data = write_datafile(tmp_path / "fast.dat", {SPEED_LINE: "10"})
    from_file = velmora.run(data, result=tmp_path / "from-file.txt")
    overridden = velmora.run(result=tmp_path / "overridden.txt", speed=10)
    assert from_file.status == overridden.status == "finished"
    assert (tmp_path / "from-file.txt").read_bytes() == (tmp_path / "overridden.txt").read_bytes()
    same_record(from_file, overridden)
    # The override applies after the data file.
    same_record(velmora.run(data, speed=0.8), velmora.run())
    assert velmora.run(data).summary["residence_time_s"] != velmora.run().summary["residence_time_s"]


@pytest.mark.parametrize(
    "datafile,overrides,status,message,cli_status",
    [
        (None, {"speed": 0}, "refused", "Value of Spped is not correct", 1),
        ({SPEED_LINE: "0"}, {}, "refused", "Value of Spped is not correct", 1),
        ("missing", {}, "fault", "Data file can not open!", 3),
    ],
)
def test_refusals_come_back_as_status_and_message(tmp_path, datafile, overrides, status, message, cli_status):
    args = []
    if datafile == "missing":
        args = [tmp_path / "missing.dat"]
    elif datafile is not None:
        args = [write_datafile(tmp_path / "case.dat", datafile)]
    run = velmora.run(*args, **overrides)
    assert run.status == status
    assert run.messages == [message]
    assert run.summary["status"] == status
    assert run.summary["message"] == message
    assert len(run.record) == 0
    sets = [a for key, value in overrides.items() for a in ("--set", f"{key}={value}")]
    got_status, _, err = velmora_cli(tmp_path, "run", *args, *sets)
    assert got_status == cli_status
    # The same message, and beneath it the same details; an override is named as each front
    # end takes it ("--set speed=0" there, "speed=0" here).
    lines = err.splitlines()
    assert lines[0] == message
    details = [line[2:].replace("given by --set ", "given by ", 1) for line in lines[1:] if line.startswith("  ")]
    assert run.details and run.details == details


def test_a_data_file_without_equals_signs_is_refused(tmp_path):
    bad = tmp_path / "bad.dat"
    bad.write_bytes(b"not a data file\r\n")
    run = velmora.run(bad)
    assert run.status == "refused"
    assert len(run.messages) == 1 and run.messages[0].endswith("is not a correct data file!")
    assert "bad.dat" in run.messages[0]


def test_an_engine_fault_ends_the_run_as_the_command_line_does(tmp_path):
    status, _, err = velmora_cli(tmp_path, "run", "-o", "cli.txt", "--set", "initial_temperature=100")
    assert status == 3
    run = velmora.run(result=tmp_path / "py.txt", initial_temperature=100)
    assert run.status == "fault"
    assert run.summary["status"] == "fault"
    assert run.messages[-1].startswith("No physical state")
    assert run.summary["message"] == run.messages[-1]
    # The command line adds the summary's warnings (the coating entered above the boiling point).
    assert [line for line in err.splitlines() if not line.startswith("Warning: ")] == run.messages
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()
    # What was recorded before the fault holds only finite numbers.
    assert all(np.isfinite(run.record.temperature_c).ravel())


@pytest.mark.parametrize(
    "args,kwargs,error,named",
    [
        ((), {"spede": 1}, TypeError, "spede"),
        ((), {"Edit115": 1}, TypeError, "Edit115"),
        ((), {"solvent": "tolune"}, ValueError, "tolune"),
        ((), {"speed": True}, TypeError, "speed"),
        ((), {"speed": [1.0]}, TypeError, "speed"),
        ((), {"speed": None}, TypeError, "speed"),
        ((), {"layers": math.nan}, ValueError, "layers"),
        ((), {"speed": math.inf}, ValueError, "speed"),
        ((3,), {}, TypeError, "datafile"),
        ((), {"result": 3}, TypeError, "result"),
    ],
)
def test_bad_arguments_raise_naming_the_key(args, kwargs, error, named):
    with pytest.raises(error, match=named):
        velmora.run(*args, **kwargs)


@pytest.mark.parametrize(
    "key,value,error",
    [
        ("sped", "1", TypeError),  # a key no field has, with the nearest one offered
        ("speed", "0,8", None),  # a value the run refuses, with where it came from
        ("solvent", "tolune", ValueError),
    ],
)
def test_a_bad_override_reads_the_same_from_run_chart_and_python(tmp_path, key, value, error):
    said = []
    for command in ("run", "chart"):
        args = [command, "--set", f"{key}={value}"] + (["-o", "c.png"] if command == "chart" else [])
        _, _, err = velmora_cli(tmp_path, *args)
        # A usage error is prefixed with the command and the option; the rest is the same.
        said.append(err.splitlines()[0].replace(f"velmora {command}: --set: ", "", 1))
        said.append([line for line in err.splitlines()[1:] if line.startswith("  ")])
    assert said[0] == said[2] and said[1] == said[3]
    if error is not None:
        with pytest.raises(error) as raised:
            velmora.run(**{key: value})
        assert str(raised.value) == said[0]
        assert key in said[0]
    else:
        run = velmora.run(**{key: value})
        assert run.messages == [said[0]]
        # Each front end hints at how it reads numbers in its own terms.
        cli = [line[2:].replace("given by --set ", "given by ", 1) for line in said[1]]
        assert [d for d in run.details if not d.startswith("hint: ")] == [d for d in cli if not d.startswith("hint: ")]
        assert f"given by {key}={value}" in run.details
        assert run.details[-1].startswith("hint: ") and cli[-1].startswith("hint: ")


def test_the_result_file_is_never_the_data_file(tmp_path):
    data = write_datafile(tmp_path / "d.dat")
    before = data.read_bytes()
    with pytest.raises(ValueError, match="data file"):
        velmora.run(data, result=tmp_path / "." / "d.dat")
    assert data.read_bytes() == before


def test_every_field_is_listed_and_its_default_changes_nothing():
    fields = velmora.fields()
    assert [f["number"] for f in sorted(fields, key=lambda f: f["number"])] == list(range(1, 115))
    assert len({f["key"] for f in fields}) == 114
    defaults = velmora.run()
    for field in fields:
        if field["enabled"]:
            by_key = velmora.run(**{field["key"]: field["default"]})
            assert by_key.summary == defaults.summary, field["key"]
    # EditN names the same field as its key.
    speed = next(f for f in fields if f["key"] == "speed")
    same_record(velmora.run(**{f"Edit{speed['number']}": 1.1}), velmora.run(speed=1.1))


def test_solvents_of_the_library_run_by_key_and_constants_make_a_custom_material(tmp_path):
    solvents = {s["key"]: s for s in velmora.solvents()}
    assert len(solvents) >= 13
    assert solvents["water"]["lower_flammable_limit_vol_percent"] is None
    toluene = velmora.run(solvent="toluene")
    assert toluene.status == "finished"
    assert toluene.summary["solvent"]["key"] == "toluene"
    assert toluene.summary["solvent_boiling_point_c"] == solvents["toluene"]["boiling_point_c"]
    assert abs(toluene.summary["solvent_boiling_point_c"] - 110.6) < 1.0
    custom = velmora.run(vapor_pressure_a=4.3, diffusion_c1=0.002)
    assert custom.status == "finished"
    assert custom.summary["solvent"]["key"] == "custom"
    with pytest.raises(ValueError, match="unknown solvent 'tolune'"):
        velmora.run(solvent="tolune")


def test_design_figures_ride_in_the_summary():
    run = velmora.run(solvent="water")
    for zone in run.summary["zones"]:
        assert zone["design"]["evaporated_g_per_m2"] > 0
        assert zone["design"]["min_exhaust_m3_per_min"] is None
    total = run.summary["design_total"]
    assert total["min_exhaust_m3_per_min"] is None
    assert abs(sum(z["design"]["evaporated_g_per_m2"] for z in run.summary["zones"]) - total["evaporated_g_per_m2"]) < 1e-9 * total["evaporated_g_per_m2"]
    assert any("not flammable" in w for w in run.summary["warnings"])



def test_a_custom_material_data_file_gives_the_command_lines_result(tmp_path):
    status, _, err = velmora_cli(tmp_path, "inputs", "--set", "vapor_pressure_b=1300", "--set", "solvent_lfl=", "-o",
                                 "custom.dat")
    assert status == 0, err
    status, _, err = velmora_cli(tmp_path, "run", "custom.dat", "-o", "cli.txt")
    assert status == 0, err
    run = velmora.run(tmp_path / "custom.dat", result=tmp_path / "py.txt")
    assert run.status == "finished"
    assert run.summary["solvent"]["key"] == "custom"
    assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()
