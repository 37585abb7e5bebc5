#!/usr/bin/env python3
"""Writes measurements.csv: what a plant would measure on the default line if its coating had
diffusion constants other than the built-in ones (diffusion_c1 = 0.0025, diffusion_c2 = -2300),
made by the program itself with noise: exit residuals at three line speeds and at two other oven
temperatures (2 %), surface temperatures at three positions (0.2 degC).

    examples/fit/make-measurements.py build/src/cli/velmora > examples/fit/measurements.csv

With "curve" after the program, writes drying-curve.csv instead: a laboratory drying curve, the
mean weight ratio of a coated sample every 20 s in an oven at 45 degC (the default line with
zones 2 to 4 at 45 degC), of a coating with diffusion_c1 = 0.0025 and critical_weight_ratio =
0.2 (2 % noise).

    examples/fit/make-measurements.py build/src/cli/velmora curve > examples/fit/drying-curve.csv
"""
import csv
import io
import json
import random
import subprocess
import sys
import tempfile

TRUTH = ["diffusion_c1=0.0025", "diffusion_c2=-2300"]


def run(velmora, sets, truth=TRUTH):
    """The summary and record (CSV rows) of the defaults with the fields set."""
    with tempfile.TemporaryDirectory() as d:
        args = [velmora, "run", "-o", f"{d}/r.txt", "--summary", f"{d}/s.json", "--csv", f"{d}/r.csv"]
        for s in truth + sets:
            args += ["--set", s]
        subprocess.run(args, check=True, capture_output=True)
        with open(f"{d}/s.json") as f:
            summary = json.load(f)
        with open(f"{d}/r.csv", newline="") as f:
            rows = list(csv.DictReader(f))
    return summary, rows


def at(rows, distance, column, along="distance_cm"):
    """Linear between the recorded rows either side of the distance (or time)."""
    for a, b in zip(rows, rows[1:]):
        da, db = float(a[along]), float(b[along])
        if da <= distance <= db and db > da:
            t = (distance - da) / (db - da)
            return float(a[column]) + t * (float(b[column]) - float(a[column]))
    raise ValueError(distance)


def curve(velmora):
    noise = random.Random(45)
    oven = "zone2_gas_temperature=45 zone3_gas_temperature=45 zone4_gas_temperature=45"
    _, rows = run(velmora, oven.split(), ["diffusion_c1=0.0025", "critical_weight_ratio=0.2"])
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["case", "set", "time_s", "quantity", "value", "sd"])
    for time in range(20, 420, 20):
        value = at(rows, time, "mean_weight_ratio", "time_s") * (1 + 0.02 * noise.gauss(0, 1))
        w.writerow(["", oven, time, "mean_weight_ratio", f"{value:.5g}", f"{0.02 * value:.3g}"])
    sys.stdout.write(out.getvalue())


def main():
    velmora = sys.argv[1]
    if sys.argv[2:] == ["curve"]:
        curve(velmora)
        return
    noise = random.Random(30)
    out = io.StringIO()
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["case", "set", "position_cm", "quantity", "value", "sd"])
    hotter = "zone2_gas_temperature=50 zone3_gas_temperature=60 zone4_gas_temperature=70"
    cooler = "zone2_gas_temperature=35 zone3_gas_temperature=45 zone4_gas_temperature=55"
    for sets in (["speed=0.6"], ["speed=0.8"], ["speed=1.0"], hotter.split(), cooler.split()):
        summary, _ = run(velmora, sets)
        exit_ratio = summary["exit"]["mean_weight_ratio"]
        value = exit_ratio * (1 + 0.02 * noise.gauss(0, 1))
        w.writerow(["", " ".join(sets), "exit", "mean_weight_ratio", f"{value:.5g}", f"{0.02 * value:.3g}"])
    _, rows = run(velmora, [])
    for position in (100, 250, 450):
        value = at(rows, position, "T0") + 0.2 * noise.gauss(0, 1)
        w.writerow(["", "", position, "surface_temperature_c", f"{value:.2f}", "0.2"])
    sys.stdout.write(out.getvalue())


if __name__ == "__main__":
    main()
