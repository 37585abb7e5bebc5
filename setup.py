"""Builds the velmora Python package with the project's CMake build (the extension target only).

    python3 -m venv --system-site-packages /tmp/venv
    /tmp/venv/bin/pip install --no-build-isolation .

VELMORA_JOBS sets the build's parallel jobs (2 unless given).
"""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    """Configures the project for the interpreter running this build and builds velmora._core."""

    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
            "-DVELMORA_BUILD_GUI=OFF", "-DVELMORA_BUILD_BENCH=OFF", "-DVELMORA_BUILD_PYTHON=ON",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ])
        subprocess.check_call([
            "cmake", "--build", str(build_dir), "--target", "velmora_python",
            "-j", os.environ.get("VELMORA_JOBS", "2"),
        ])
        built = next((build_dir / "python" / "velmora").glob("_core*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(built, target)


setup(
    packages=["velmora"],
    package_dir={"": "python"},
    package_data={"velmora": ["py.typed", "_core.pyi"]},
    ext_modules=[CMakeExtension("velmora._core")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
