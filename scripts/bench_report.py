#!/usr/bin/env python3
"""Prints the figures of scripts/bench.sh from Google Benchmark's JSON files and judges the budgets.

Every benchmark gets three figures, each the median of its repetitions with their spread (the
middle half, first to third quartile): wall time, the CPU time of its main thread (Google
Benchmark's own CPU column) and, where the benchmark counts it, the CPU time of the whole process
(the "process_cpu" counter: driver, decoder and client threads too). A budget of bench/ratios.txt
is judged on the figures its line names (wall, cpu, process; wall when it names none), each as the
median of the benchmark over the median of its yardstick, both from the same interleaved run.

usage: bench_report.py RATIOS JSON...   (exit status 1 when a budget is over, 2 on bad input)
"""

import json
import re
import statistics
import sys
from pathlib import Path

FIGURES = ("wall", "cpu", "process")
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Options Google Benchmark appends to a run's name; the budgets name benchmarks without them.
SUFFIX = re.compile(r"/(repeats:\d+|iterations:\d+|min_time:[0-9.]+|real_time|manual_time|process_time|threads:\d+)$")


def base_name(name):
    while True:
        stripped = SUFFIX.sub("", name)
        if stripped == name:
            return name
        name = stripped


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3


def read_runs(paths):
    """{(binary, benchmark): {figure: [seconds, ...]}} over the repetitions of every file."""
    runs = {}
    order = []
    for path in paths:
        binary = Path(path).stem
        try:
            document = json.loads(Path(path).read_text())
        except (OSError, ValueError) as error:
            print(f"bench_report: cannot read {path}: {error}", file=sys.stderr)
            sys.exit(2)
        for run in document.get("benchmarks", []):
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            scale = UNIT_SECONDS.get(run.get("time_unit", "ns"))
            if scale is None:
                continue
            key = (binary, base_name(run.get("run_name", run["name"])))
            if key not in runs:
                runs[key] = {figure: [] for figure in FIGURES}
                order.append(key)
            runs[key]["wall"].append(run["real_time"] * scale)
            runs[key]["cpu"].append(run["cpu_time"] * scale)
            if "process_cpu" in run:
                runs[key]["process"].append(run["process_cpu"])
    return runs, order


def seconds_text(value):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if value >= scale:
            return f"{value / scale:.3g} {unit}"
    return f"{value / 1e-9:.3g} ns"


def figure_text(values):
    if not values:
        return "-"
    q1, median, q3 = quartiles(values)
    spread = (q3 - q1) / median * 100.0 if median > 0 else 0.0
    return f"{seconds_text(median)} ±{spread:.0f}%"


def print_table(runs, order):
    current = None
    for binary, benchmark in order:
        if binary != current:
            current = binary
            print(f"== {binary}")
            print(f"  {'benchmark':<52} {'wall':>16} {'main-thread CPU':>16} {'process CPU':>16}")
        figures = runs[(binary, benchmark)]
        print(f"  {benchmark:<52} {figure_text(figures['wall']):>16} {figure_text(figures['cpu']):>16} "
              f"{figure_text(figures['process']):>16}")


def read_budgets(path):
    budgets = []
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if len(words) not in (4, 5):
            print(f"bench_report: {path}:{number}: expected binary benchmark yardstick budget [figures]",
                  file=sys.stderr)
            sys.exit(2)
        figures = words[4].split(",") if len(words) == 5 else ["wall"]
        unknown = [figure for figure in figures if figure not in FIGURES]
        if unknown:
            print(f"bench_report: {path}:{number}: unknown figure {unknown[0]} (wall, cpu or process)",
                  file=sys.stderr)
            sys.exit(2)
        try:
            budget = float(words[3])
        except ValueError:
            print(f"bench_report: {path}:{number}: the budget {words[3]} is not a number", file=sys.stderr)
            sys.exit(2)
        budgets.append((words[0], words[1], words[2], budget, figures))
    return budgets


def judge(runs, budgets, measured_binaries):
    print("== ratios (median of the benchmark over its yardstick's, same run; "
          "range: first quartile over third to third over first)")
    over = 0
    for binary, benchmark, yardstick, budget, figures in budgets:
        if binary not in measured_binaries:
            continue
        b = runs.get((binary, benchmark))
        y = runs.get((binary, yardstick))
        parts = []
        verdict = "ok"
        for figure in FIGURES:
            judged = figure in figures
            if not b or not y or not b[figure] or not y[figure]:
                if judged:
                    parts.append(f"{figure} not measured")
                    verdict = "NOT MEASURED"
                continue
            bq1, bm, bq3 = quartiles(b[figure])
            yq1, ym, yq3 = quartiles(y[figure])
            if ym <= 0 or yq1 <= 0 or yq3 <= 0:
                if judged:
                    parts.append(f"{figure} not measured")
                    verdict = "NOT MEASURED"
                continue
            ratio = bm / ym
            mark = ""
            if judged:
                mark = "*"
                if ratio > budget and verdict == "ok":
                    verdict = "OVER"
            parts.append(f"{figure}{mark} {ratio:.2f} ({bq1 / yq3:.2f}-{bq3 / yq1:.2f})")
        if verdict != "ok":
            over += 1
        print(f"{binary}: {benchmark} / {yardstick}: {', '.join(parts)}; budget {budget:g} on "
              f"{','.join(figures)}: {verdict}")
    return over


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    runs, order = read_runs(argv[2:])
    print_table(runs, order)
    measured = {Path(path).stem for path in argv[2:]}
    over = judge(runs, read_budgets(argv[1]), measured)
    if over:
        print(f"{over} budget(s) not held")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
