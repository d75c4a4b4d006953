#!/usr/bin/env python3
"""Runs the workload and kernel benchmarks and prints the table of ratios.

Each benchmark runs --repetitions times (default 3) on one thread; the table
shows the median seconds of ours and of GMP, measured side by side in the same
process, and their ratio (ours / GMP; below 1 means faster).

    bench/ratios.py [--build BUILD_DIR] [--repetitions N] [--quick]

--quick runs the smaller sizes only (a minute instead of several).
"""
import argparse
import json
import os
import subprocess
import sys

FULL = r"^(W1/.*/(1000000|10000000)|W2/.*/100000000|W3/.*/1000000|W4/.*/1000000|W5[a-z0-9]*/.*/1000000|(Sqrt|Root[0-9]+)/.*/1000000|W6/.*/1000000|W7/.*/(1000|10000|100000)|W8/.*/3321928|W9/.*/1000000)/"
QUICK = r"^(W1/.*/1000000|W2/.*/10000000|W3/.*/100000|W4/.*/100000|W5[a-z0-9]*/.*/100000|(Sqrt|Root[0-9]+)/.*/100000|W6/.*/100000|W7/.*/1000|W8/.*/332193|W9/.*/100000)/"
KERNELS = r"^(Mul|Div|Gcd)/"

DESCRIPTIONS = {
    "W1": "product of two {n}-digit numbers, text in and out",
    "W2": "2^{n} printed",
    "W3": "{n}! printed",
    "W4": "2*{n}-digit by {n}-digit, quotient and remainder printed",
    "W5": "square root and cube root of a {n}-digit number, printed",
    "W5sqrt": "square root and remainder of a {n}-digit number, printed",
    "W5cbrt": "cube root of a {n}-digit number, printed",
    "W5root7": "7th root of a {n}-digit number, printed",
    "W5root100": "100th root of a {n}-digit number, printed",
    "Sqrt": "square root and remainder alone, {n} digits",
    "Root3": "cube root alone, {n} digits",
    "Root7": "7th root alone, {n} digits",
    "Root100": "100th root alone, {n} digits",
    "W6": "binary text of a {n}-digit decimal number",
    "W7": "3^(2^31-1) mod a {n}-digit modulus, printed",
    "W8": "decimal text of a {n}-digit binary text",
    "W9": "bitwise and of two {n}-digit numbers, printed",
    "Mul": "multiplication alone, {n} limbs each",
    "Div": "division alone, {n} by {m} limbs",
    "Gcd": "gcd alone, two numbers of {n} limbs",
}


def run(binary, pattern, repetitions):
    out = subprocess.run(
        [binary, "--benchmark_filter=" + pattern, "--benchmark_repetitions=%d" % repetitions,
         "--benchmark_report_aggregates_only=true", "--benchmark_format=json",
         "--benchmark_min_time=0.2"],
        check=True, stdout=subprocess.PIPE, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        # One repetition reports the run itself, more report aggregates.
        wanted = "median" if repetitions > 1 else None
        if b.get("aggregate_name") != wanted:
            continue
        parts = b.get("run_name", b["name"]).split("/")
        # Sizes are the numeric parts; a suffix such as "real_time" is not one.
        workload, side, size = parts[0], parts[1], tuple(int(p) for p in parts[2:] if p.isdigit())
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        medians[(workload, size, side)] = b["real_time"] * scale
    return medians


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--quick", action="store_true")
    args = parser.parse_args()
    bench_dir = os.path.join(args.build, "bench")
    medians = run(os.path.join(bench_dir, "workload_bench"), QUICK if args.quick else FULL,
                  args.repetitions)
    medians.update(run(os.path.join(bench_dir, "kernel_bench"), KERNELS, args.repetitions))
    rows = sorted({(w, n) for (w, n, _) in medians}, key=lambda r: (r[0][0] != "W", r[0], r[1]))
    print("| workload | ours (s) | GMP (s) | ratio |")
    print("|---|--:|--:|--:|")
    for workload, n in rows:
        ours, gmp = medians.get((workload, n, "ours")), medians.get((workload, n, "gmp"))
        if ours is None or gmp is None:
            continue
        text = DESCRIPTIONS[workload].format(n=n[0], m=n[1] if len(n) > 1 else n[0])
        print("| %s %s | %.4g | %.4g | %.2f |" % (workload, text, ours, gmp, ours / gmp))
    return 0


if __name__ == "__main__":
    sys.exit(main())
