"""velmora.uncertainty against the velmora command's uncertainty summary."""

import json

import pytest

import velmora
from conftest import velmora_cli

SPREADS = {"speed": "normal:0.05", "zone2_heat_coeff": "triangular:30:40:45"}


def test_uncertainty_is_the_command_lines_summary(tmp_path):
    found = velmora.uncertainty(spread=SPREADS, samples=40, seed=4, sensitivity=True, residual=0.02,
                                max_web_temperature=60, z_increment=10, jobs=2)
    status, out, err = velmora_cli(
        tmp_path, "uncertainty", "--set", "z_increment=10", "--spread", "speed=normal:0.05",
        "--spread", "zone2_heat_coeff=triangular:30:40:45", "--samples", "40", "--seed", "4", "--sensitivity",
        "--residual", "0.02", "--max-web-temperature", "60", "--summary", "u.json", "--jobs", "1")
    assert status == 0, err
    assert found == json.loads((tmp_path / "u.json").read_text())
    assert found["samples"]["run"] == 40
    assert set(found["failure_probability"]) == {"residual", "max_web_temperature_c"}
    assert set(found["sensitivity"]["exit_mean_weight_ratio"]) == {"speed", "zone2_heat_coeff"}
    assert "P(exit_mean_weight_ratio > 0.02)" in out


@pytest.mark.parametrize("spread, error", [({"sped": "normal:1"}, TypeError), ({"speed": "gamma:1"}, ValueError),
                                           ({}, ValueError)])
def test_uncertainty_refuses_bad_spreads(spread, error):
    with pytest.raises(error):
        velmora.uncertainty(spread=spread, samples=4)
