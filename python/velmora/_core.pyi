"""Types of the compiled part of velmora; use the functions of the velmora package."""

from typing import Optional, Sequence, Tuple, Union

import numpy as np

MAX_SWEEP_CASES: int

class RunResult:
    """How one run ended, its messages and its record."""

    @property
    def status(self) -> str: ...
    @property
    def messages(self) -> list[str]: ...
    @property
    def details(self) -> list[str]: ...
    @property
    def layer_count(self) -> int: ...
    @property
    def halted(self) -> bool: ...
    def summary_json(self) -> str: ...
    def record_csv(self) -> bytes: ...
    def record_arrays(self) -> dict[str, np.ndarray]: ...
    def zones(self) -> list[dict]: ...
    def non_convergences(self) -> list[Tuple[int, float]]: ...

def run(
    datafile: Optional[str], overrides: Sequence[Tuple[str, str]], result: Optional[str]
) -> RunResult: ...
def sweep(
    datafile: Optional[str],
    overrides: Sequence[Tuple[str, str]],
    axes: Sequence[Tuple[str, Sequence[Union[float, str]]]],
    jobs: int,
) -> str: ...
def sweep_base(
    datafile: Optional[str], overrides: Sequence[Tuple[str, str]], axes: Sequence[Tuple[str, Sequence[Union[float, str]]]]
) -> list[str]: ...
def sweep_cases(
    base: Sequence[str], axes: Sequence[Tuple[str, Sequence[Union[float, str]]]], first: int, last: int, jobs: int
) -> str: ...
def max_speed(
    datafile: Optional[str],
    overrides: Sequence[Tuple[str, str]],
    residual: float,
    margin: Optional[float],
    bubble_margin: Optional[float] = None,
) -> dict: ...
def optimize(
    datafile: Optional[str],
    overrides: Sequence[Tuple[str, str]],
    vary: Sequence[Tuple[str, float, float]],
    objective: str,
    residual: Optional[float],
    margin: Optional[float],
    max_web_temperature: Optional[float],
    evaluations: int,
    jobs: int,
    max_exhaust: Optional[float] = None,
    bubble_margin: Optional[float] = None,
) -> dict: ...
def fields() -> list[dict]: ...
def solvents() -> list[dict]: ...
max_jobs: int
def check_output(path: str, inputs: Sequence[str]) -> None: ...
def write_file(path: str, data: bytes, inputs: Sequence[str]) -> None: ...
def field_number(value: float) -> str: ...
def evenly_spaced(key: str, start: float, stop: float, count: int) -> list[float]: ...

# velmora.fit
def fit(
    measurements: str,
    fit: list[tuple[str, Optional[float], Optional[float]]],
    overrides: list[tuple[str, str]],
    jobs: int,
    starts: int,
) -> dict: ...
