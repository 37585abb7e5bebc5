"""Velmora from Python: runs and studies of a coating drying through an oven.

A run takes the default inputs or a data file, changed by keyword overrides named by
``EditN`` or by readable key (``velmora.fields()`` lists them)::

    import velmora

    run = velmora.run(speed=1.2, zone2_gas_temperature1=60)
    run.status                             # "finished", "halted", "refused" or "fault"
    run.summary["exit"]["mean_weight_ratio"]
    run.record.distance_cm, run.record.temperature_c[:, 0]

Numbers are passed to the inputs as the shortest text that reads back to the same
double, so ``velmora.run(speed=10)`` is ``velmora run --set speed=10``. Every call runs
in a session of its own and lets go of the interpreter while the engine runs, so cases
run side by side in Python threads.
"""

from __future__ import annotations

import csv
import io
import json
import math
import numbers
import os
import sys
from dataclasses import dataclass
from typing import Any, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

try:
    from . import _core
except ImportError as error:
    # The package's pure-Python part is copied into the build at configure time; the
    # compiled module beside it is built only on request.
    if not any(name.startswith("_core") for name in os.listdir(os.path.dirname(__file__))):
        raise ImportError(
            "velmora's compiled module (_core) is not built here: build it with `make python` "
            "(the CMake target velmora_python), or `make test`, which builds everything"
        ) from error
    raise

__all__ = [
    "OptimizeResult", "Record", "Run", "SpeedResult", "fields", "max_speed", "optimize", "plot_drying_curve",
    "run", "solvents", "sweep",
]
__all__ += ["fit"]  # velmora.fit
__version__ = "1.2.0"

PathLike = Union[str, "os.PathLike[str]"]
Value = Union[float, int, str]


def _path(value: Optional[PathLike], name: str) -> Optional[str]:
    if value is None:
        return None
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    raise TypeError(f"{name}: expected a path, got {type(value).__name__}")


def _number(key: str, value: Any) -> float:
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{key}: expected a number, got {type(value).__name__}")
    try:
        number = float(value)
    except OverflowError:
        raise ValueError(f"{key}: the number is too large (the largest is {sys.float_info.max:g})") from None
    if not math.isfinite(number):
        raise ValueError(f"{key}: {number} is not a finite number")
    return number


def _check_jobs(jobs: Optional[int]) -> None:
    if jobs is not None and (isinstance(jobs, bool) or not isinstance(jobs, numbers.Integral) or jobs < 1):
        raise ValueError(f"jobs: expected a whole number of 1 or more, got {jobs!r}")
    if jobs is not None and jobs > _core.max_jobs:
        raise ValueError(f"jobs: at most {_core.max_jobs} (more threads than cores only slow a study down), "
                         f"got {jobs!r}")


def _value(key: str, value: Any) -> Any:
    """One input value: a string as it is, a number as a float, which the case takes unchanged."""
    if isinstance(value, str):
        return value
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{key}: expected a number or a string, got {type(value).__name__}")
    return _number(key, value)


def _text(key: str, value: Any) -> str:
    """The sheet text of one input value, as --set would give it: a number as its shortest text."""
    value = _value(key, value)
    return value if isinstance(value, str) else _core.field_number(value)


def _overrides(overrides: Mapping[str, Any]) -> list:
    return [(key, _text(key, value)) for key, value in overrides.items()]


class Record:
    """The run as the result file shows it, one row per printed row block, as numpy arrays.

    A zone boundary appears twice (the last row of a zone, then the first of the next
    with ``z_cm`` = 0). Nodes run from 0 (coating surface) through N (coating/film
    interface) to 2N (film back); the coating's weight ratios cover nodes 0 ... N.
    The values are the record's doubles, bit for bit the numbers of the CSV export.

    Attributes (read-only arrays):
        zone: zone of each row (int64).
        z_cm: cm from the zone's entry.
        distance_cm: cm from the oven's entry.
        time_s: s from the oven's entry.
        thickness_cm: coating thickness, cm.
        mean_temperature_c: heat-capacity weighted mean temperature of the web, degC.
        mean_weight_ratio: mean solvent weight ratio of the coating, -.
        temperature_c: rows x (2N+1) node temperatures, degC.
        weight_ratio: rows x (N+1) coating node weight ratios, -.
        layer_count: N.
        halted: the run stopped early because the coating was dry.
        zones: the conditions of every zone marched (dicts).
        non_convergences: (zone, z_cm) of increments whose surface iteration gave up.
    """

    zone: np.ndarray
    z_cm: np.ndarray
    distance_cm: np.ndarray
    time_s: np.ndarray
    thickness_cm: np.ndarray
    mean_temperature_c: np.ndarray
    mean_weight_ratio: np.ndarray
    temperature_c: np.ndarray
    weight_ratio: np.ndarray

    def __init__(self, result: "_core.RunResult") -> None:
        for name, array in result.record_arrays().items():
            array.flags.writeable = False
            setattr(self, name, array)
        self.layer_count: int = result.layer_count
        self.halted: bool = result.halted
        self.zones: list = result.zones()
        self.non_convergences: list = result.non_convergences()

    def __len__(self) -> int:
        return len(self.zone)

    def __repr__(self) -> str:
        return f"<velmora.Record: {len(self)} rows, {len(self.zones)} zones, N={self.layer_count}>"


