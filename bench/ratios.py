#!/usr/bin/env python3
"""Runs the benchmarks against GMP and prints the tables of ratios.

Every figure is a median of --repetitions runs (default 3) on one thread
(QUORVANE_THREADS=1), ours and GMP's measured side by side in the same
process; a ratio is ours / GMP (below 1 means faster).

First the size grid (grid_bench, the repetitions of ours and GMP's in random
turns): multiplication, squaring, division 2n / n, square root and
remainder, cube root, gcd, and decimal text in and out, at 10^3 .. 10^7
digits (the text from 10 digits up); nCr(n, n/2), nCr(n, n/10) and n! at
n = 10^4 .. 10^7 (workload_bench); the modular power with a random base and
exponent and a modulus of 5*10^3, 10^4 and 2*10^4 digits. One table of
ratios with the sizes as columns, then the same cells in seconds.

Then the workloads with text in and out (W1 ..) and the kernels of long
quotients; the thread scaling: multiplication of 10^7 and 10^8 digits,
2^2147483647, 10^7!, nCr(10^8, 5*10^7), division 2n / n, square root and
remainder, cube root (10^7 and 10^8 digits), gcd (10^7 digits), binary and
decimal text out and in (10^8 digits) on 1, 2, 4 and 8 threads, taken in turns
in one process per kind (thread_bench), beside FLINT's FFT on the same thread
counts when the build found FLINT; and the abort latency of every
cancellable operation at the largest operands the window takes
(abort_latency_bench on 8 threads and on one): the time from a click to the
return, the longest gap between two pumps, and the first pump.

    bench/ratios.py [--build BUILD_DIR] [--repetitions N] [--quick | --full]
                    [--max-digits N] [--only grid|ratios|threads|abort]
                    [--filter REGEX]

--quick takes the grid up to 10^5 digits and the smaller workloads (a minute
or two), and leaves out the thread rows at 10^8 digits and the power of
two. --full takes the grid up to 10^8 digits (GMP alone needs minutes
there: its gcd, root and text conversions of 10^8 digits take tens of
seconds each). --max-digits sets the grid's largest size directly. --filter
runs only the workloads matching REGEX (for instance "^(NCr|Fac|W1[01])/"),
without the grid, kernel, thread and abort rows.
"""
import argparse
import json
import os
import subprocess
import sys

# The workloads beyond the grid: with text in and out, and the roots of
# higher degree (the grid has nCr, n!, the square and cube roots alone).
FULL = r"^(W1/.*/(1000000|10000000)|W2/.*/100000000|W3/.*/(10000|100000|1000000)|(W10|W11)/.*/(10000|100000|1000000|10000000)|W4/.*/1000000|W5[a-z0-9]*/.*/1000000|Root(7|100)/.*/1000000|W6/.*/1000000|W7/.*/(1000|10000|100000)|W8/.*/3321928|W9/.*/1000000)/"
QUICK = r"^(W1/.*/1000000|W2/.*/10000000|W3/.*/100000|(W10|W11)/.*/(10000|100000)|W4/.*/100000|W5[a-z0-9]*/.*/100000|Root(7|100)/.*/100000|W6/.*/100000|W7/.*/1000|W8/.*/332193|W9/.*/100000)/"
# Long quotients of short divisors (the grid has 2n / n).
KERNELS = r"^Div/.*/(1111112/11112|111112/112|11112/1112)(/|$)"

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


