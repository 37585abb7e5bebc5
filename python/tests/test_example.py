"""examples/drying_curve.py draws the drying curve of a run, or says why there is none."""

import os
import subprocess
import sys

import velmora
from conftest import SOURCE_DIR

SCRIPT = SOURCE_DIR / "examples" / "drying_curve.py"


def draw(tmp_path, *args):
    # The script imports the package these tests import, from any working directory.
    package_dir = os.path.dirname(os.path.dirname(os.path.abspath(velmora.__file__)))
    path = os.pathsep.join(p for p in (package_dir, os.environ.get("PYTHONPATH")) if p)
    return subprocess.run([sys.executable, str(SCRIPT), *args], cwd=tmp_path, capture_output=True, text=True,
                          env=dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=path))


def test_the_example_writes_a_png_of_the_defaults(tmp_path):
    done = draw(tmp_path, "curve.png")
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "curve.png"
    png = (tmp_path / "curve.png").read_bytes()
    assert png.startswith(b"\x89PNG\r\n\x1a\n")
    assert len(png) > 20000  # a drawn figure, not an empty canvas


def test_the_example_says_why_a_refused_case_has_no_curve(tmp_path):
    done = draw(tmp_path, "curve.png", "speed=0")
    assert done.returncode == 1
    assert done.stderr.strip() == "Value of Spped is not correct"
    assert not (tmp_path / "curve.png").exists()