class Run:
    """One run: how it ended, its messages, its summary and its record.

    Attributes:
        status: "finished", "halted" (stopped early, dry), "refused" (an input check
            stopped it) or "fault" (an engine fault or an I/O error ended it).
        messages: every message the run showed, in order (the last one says why a
            refused or faulted run ended).
        details: the lines beneath that last message, as the command line prints them
            indented: the field (its key and EditN), the value, what is allowed, the file
            and the system's reason, a hint; empty when there are none.
    """

    def __init__(self, result: "_core.RunResult", inputs: Optional[dict] = None) -> None:
        self._result = result
        # What the run was asked for: the data file and the overrides, as given.
        self.inputs: dict = dict(inputs or {})
        self.status: str = result.status
        self.messages: list = list(result.messages)
        self.details: list = list(result.details)
        self._summary: Optional[dict] = None
        self._record: Optional[Record] = None

    @property
    def summary(self) -> dict:
        """The run's summary: the dict of the JSON that ``velmora run --summary`` writes."""
        if self._summary is None:
            self._summary = json.loads(self._result.summary_json())
        return self._summary

    @property
    def record(self) -> Record:
        """The run record as numpy arrays (see :class:`Record`)."""
        if self._record is None:
            self._record = Record(self._result)
        return self._record

    def summary_json(self) -> str:
        """The summary as JSON text, exactly as the command line writes it."""
        return self._result.summary_json()

    def csv(self) -> str:
        """The record as CSV text (CR LF line ends), exactly as the command line writes it."""
        return self._result.record_csv().decode("ascii")

    def to_csv(self, path: PathLike) -> None:
        """Writes the record as CSV to path: the bytes of ``velmora run --csv``.

        The file is replaced whole or not at all. Raises ValueError when path is the run's
        data file (by any name or link), OSError when it cannot be written.
        """
        # The data file the run read is never written over.
        datafile = self.inputs.get("datafile")
        _core.write_file(_path(path, "path"), self._result.record_csv(), [datafile] if datafile else [])

    def __repr__(self) -> str:
        return f"<velmora.Run {self.status}: {len(self.record)} rows>"


def run(datafile: Optional[PathLike] = None, *, result: Optional[PathLike] = None, **overrides: Value) -> Run:
    """Runs the default inputs, or those of a data file, with the overrides.

    Args:
        datafile: a data file, loaded as the window's "Input Data File" command loads it.
        result: the result file to write; without it no file is written (the numbers
            are the same to the bit).
        **overrides: inputs by ``EditN`` or readable key, numbers or texts, applied after
            the data file: ``velmora.run(speed=1.2, layers=12)``.

    Returns:
        The :class:`Run`. Refused inputs, a data file that does not load and engine
        faults come back as ``Run.status`` and ``Run.messages``, not as exceptions.

    Raises:
        TypeError: an unknown key, or a value that is neither a number nor a string.
        ValueError: a solvent the library does not hold, a number that is not finite, or a
            result file that is the data file.
    """
    path = _path(datafile, "datafile")
    inputs = dict(overrides) if path is None else {"datafile": path, **overrides}
    return Run(_core.run(path, _overrides(overrides), _path(result, "result")), inputs)


def _axis(key: str, values: Any) -> tuple:
    """One varied field: a list of values, or (start, stop, count) evenly spaced."""
    if isinstance(values, tuple):
        if len(values) != 3:
            raise ValueError(f"vary {key}: a tuple is (start, stop, count), got {len(values)} items")
        start, stop, count = values
        if isinstance(count, bool) or not isinstance(count, numbers.Integral) or count < 1:
            raise ValueError(f"vary {key}: count must be a whole number of 1 or more, got {count!r}")
        start, stop = _number(key, start), _number(key, stop)
        return key, _core.evenly_spaced(key, start, stop, int(count))
    if isinstance(values, (str, numbers.Real)):
        values = [values]
    elif not hasattr(values, "__iter__"):
        raise TypeError(f"vary {key}: expected a list of values or (start, stop, count)")
    return key, [_value(key, value) for value in values]


def _cell(column: str, text: str) -> Any:
    if column in ("status", "message"):
        return text
    if text == "":
        return None
    if column in ("case", "warnings"):
        return int(text)
    try:
        return float(text)
    except ValueError:
        return text


def _sweep_rows(text: str) -> list:
    """The rows of a sweep's CSV as dicts: numbers as int or float, empty figures as None."""
    reader = csv.reader(io.StringIO(text, newline=""))
    header = next(reader)
    return [{column: _cell(column, cell) for column, cell in zip(header, line)} for line in reader]