def run(binary, pattern, repetitions, interleave=False, min_time=0.2):
    command = [binary, "--benchmark_filter=" + pattern, "--benchmark_repetitions=%d" % repetitions,
               "--benchmark_report_aggregates_only=true", "--benchmark_format=json",
               "--benchmark_min_time=%g" % min_time]
    if interleave:
        command.append("--benchmark_enable_random_interleaving=true")
    out = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True,
                         env=single_thread_env()).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s" % (b["name"], b.get("error_message")))
        # One repetition reports the run itself, more report aggregates.
        wanted = "median" if repetitions > 1 else None
        if b.get("aggregate_name") != wanted:
            continue
        parts = b.get("run_name", b["name"]).split("/")
        if parts[0] == "Grid":  # Grid/<op>/<side>/<digits>
            parts = parts[1:]
        # Sizes are the numeric parts; a suffix such as "real_time" is not one.
        workload, side, size = parts[0], parts[1], tuple(int(p) for p in parts[2:] if p.isdigit())
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        medians[(workload, size, side)] = b["real_time"] * scale
    return medians


# The grid's rows: (name in the benchmarks, the row's text), in the order of
# the table.
GRID_ROWS = [
    ("Mul", "multiplication"),
    ("Sqr", "squaring"),
    ("Div", "division 2n / n"),
    ("DivBy100", "division n / 10^2 digits"),
    ("DivBy216", "division n / 216 digits (24 limbs)"),
    ("DivBy360", "division n / 360 digits (40 limbs)"),
    ("DivBy576", "division n / 576 digits (64 limbs)"),
    ("DivBy1000", "division n / 10^3 digits"),
    ("DivBy10000", "division n / 10^4 digits"),
    ("DivBy100000", "division n / 10^5 digits"),
    ("SqrtRem", "square root and remainder"),
    ("Root3", "cube root"),
    ("Gcd", "gcd"),
    ("TextIn", "decimal text in"),
    ("TextOut", "decimal text out"),
    ("NCr2", "nCr(n, n/2), n = the column's size"),
    ("NCr10", "nCr(n, n/10), n = the column's size"),
    ("Fac", "n!, n = the column's size"),
]
WORKLOAD_ROWS = ("NCr2", "NCr10", "Fac")
GRID_SIZES = [10 ** k for k in range(3, 9)]
TEXT_SIZES = [10, 100]
POWMOD_SIZES = [5000, 10000, 20000]


