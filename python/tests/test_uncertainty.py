"""velmora.uncertainty against the velmora command's uncertainty summary."""

import concurrent.futures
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


def fit_report(path, rho=-0.5, identifiable=True):
    """A fit report of two constants about the defaults, correlated by rho."""
    path.write_text(json.dumps({
        "parameters": [
            {"key": "h_over_kx", "value": 2.92, "standard_error": 0.15, "identifiable": True},
            {"key": "critical_weight_ratio", "value": 0.25, "standard_error": 0.02 if identifiable else None,
             "identifiable": identifiable}],
        "correlation": [[1, rho], [rho, 1]], "interrupted": False}))
    return path


# The study run by chunks on an executor, in shards merged, and here at once: one summary;
# the executor's samples table is the one a local study streams.
def test_chunks_shards_and_the_local_study_give_one_summary(tmp_path):
    study = dict(spread={"speed": "normal:0.8"}, from_fit=fit_report(tmp_path / "fit.json"), samples=18,
                 seed=3, sensitivity=True, residual=0.02, z_increment=10)
    local = velmora.uncertainty(samples_csv=tmp_path / "local.csv", **study)
    assert local["samples"]["refused"] > 0  # a refused run's message travels through the table too
    assert set(local["sensitivity"]["exit_mean_weight_ratio"]) == {"speed", "from_fit"}
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        remote = velmora.uncertainty(executor=pool, chunk_size=4, jobs=1, samples_csv=tmp_path / "remote.csv",
                                     **study)
    assert remote == local
    assert (tmp_path / "remote.csv").read_bytes() == (tmp_path / "local.csv").read_bytes()
    shards = []
    for i in (1, 2, 3):
        velmora.uncertainty(shard=(i, 3), samples_csv=tmp_path / f"s{i}.csv", **study)
        shards.append(tmp_path / f"s{i}.csv")
    assert velmora.uncertainty(merge=shards, **study) == local
    with pytest.raises(ValueError, match="is in none of the tables"):
        velmora.uncertainty(merge=shards[:2], **study)


@pytest.mark.parametrize("kwargs, match", [
    ({"from_fit": "not identifiable"}, "could not identify critical_weight_ratio"),
    ({"from_fit": "fully correlated"}, "not positive definite"),
    ({"spread": {"h_over_kx": "normal:0.1"}}, "spread h_over_kx: h_over_kx is drawn from the fit already"),
    ({"shard": (3, 2)}, "I must be 1 ... N"),
    ({"shard": (1, 2), "executor": concurrent.futures.ThreadPoolExecutor(1)}, "at most one of them"),
])
def test_uncertainty_refuses_what_it_cannot_draw_or_share(tmp_path, kwargs, match):
    report = kwargs.pop("from_fit", None)
    fit = fit_report(tmp_path / "fit.json", rho=1 if report == "fully correlated" else -0.5,
                     identifiable=report != "not identifiable")
    with pytest.raises(ValueError, match=match):
        velmora.uncertainty(**{"spread": {"speed": "normal:0.05"}, "samples": 4, "from_fit": fit, **kwargs})


def test_uncertainty_on_a_dask_cluster_of_two_worker_processes():
    import distributed  # Debian's python3-distributed, which scripts/install-deps.sh installs
    study = dict(spread={"speed": "normal:0.05", "zone4_gas_temperature": "uniform:40:80"}, samples=24,
                 sensitivity=True, z_increment=10)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            found = velmora.uncertainty(executor=client.get_executor(), chunk_size=5, **study)
            workers = client.run(lambda: __import__("os").getpid())
    assert len(workers) == 2
    assert found == velmora.uncertainty(**study)
