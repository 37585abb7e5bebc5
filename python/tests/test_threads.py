"""Cases in Python threads: the engine runs without the interpreter lock, each case in its own session."""

import time
from concurrent.futures import ThreadPoolExecutor

import velmora

# Eight cases heavy enough (fine increments, many layers) for their timings to mean something.
CASES = [dict(speed=0.5 + 0.1 * i, layers=24, z_increment=0.15) for i in range(8)]


def outcome(overrides):
    run = velmora.run(**overrides)
    return run.status, run.csv(), run.summary_json()


def test_eight_cases_in_two_threads_are_the_cases_one_after_another():
    start = time.perf_counter()
    serial = [outcome(case) for case in CASES]
    serial_s = time.perf_counter() - start

    start, cpu = time.perf_counter(), time.process_time()
    with ThreadPoolExecutor(max_workers=2) as pool:
        parallel = list(pool.map(outcome, CASES))
    parallel_s, parallel_cpu_s = time.perf_counter() - start, time.process_time() - cpu

    assert [status for status, _, _ in serial] == ["finished"] * len(CASES)
    assert parallel == serial
    assert len({csv for _, csv, _ in serial}) == len(CASES)  # the cases differ
    # Timings only: the machine may be shared. Process CPU time above the wall time of the pool
    # shows both threads computing at once.
    print(f"\n8 cases one after another: {serial_s:.2f} s; in a two-thread pool: {parallel_s:.2f} s "
          f"({serial_s / parallel_s:.2f} times as fast, {parallel_cpu_s / parallel_s:.2f} cores busy)")