def size_label(n):
    exponent = len(str(n)) - 1
    if n == 10 ** exponent:
        return "10^%d" % exponent if exponent > 1 else str(n)
    return "%d*10^%d" % (n // 10 ** exponent, exponent)


def seconds_text(t):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if t >= scale:
            return "%.3g %s" % (t / scale, unit)
    return "%.3g ns" % (t / 1e-9)


def ratio_text(ours, gmp):
    # Two significant digits below 0.1, where the text conversions are.
    r = ours / gmp
    return "%.2f" % r if r >= 0.1 else "%.2g" % r


def alternatives(sizes):
    return "(" + "|".join(str(n) for n in sizes) + ")"


def grid_rows(bench_dir, args):
    """The size grid: ratio ours / GMP per operation and size, then seconds."""
    largest = args.max_digits or (10 ** 8 if args.full else 10 ** 5 if args.quick else 10 ** 7)
    sizes = [n for n in GRID_SIZES if n <= largest]
    # The text rows have sizes of their own, the last three come from workload_bench.
    ops = "|".join(op for op, _ in GRID_ROWS if op not in ("TextIn", "TextOut") + WORKLOAD_ROWS)
    pattern = r"^Grid/((%s)/.*/%s|Text(In|Out)/.*/%s|PowMod/.*/%s)(/|$)" % (
        ops, alternatives(sizes), alternatives(TEXT_SIZES + sizes), alternatives(POWMOD_SIZES))
    min_time = 0.1 if args.quick else 0.2
    medians = run(os.path.join(bench_dir, "grid_bench"), pattern, args.repetitions,
                  interleave=True, min_time=min_time)
    fac_sizes = [n for n in sizes if 10 ** 4 <= n <= 10 ** 7]
    if fac_sizes:
        medians.update(run(os.path.join(bench_dir, "workload_bench"),
                           r"^(%s)/.*/%s(/|$)" % ("|".join(WORKLOAD_ROWS), alternatives(fac_sizes)), args.repetitions,
                           interleave=True, min_time=min_time))

    def cell(op, n, show):
        ours, gmp = medians.get((op, (n,), "ours")), medians.get((op, (n,), "gmp"))
        return "" if ours is None or gmp is None else show(ours, gmp)

    columns = [n for n in TEXT_SIZES + sizes if any((op, (n,), "ours") in medians for op, _ in GRID_ROWS)]
    header = "| operation | " + " | ".join(size_label(n) for n in columns) + " |"
    rule = "|---|" + "--:|" * len(columns)
    for title, show in (("ratio ours / GMP", ratio_text),
                        ("seconds, ours / GMP", lambda o, g: seconds_text(o) + " / " + seconds_text(g))):
        print()
        print("Size grid, %s (digits; single thread, median of %d)" % (title, args.repetitions))
        print()
        print(header)
        print(rule)
        for op, text in GRID_ROWS:
            cells = [cell(op, n, show) for n in columns]
            if any(cells):
                print("| %s | %s |" % (text, " | ".join(cells)))
    print()
    print("| modular power, random base and exponent, modulus of (digits) | %s |"
          % " | ".join(size_label(n) for n in POWMOD_SIZES))
    print("|---|" + "--:|" * len(POWMOD_SIZES))
    for title, show in (("ratio ours / GMP", ratio_text),
                        ("seconds, ours / GMP", lambda o, g: seconds_text(o) + " / " + seconds_text(g))):
        print("| %s | %s |" % (title, " | ".join(cell("PowMod", n, show) for n in POWMOD_SIZES)))


THREADS = [1, 2, 4, 8]


def thread_rows(bench_dir, repetitions, quick):
    """The thread scaling table: median seconds per thread count and the
    speed-up over one thread, ours and FLINT's."""
    cases = (["mul 10^7", "FLINT mul 10^7"] if quick else
             ["mul", "2^", "10^7!", "nCr", "div", "sqrt", "cube root", "gcd", "binary", "decimal", "FLINT"])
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
    """Abort latency of every cancellable operation at the largest operands
    the window takes, on 8 threads and on one, as abort_latency_bench prints
    it: the time from a click to the return, the longest stretch without a
    pump up to the click (from the start to the first pump, and to the
    return when the operation ended before the click), and the first pump."""
    print()
    print("| abort latency | threads | click (s) | click to return (ms) | longest gap between pumps (ms) "
          "| first pump (ms) |")
    print("|---|--:|--:|--:|--:|--:|")
    for threads in ("8", "1"):
        out = subprocess.run([os.path.join(bench_dir, "abort_latency_bench"), "--threads", threads],
                             check=True, stdout=subprocess.PIPE, text=True).stdout
        for line in out.splitlines()[1:]:
            # "<name>  <threads> <click> <latency> <gap> <at> <first> <lag> <pumps> [(done ...)]":
            # the name has blanks, the figures none.
            if line.startswith(" "):
                continue
            head = line.split("(done")[0].split()
            if len(head) < 9:
                continue
            name = " ".join(head[:-8])
            _, click, latency, gap, _, first, _, _ = head[-8:]
            if latency == "-":
                latency = "done before it (%s)" % line.split("(done in ")[1].split(",")[0]
            print("| %s | %s | %s | %s | %s | %s |" % (name, threads, click, latency, gap, first))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--repetitions", type=int, default=3)
    sizes = parser.add_mutually_exclusive_group()
    sizes.add_argument("--quick", action="store_true")
    sizes.add_argument("--full", action="store_true")
    parser.add_argument("--max-digits", type=int)
    parser.add_argument("--only", choices=["grid", "ratios", "threads", "abort"])
    parser.add_argument("--filter")
    args = parser.parse_args()
    bench_dir = os.path.join(args.build, "bench")
    if args.only in (None, "grid") and not args.filter:
        grid_rows(bench_dir, args)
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
    print()
    print("Workloads, text in and out included, and long quotients (single thread, median of %d)"
          % args.repetitions)
    print()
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
