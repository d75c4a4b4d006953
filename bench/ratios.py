#!/usr/bin/env python3
"""Runs the workload and kernel benchmarks and prints the table of ratios.

Each benchmark runs --repetitions times (default 3) on one thread
(QUORVANE_THREADS=1); the table shows the median seconds of ours and of GMP,
measured side by side in the same process, and their ratio (ours / GMP; below
1 means faster).

Then the thread scaling: multiplication of 10^7 and 10^8 digits and
2^2147483647 on 1, 2, 4 and 8 threads, taken in turns in one process
(thread_bench), beside FLINT's FFT on the same thread counts when the build
found FLINT; and the abort latency of the powers (abort_latency_bench on 8
threads): the time from a click to the return, and the longest gap between
two pumps.

    bench/ratios.py [--build BUILD_DIR] [--repetitions N] [--quick]
                    [--only ratios|threads|abort] [--filter REGEX]

--quick runs the smaller sizes only (a minute instead of several) and leaves
out the thread rows at 10^8 digits and the power of two. --filter runs only
the workloads matching REGEX (for instance "^(NCr|Fac|W1[01])/"), without the
kernel, thread and abort rows.
"""
import argparse
import json
import os
import subprocess
import sys

FULL = r"^(W1/.*/(1000000|10000000)|W2/.*/100000000|W3/.*/(10000|100000|1000000)|(W10|W11|NCr2|NCr10|Fac)/.*/(10000|100000|1000000|10000000)|W4/.*/1000000|W5[a-z0-9]*/.*/1000000|(Sqrt|Root[0-9]+)/.*/1000000|W6/.*/1000000|W7/.*/(1000|10000|100000)|W8/.*/3321928|W9/.*/1000000)/"
QUICK = r"^(W1/.*/1000000|W2/.*/10000000|W3/.*/100000|(W10|W11|NCr2|NCr10|Fac)/.*/(10000|100000)|W4/.*/100000|W5[a-z0-9]*/.*/100000|(Sqrt|Root[0-9]+)/.*/100000|W6/.*/100000|W7/.*/1000|W8/.*/332193|W9/.*/100000)/"
KERNELS = r"^(Mul|Div|Gcd)/"

DESCRIPTIONS = {
    "W1": "product of two {n}-digit numbers, text in and out",
    "W2": "2^{n} printed",
    "W3": "{n}! printed",
    "W10": "nCr({n}, {n}/2) printed",
    "W11": "nCr({n}, {n}/10) printed",
    "NCr2": "nCr({n}, {n}/2) alone",
    "NCr10": "nCr({n}, {n}/10) alone",
    "Fac": "{n}! alone",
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


def single_thread_env():
    env = dict(os.environ)
    env["QUORVANE_THREADS"] = "1"
    return env


def run(binary, pattern, repetitions):
    out = subprocess.run(
        [binary, "--benchmark_filter=" + pattern, "--benchmark_repetitions=%d" % repetitions,
         "--benchmark_report_aggregates_only=true", "--benchmark_format=json",
         "--benchmark_min_time=0.2"],
        check=True, stdout=subprocess.PIPE, text=True, env=single_thread_env()).stdout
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


THREADS = [1, 2, 4, 8]


def thread_rows(bench_dir, repetitions, quick):
    """The thread scaling table: median seconds per thread count and the
    speed-up over one thread, ours and FLINT's."""
    cases = ["mul 10^7", "FLINT mul 10^7"] if quick else ["mul", "2^", "FLINT"]
    results = []
    for prefix in cases:
        out = subprocess.run(
            [os.path.join(bench_dir, "thread_bench"), "--json", "--only", prefix,
             "--repetitions", str(repetitions), "--threads", ",".join(map(str, THREADS))],
            check=True, stdout=subprocess.PIPE, text=True).stdout
        results.extend(json.loads(out))
    seconds = {}
    for r in results:
        seconds.setdefault(r["case"], {})[r["threads"]] = r["seconds"]
    print()
    print("| thread scaling | " + " | ".join("%d thread%s (s)" % (t, "" if t == 1 else "s") for t in THREADS)
          + " | " + " | ".join("speed-up, %d" % t for t in THREADS[1:]) + " |")
    print("|---|" + "--:|" * (2 * len(THREADS) - 1))
    for case, by in seconds.items():
        single = by[THREADS[0]]
        print("| %s | %s | %s |" % (case, " | ".join("%.3f" % by[t] for t in THREADS),
                                     " | ".join("%.2f" % (single / by[t]) for t in THREADS[1:])))


def abort_rows(bench_dir):
    """Abort latency of the powers on 8 threads, as abort_latency_bench prints it."""
    env = dict(os.environ)
    env["QUORVANE_THREADS"] = "8"
    out = subprocess.run([os.path.join(bench_dir, "abort_latency_bench"), "--only", "^n"],
                         check=True, stdout=subprocess.PIPE, text=True, env=env).stdout
    print()
    print("| abort latency, 8 threads | click (s) | click to return (ms) | longest gap between pumps (ms) |")
    print("|---|--:|--:|--:|")
    for line in out.splitlines()[1:]:
        # "<name>  <click>  <latency>  <gap> ms  <pumps>": the name has blanks.
        fields = line.split()
        if "ms" not in fields:
            continue
        at = fields.index("ms")
        name = " ".join(fields[:at - 3])
        click, latency, gap = fields[at - 3], fields[at - 2], fields[at - 1]
        print("| %s | %s | %s | %s |" % (name, click, latency, gap))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--repetitions", type=int, default=3)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--only", choices=["ratios", "threads", "abort"])
    parser.add_argument("--filter")
    args = parser.parse_args()
    bench_dir = os.path.join(args.build, "bench")
    if args.only in (None, "ratios") or args.filter:
        ratio_rows(bench_dir, args)
    if args.filter:
        return 0
    if args.only in (None, "threads"):
        thread_rows(bench_dir, args.repetitions, args.quick)
    if args.only in (None, "abort"):
        abort_rows(bench_dir)
    return 0


def ratio_rows(bench_dir, args):
    pattern = args.filter or (QUICK if args.quick else FULL)
    medians = run(os.path.join(bench_dir, "workload_bench"), pattern, args.repetitions)
    if not args.filter:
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


if __name__ == "__main__":
    sys.exit(main())