def _sweep_chunk(base: list, axes: list, first: int, last: int, jobs: int) -> str:
    """Cases first ... last of a sweep, run where an executor sent them: CSV header and rows."""
    return _core.sweep_cases(base, axes, first, last, jobs)


def _chunks(count: int, chunk_size: Optional[int]) -> list:
    """(first, last) case numbers of the chunks that go out to an executor, in case order."""
    if chunk_size is None:
        # Enough chunks to keep several workers busy, few enough that each carries a fair
        # share of cases (and the zones its cases share are marched once per chunk).
        chunk_size = max(1, -(-count // 32))
    return [(first, min(first + chunk_size - 1, count)) for first in range(1, count + 1, chunk_size)]


def sweep(
    datafile: Optional[PathLike] = None,
    *,
    vary: Mapping[str, Any],
    jobs: Optional[int] = None,
    executor: Any = None,
    chunk_size: Optional[int] = None,
    **overrides: Value,
) -> Any:
    """Runs every combination of the varied inputs: the rows of ``velmora sweep``.

    Args:
        datafile: the base inputs' data file (the defaults without it).
        vary: field key -> a list of values, or a (start, stop, count) tuple of evenly
            spaced values with both ends included. The first key changes slowest.
        jobs: run on at most this many cores (all of them when None); with an executor,
            the cores each chunk uses where it runs.
        executor: run the cases elsewhere: any ``concurrent.futures.Executor``-like
            object with ``submit`` (``dask.distributed.Client.get_executor()``, an MPI
            pool, a process pool). The cases go out in chunks of consecutive cases with
            the base inputs as texts (the data file is read here, once); the rows come back
            in case order, the same as a local sweep's. The workers need ``velmora``
            importable.
        chunk_size: cases per chunk sent to the executor (by default about 1/32 of the
            sweep).
        **overrides: fixed changes to every case, as for :func:`run`.

    Returns:
        One dict a case, in case order: ``case``, the varied fields, ``status``,
        ``message``, ``exit_mean_weight_ratio``, ``dry_point_cm``, ``critical_point_cm``,
        ``peak_web_temperature_c``, ``boiling_margin_c``, ``skin_onset_cm``,
        ``residence_time_s``, ``warnings`` (their count), ``peak_zone_exhaust_m3_per_min``
        (the most exhaust air one zone needs) and ``heat_to_web_kw`` (the whole oven's); a
        figure the run has not got is None. A pandas DataFrame of these rows when pandas can be imported.

    Raises:
        TypeError, ValueError: bad keys or values, as for :func:`run`; a field varied
            twice (by key and EditN too); more than 10,000,000 cases.
        ValueError, OSError: the data file was refused, or could not be read.
        Whatever a chunk raised where it ran, when it comes back from the executor.
        KeyboardInterrupt: Ctrl-C stops the sweep within about a second; the exception's
            ``rows`` holds the rows of the cases finished, in case order, as returned.
    """
    if not isinstance(vary, Mapping):
        raise TypeError("vary: expected a dict of field key -> values")
    _check_jobs(jobs)
    if chunk_size is not None and (
        isinstance(chunk_size, bool) or not isinstance(chunk_size, numbers.Integral) or chunk_size < 1
    ):
        raise ValueError(f"chunk_size: expected a whole number of 1 or more, got {chunk_size!r}")
    if executor is not None and not callable(getattr(executor, "submit", None)):
        raise TypeError("executor: expected an object with submit(), like concurrent.futures.Executor")
    axes = [_axis(key, values) for key, values in vary.items()]
    if executor is not None:
        base = _core.sweep_base(_path(datafile, "datafile"), _overrides(overrides), axes)
        count = math.prod(len(texts) for _, texts in axes)
        futures = [
            executor.submit(_sweep_chunk, base, axes, first, last, int(jobs or 0))
            for first, last in _chunks(count, chunk_size)
        ]
        parts = [future.result() for future in futures]
        # Every part starts with the header line; the rows follow in case order.
        header, _, _ = parts[0].partition("\r\n")
        return _sweep_table(header + "\r\n" + "".join(part.partition("\r\n")[2] for part in parts))
    try:
        text = _core.sweep(_path(datafile, "datafile"), _overrides(overrides), axes, int(jobs or 0))
    except KeyboardInterrupt as interrupt:
        finished = getattr(interrupt, "sweep_csv", None)
        if finished is not None:
            interrupt.rows = _sweep_table(finished)
        raise
    return _sweep_table(text)


def _sweep_table(text: str) -> Any:
    """A sweep's CSV as the rows :func:`sweep` returns: a DataFrame when pandas is there."""
    rows = _sweep_rows(text)
    try:
        import pandas
    except ImportError:
        return rows
    return pandas.DataFrame(rows, columns=next(csv.reader(io.StringIO(text, newline=""))))


@dataclass(frozen=True)
class SpeedResult:
    """The largest line speed that meets a drying target.

    Attributes:
        verdict: "found"; "no_speed_meets" (even the slowest speed tried fails);
            "no_upper_bracket" (even the fastest speed tried meets the target); or
            "refused" (the inputs themselves were refused, see message).
        speed: m/min, the largest speed seen to meet the target.
        failing_speed: m/min, the smallest speed seen to fail it.
        runs: how many runs the search took.
        message: why the inputs were refused; empty otherwise.
        summary: the summary of the run at ``speed`` (or at the inputs' speed when none met).
        windows: every window of speeds that meets the target, fastest first, as (lowest,
            highest) m/min, each edge to 0.1 %; a lowest of 0 reaches below the speeds
            scanned (three decades below ``speed``).
    """

    verdict: str
    speed: float
    failing_speed: float
    runs: int
    message: str
    summary: dict
    windows: list


def max_speed(
    datafile: Optional[PathLike] = None,
    *,
    residual: float,
    margin: Optional[float] = None,
    bubble_margin: Optional[float] = None,
    **overrides: Value,
) -> SpeedResult:
    """Finds the fastest line speed that meets a drying target, as ``velmora max-speed``.

    A run meets the target when it finishes (or halts dry) without a fault, leaves a mean
    solvent weight ratio of at most ``residual`` at the exit and, when given, keeps the wet
    coating at least ``margin`` degC below the pure solvent's boiling point and every wet
    node at least ``bubble_margin`` degC below its bubble point at its own weight ratio. The
    answer is the upper edge of the fastest window of such speeds, whatever the inputs'
    speed, as the short decimal its run ran at.

    Raises:
        TypeError, ValueError: bad keys or values, as for :func:`run`.
        ValueError, OSError: the data file was refused, or could not be read.
    """
    target = _number("residual", residual)
    limit = None if margin is None else _number("margin", margin)
    bubble = None if bubble_margin is None else _number("bubble_margin", bubble_margin)
    found = _core.max_speed(_path(datafile, "datafile"), _overrides(overrides), target, limit, bubble)
    return SpeedResult(
        verdict=found["verdict"],
        speed=found["speed"],
        failing_speed=found["failing_speed"],
        runs=found["runs"],
        message=found["message"],
        summary=json.loads(found["summary_json"]),
        windows=list(found["windows"]),
    )


@dataclass(frozen=True)
class OptimizeResult:
    """The best setting ``velmora optimize`` finds.

    Attributes:
        found: a setting kept every limit.
        value: the objective there: m/min for the speed, the exit mean solvent weight
            ratio for the residual, kJ per kg of dry coating for the heat (None when
            nothing ran to the end).
        values: varied key -> its value at the best setting (without a feasible one, at
            the least violated).
        inputs: everything that reruns the best setting from nothing: ``datafile`` (when
            one was given), the base overrides, then what the setting changes (field key ->
            text: each face of a group key, and the speed found), so that
            ``velmora.run(**inputs)`` reruns it to the bit. Empty when nothing was found.
        summary: the summary of the best run (or the least violated); None when every
            candidate was refused.
        evaluation: its number in the trace.
        evaluations, feasible, runs: the search's evaluations, how many were feasible, and
            the engine runs they took.
        converged: the local search converged (else the evaluations ran out).
        trace: one dict per evaluation in evaluation order, as ``--trace`` writes them.
    """

    found: bool
    value: Optional[float]
    values: dict
    inputs: dict
    summary: Optional[dict]
    evaluation: Optional[int]
    evaluations: int
    feasible: int
    runs: int
    converged: bool
    trace: list


def _trace_cell(column: str, text: str) -> Any:
    if column in ("phase", "status", "message"):
        return text
    if text == "":
        return None
    if column in ("evaluation", "runs"):
        return int(text)
    return float(text)


def optimize(
    datafile: Optional[PathLike] = None,
    *,
    vary: Mapping[str, Any],
    maximize: Optional[str] = None,
    minimize: Optional[str] = None,
    residual: Optional[float] = None,
    margin: Optional[float] = None,
    max_web_temperature: Optional[float] = None,
    max_exhaust: Optional[float] = None,
    bubble_margin: Optional[float] = None,
    evaluations: int = 400,
    jobs: Optional[int] = None,
    **overrides: Value,
) -> OptimizeResult:
    """The best setting of 1 to 8 inputs within their ranges, as ``velmora optimize``.

    Args:
        datafile: the base inputs' data file (the defaults without it).
        vary: field key -> (low, high); ``zoneK_gas_temperature`` and ``zoneK_heat_coeff``
            set both faces of zone K.
        maximize: "speed": the fastest line speed (to 0.1 %) that keeps the limits.
        minimize: "residual": the least exit mean solvent weight ratio at the inputs' speed;
            "heat": the least convective heat to the web per kg of dry coating (kJ/kg,
            the summary's ``design_total["heat_to_web_kj_per_kg_dry"]``) at that speed.
        residual: exit mean solvent weight ratio at most this (needed for the speed).
        margin: degC the wet coating stays below the solvent's boiling point.
        max_web_temperature: degC no node of the web may exceed.
        max_exhaust: m3/min at the zone's gas temperature: no zone may need more exhaust
            air for flammable-limit safety (a ValueError for a solvent without a limit).
        bubble_margin: degC every wet coating node stays below its bubble point at its
            own weight ratio (where it would boil and blister).
        evaluations: at most this many runs (speed searches for the speed).
        jobs: run on at most this many cores (all of them when None); same answer.
        **overrides: fixed changes to the base inputs, as for :func:`run`.

    Raises:
        TypeError, ValueError: bad keys, ranges or options.
        ValueError, OSError: the data file was refused, or could not be read.
    """
    if (maximize is None) == (minimize is None):
        raise ValueError('give one objective: maximize="speed", minimize="residual" or minimize="heat"')
    if maximize is not None and maximize != "speed":
        raise ValueError(f"maximize: only 'speed' can be maximized, not {maximize!r}")
    if minimize is not None and minimize not in ("residual", "heat"):
        raise ValueError(f"minimize: only 'residual' or 'heat' can be minimized, not {minimize!r}")
    if not isinstance(vary, Mapping):
        raise TypeError("vary: expected a dict of field key -> (low, high)")
    box = []
    for key, bounds in vary.items():
        if not isinstance(bounds, (tuple, list)) or len(bounds) != 2:
            raise ValueError(f"vary {key}: expected (low, high)")
        box.append((key, _number(key, bounds[0]), _number(key, bounds[1])))
    if isinstance(evaluations, bool) or not isinstance(evaluations, numbers.Integral) or evaluations < 1:
        raise ValueError(f"evaluations: expected a whole number of 1 or more, got {evaluations!r}")
    _check_jobs(jobs)
    limits = [None if v is None else _number(name, v)
              for name, v in (("residual", residual), ("margin", margin), ("max_web_temperature", max_web_temperature))]
    exhaust = None if max_exhaust is None else _number("max_exhaust", max_exhaust)
    if exhaust is not None and not exhaust > 0:
        raise ValueError(f"max_exhaust: expected a flow above 0 m3/min, got {max_exhaust!r}")
    found = _core.optimize(_path(datafile, "datafile"), _overrides(overrides), box,
                           "speed" if maximize else minimize, *limits, int(evaluations), int(jobs or 0),
                           max_exhaust=exhaust,
                           bubble_margin=None if bubble_margin is None else _number("bubble_margin", bubble_margin))
    reader = csv.reader(io.StringIO(found["trace_csv"], newline=""))
    header = next(reader)
    trace = [{column: _trace_cell(column, cell) for column, cell in zip(header, line)} for line in reader]
    return OptimizeResult(
        found=found["found"],
        value=found.get("value"),
        values=dict(found.get("values", {})),
        inputs=_rerun_inputs(datafile, overrides, found["inputs"]),
        summary=json.loads(found["summary_json"]) if "summary_json" in found else None,
        evaluation=found.get("evaluation"),
        evaluations=found["evaluations"],
        feasible=found["feasible"],
        runs=found["runs"],
        converged=found["converged"],
        trace=trace,
    )


def _rerun_inputs(datafile: Optional[PathLike], overrides: Mapping[str, Any], found: Sequence) -> dict:
    """Everything ``velmora.run(**inputs)`` needs to rerun a setting a study found from
    nothing: the data file, the base overrides in the order given, then what the setting
    changes (which wins where both name a field). Empty when nothing was found."""
    if not found:
        return {}
    inputs = {} if datafile is None else {"datafile": _path(datafile, "datafile")}
    inputs.update(overrides)
    for key, text in found:
        inputs.pop(key, None)  # set after the base, as the search set it
        inputs[key] = text
    return inputs


def fields() -> list:
    """The input fields: dicts of ``number`` (of EditN), ``key``, ``label``, ``suffix``,
    ``default`` (text), ``enabled`` (False for the constants of the material model, which
    open once a material other than the built-in one is chosen), ``page`` and ``group``."""
    return [dict(field, label=field["label"].strip()) for field in _core.fields()]


def solvents() -> list:
    """The solvent library (``velmora solvents``): dicts of ``key``, ``name``, the constants
    (``molar_weight_g_per_mol``, ``heat_of_vaporization_cal_per_mol``, ``vapor_pressure_a``,
    ``vapor_pressure_b_degc``, ``vapor_pressure_c_degc``), ``valid_from_degc``,
    ``valid_to_degc``, ``lower_flammable_limit_vol_percent`` (None: does not burn),
    ``boiling_point_c`` (B/A - C) and ``source``. ``run(solvent=key)`` runs one."""
    return _core.solvents()


# A colour per run, told apart also by the colour-blind (Okabe and Ito), as in the window.
_RUN_COLOURS = ["#0072B2", "#D55E00", "#009E73", "#CC79A7", "#E69F00", "#56B4E9"]


def _run_names(runs: list) -> list:
    """Each run named by the inputs in which the runs differ ("speed 0.8"), else "run N"."""
    keys = []
    for run_ in runs:
        for key in run_.inputs:
            if key not in keys:
                keys.append(key)
    differing = [key for key in keys if len({repr(r.inputs.get(key)) for r in runs}) > 1]
    names = []
    for number, run_ in enumerate(runs, 1):
        parts = [f"{key} {run_.inputs[key]}" for key in differing if key in run_.inputs]
        names.append(", ".join(parts) if parts else f"run {number}")
    return names


def plot_drying_curve(runs: Any, *, names: Optional[list] = None, ax: Any = None, log: bool = False,
                      residual: Optional[float] = None, path: Optional[PathLike] = None) -> Any:
    """The drying curves of one or several runs over each other, with matplotlib.

    Each run has a colour of its own; the coating surface temperature is drawn solid (left
    axis), the coating's mean solvent weight ratio dashed (right axis). Where a run crosses
    its critical weight ratio and where it is dry, a marker sits on its ratio curve.

    Args:
        runs: a :class:`Run`, a list of them, or a dict of name to run.
        names: the runs' names; by default the inputs in which they differ, from the
            overrides given to :func:`run` ("speed 0.8", "speed 1.0").
        ax: the matplotlib axes to draw on (the temperature axis); a new figure without it.
        log: weight ratios on a logarithmic scale.
        residual: a target exit mean weight ratio, drawn as a line on the ratio axis.
        path: a file to save the figure to (PNG, SVG, PDF by its suffix).

    Returns:
        The (temperature axes, weight-ratio axes) pair.

    Raises:
        ValueError: a run without a record to draw (refused, or stopped before its first row).
    """
    import matplotlib.pyplot as plt

    if isinstance(runs, Run):
        runs = [runs]
    if isinstance(runs, Mapping):
        names = list(runs.keys()) if names is None else names
        runs = list(runs.values())
    runs = list(runs)
    if not runs:
        raise ValueError("plot_drying_curve: no runs to draw")
    names = _run_names(runs) if names is None else list(names)
    if len(names) != len(runs):
        raise ValueError("plot_drying_curve: one name per run")
    for name, run_ in zip(names, runs):
        if len(run_.record) == 0:
            raise ValueError(f"plot_drying_curve: {name} has no record to draw ({run_.status}: "
                             f"{run_.messages[-1] if run_.messages else 'no rows'})")
    if ax is None:
        _, ax = plt.subplots(figsize=(10, 6), layout="constrained")
    ratio_ax = ax.twinx()
    floor = 1e-4
    for number, (name, run_) in enumerate(zip(names, runs)):
        colour = _RUN_COLOURS[number % len(_RUN_COLOURS)]
        record = run_.record
        x = record.distance_cm
        ax.plot(x, record.temperature_c[:, 0], color=colour, linestyle="-", label=f"{name}: surface T")
        ratio = np.maximum(record.mean_weight_ratio, floor) if log else record.mean_weight_ratio
        ratio_ax.plot(x, ratio, color=colour, linestyle="--", label=f"{name}: mean weight ratio")
        summary = run_.summary
        for key, marker in (("critical_point_cm", "o"), ("dry_point_cm", "s")):
            at = summary.get(key)
            if at is not None:
                row = int(np.searchsorted(x, at))
                ratio_ax.plot([at], [ratio[min(row, len(ratio) - 1)]], marker=marker, color=colour, linestyle="none")
    if residual is not None:
        ratio_ax.axhline(residual, color="black", linestyle=":", linewidth=1, label=f"target residual {residual:g}")
    ax.set_xlabel("distance from the oven entry (cm)")
    ax.set_ylabel("coating surface temperature (°C)")
    ratio_ax.set_ylabel("solvent weight ratio (–)" + (", log scale" if log else ""))
    if log:
        ratio_ax.set_yscale("log")
        ratio_ax.set_ylim(bottom=floor)
    else:
        ratio_ax.set_ylim(bottom=0)
    ax.set_xlim(left=0)
    lines = ax.get_lines() + [line for line in ratio_ax.get_lines() if not line.get_label().startswith("_")]
    lines = [line for line in lines if line.get_linestyle() != "None"]
    ax.legend(lines, [line.get_label() for line in lines], fontsize=8, loc="center right")
    ax.set_title("Drying curves" + (" compared" if len(runs) > 1 else ""))
    if path is not None:
        # Drawn into memory, then written as any output of the program is: whole or not at
        # all, never over a data file of the runs drawn or the solvent library.
        target = _path(path, "path")
        datafiles = [r.inputs["datafile"] for r in runs if r.inputs.get("datafile")]
        _core.check_output(target, datafiles)
        suffix = os.path.splitext(target)[1].lower().lstrip(".")
        image = io.BytesIO()
        ax.figure.savefig(image, format=suffix or None)
        _core.write_file(target, image.getvalue(), datafiles)
    return ax, ratio_ax


# --- uncertainty studies ---
def _uncertainty_chunk(base: list, spreads: list, samples: int, seed: int, sensitivity: bool, fit: Any,
                       first: int, last: int, jobs: int) -> str:
    """Samples first ... last of a study, run where an executor sent them: their samples table."""
    return _core.uncertainty_chunk(base, spreads, samples, seed, sensitivity, fit, first, last, jobs)


def _whole(name: str, value: Any, least: int) -> int:
    if isinstance(value, bool) or not isinstance(value, numbers.Integral) or value < least:
        raise ValueError(f"{name} must be a whole number of {least} or more, not {value!r}")
    return int(value)


def uncertainty(
    datafile: Optional[PathLike] = None,
    *,
    spread: Optional[Mapping[str, str]] = None,
    samples: int = 1000,
    seed: int = 1,
    sensitivity: bool = False,
    jobs: Optional[int] = None,
    residual: Optional[float] = None,
    margin: Optional[float] = None,
    bubble_margin: Optional[float] = None,
    max_web_temperature: Optional[float] = None,
    max_exhaust: Optional[float] = None,
    from_fit: Optional[PathLike] = None,
    samples_csv: Optional[PathLike] = None,
    shard: Optional[Tuple[int, int]] = None,
    merge: Optional[Sequence[PathLike]] = None,
    executor: Any = None,
    chunk_size: Optional[int] = None,
    **overrides: Value,
) -> dict:
    """The spread of the outputs over spread inputs, as ``velmora uncertainty --summary``.

    ``spread`` maps a key to its distribution as the command line writes it:
    ``{"speed": "normal:0.05", "zone3_gas_temperature": "uniform:40:60"}``. Returns the
    summary as a dict: ``outputs[name]`` with mean, sd, p5, p50, p95 and count;
    ``failure_probability[limit]`` for each limit given (``residual`` defaults to the case's
    target_residual) with its 95 % interval; the counts of samples run, refused and faulted;
    and with ``sensitivity=True`` the Sobol' indices ``sensitivity[output][input]`` and the
    inputs that explain most of each output's variance (``ranking``).

    Args:
        from_fit: the report of ``velmora fit --report``: its constants drawn together from
            their estimates, standard errors and correlation (one input, ``from_fit``, to the
            sensitivity). A constant the fit could not identify is refused.
        samples_csv: write every run's line (sample, matrix with the sensitivity, the inputs
            drawn, status, message and the figures) to this file, as ``--samples-csv``.
        shard: (I, N): run only the samples whose number minus 1 is I-1 modulo N.
        merge: run nothing: the summary of these shards' samples tables, the same as the whole
            study's, given the same datafile, overrides, spreads, fit, samples, seed and
            sensitivity.
        executor: run the samples elsewhere: any ``concurrent.futures.Executor``-like object
            with ``submit`` (``dask.distributed.Client.get_executor()``). The samples go out
            in chunks of consecutive samples with the base inputs as texts and the fit report's
            text; the summary is the same as the local study's. The workers need ``velmora``.
        chunk_size: samples per chunk sent to the executor (by default about 1/32 of them).

    Raises:
        TypeError, ValueError: bad keys, spreads or values, as for :func:`run`; a fit report
            that cannot be drawn from; a merged table of another study, or missing a sample.
        ValueError, OSError: the data file was refused, or could not be read.
        KeyboardInterrupt: Ctrl-C stops a local study within about a second; the exception's
            ``summary`` holds the summary of the samples done, and the samples table is kept
            as ``samples_csv`` + ``.partial``.
    """
    _check_jobs(jobs)
    samples = _whole("samples", samples, 1)
    seed = _whole("seed", seed, 0)
    if spread is not None and not isinstance(spread, Mapping):
        raise TypeError("spread: expected a dict of field key -> distribution")
    texts = [f"{key}={dist}" for key, dist in (spread or {}).items()]
    if not texts and from_fit is None:
        raise ValueError("nothing to spread: give at least one spread")
    if chunk_size is not None:
        chunk_size = _whole("chunk_size", chunk_size, 1)
    if executor is not None and not callable(getattr(executor, "submit", None)):
        raise TypeError("executor: expected an object with submit(), like concurrent.futures.Executor")
    if shard is not None:
        if not isinstance(shard, (tuple, list)) or len(shard) != 2:
            raise ValueError(f"shard: expected (I, N), got {shard!r}")
        shard = (_whole("shard", shard[0], 1), _whole("shard", shard[1], 1))
        if shard[0] > shard[1]:
            raise ValueError(f"shard: I must be 1 ... N, got {shard!r}")
    if sum(x is not None for x in (shard, merge, executor)) > 1:
        raise ValueError("shard, merge and executor: give at most one of them")
    if merge is not None and samples_csv is not None:
        raise ValueError("merge runs nothing: it takes no samples_csv")
    fit = None
    if from_fit is not None:
        path = _path(from_fit, "from_fit")
        with open(path, encoding="utf-8") as report:
            fit = (report.read(), path)

    def limit(name: str, value: Optional[float]) -> Optional[float]:
        return None if value is None else _number(name, value)

    limits = (limit("residual", residual), limit("margin", margin), limit("bubble_margin", bubble_margin),
              limit("max_web_temperature", max_web_temperature), limit("max_exhaust", max_exhaust))
    study = (texts, samples, seed, bool(sensitivity), fit)
    if merge is not None or executor is not None:
        base = _core.case_texts(_path(datafile, "datafile"), _overrides(overrides))
        if merge is not None:
            tables = []
            for table in merge:
                name = _path(table, "merge")
                with open(name, encoding="utf-8", newline="") as read:
                    tables.append((name, read.read()))
        else:
            futures = [executor.submit(_uncertainty_chunk, base, *study, first, last, int(jobs or 0))
                       for first, last in _chunks(samples, chunk_size)]
            try:
                parts = [future.result() for future in futures]
            except KeyboardInterrupt:
                for future in futures:
                    future.cancel()
                raise
            # Every part starts with the header line; the runs follow in sample order.
            header, _, _ = parts[0].partition("\r\n")
            table = header + "\r\n" + "".join(part.partition("\r\n")[2] for part in parts)
            if samples_csv is not None:
                target = _path(samples_csv, "samples_csv")
                datafiles = [_path(datafile, "datafile")] if datafile is not None else []
                _core.write_file(target, table.encode("utf-8"), datafiles + ([fit[1]] if fit else []))
            tables = [("the executor's chunks", table)]
        return json.loads(_core.uncertainty_merge(base, *study, *limits, tables))
    try:
        text = _core.uncertainty(
            _path(datafile, "datafile"), _overrides(overrides), texts, samples, seed,
            0 if jobs is None else jobs, bool(sensitivity), *limits, fit, shard or (1, 1),
            None if samples_csv is None else _path(samples_csv, "samples_csv"))
    except KeyboardInterrupt as interrupt:
        done = getattr(interrupt, "uncertainty_json", None)
        if done is not None:
            interrupt.summary = json.loads(done)
        raise
    return json.loads(text)
# --- end of uncertainty studies ---


# --- velmora.fit: the constants of a coating fitted to measurements ---


def fit(
    measurements: PathLike,
    fit: Optional[Sequence[Any]] = None,
    *,
    jobs: Optional[int] = None,
    starts: Optional[int] = None,
    **overrides: Value,
) -> dict:
    """The constants of the model fitted to a measurements file, as ``velmora fit``.

    Args:
        measurements: the CSV file of measurements (see the README's "Fitting constants").
        fit: the keys to fit (1 to 8), each a key (its usual range) or (key, low, high); by
            default the five diffusion constants and ``h_over_kx``.
        jobs: run on at most this many cores (all of them when None).
        starts: solves from this many starting points (by default the constants + 2, at least 4).
        **overrides: fields set in every case, as for :func:`run` (a constant held fixed).

    Returns:
        The figures of ``velmora fit --report`` (``parameters``, ``correlation``,
        ``measurements``, ``sum_of_squares``, ``reduced_chi_square``, ``not_identifiable``,
        ...) with ``found`` (False with ``problem`` when a case is refused or fails) and
        ``inputs``: the fitted constants as texts, so that ``velmora.run(**inputs)`` with
        a case's own inputs runs the fitted model.

    Raises:
        ValueError: a measurements file refused (its file, line and reason), a bad key or range.
    """
    keys = ["diffusion_c1", "diffusion_c2", "critical_weight_ratio", "exponent_slope",
            "exponent_intercept", "h_over_kx"] if fit is None else list(fit)
    box = []
    for item in keys:
        if isinstance(item, str):
            box.append((item, None, None))
        elif isinstance(item, (tuple, list)) and len(item) == 3:
            box.append((item[0], _number(item[0], item[1]), _number(item[0], item[2])))
        else:
            raise ValueError(f"fit: expected a key or (key, low, high), got {item!r}")
    _check_jobs(jobs)
    if starts is not None and (isinstance(starts, bool) or not isinstance(starts, numbers.Integral) or starts < 1):
        raise ValueError(f"starts: expected a whole number of 1 or more, got {starts!r}")
    found = _core.fit(_path(measurements, "measurements"), box, _overrides(overrides), int(jobs or 0),
                      int(starts or 0))
    out = json.loads(found["report_json"]) if found["found"] else {}
    out["found"] = found["found"]
    out["problem"] = found["problem"]
    out["inputs"] = dict(found.get("inputs", {}))
    return out


# --- end of velmora.fit ---
