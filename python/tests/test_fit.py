"""velmora.fit against the velmora command's fit, and a bad measurements file refused."""

import json

import pytest

import velmora
from conftest import SOURCE_DIR
from conftest import velmora_cli

EXAMPLE = SOURCE_DIR / "examples" / "fit" / "measurements.csv"


def test_fit_is_the_command_line(tmp_path):
    found = velmora.fit(EXAMPLE, ["diffusion_c1", ("diffusion_c2", -6000, 0)], z_increment=10)
    status, out, err = velmora_cli(tmp_path, "fit", str(EXAMPLE), "--fit", "diffusion_c1", "--fit",
                                   "diffusion_c2=-6000:0", "--set", "z_increment=10", "--report", "fit.json")
    assert status == 0, err
    report = json.loads((tmp_path / "fit.json").read_text())
    assert found["found"]
    for key in ("parameters", "correlation", "measurements", "sum_of_squares", "not_identifiable"):
        assert found[key] == report[key]
    assert found["inputs"]["diffusion_c2"] == repr(report["parameters"][1]["value"])


def test_a_bad_row_is_refused_with_its_file_and_line(tmp_path):
    bad = tmp_path / "m.csv"
    bad.write_text("case,set,position_cm,quantity,value,sd\n,,exit,mean_weight_ratio,0.02,\n,,exit,weight,1,\n")
    with pytest.raises(ValueError, match=r"m\.csv, line 3: unknown quantity 'weight'"):
        velmora.fit(bad, ["diffusion_c1"])
