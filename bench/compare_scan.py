#!/usr/bin/env python3
"""Warm-cache medians of bench_scan, bench_bare_walk and (when installed)
`gdu -n -p` on one tree, run in turns so that a change in the machine's load
touches all three alike.

    compare_scan.py BUILD_BENCH_DIR ROOT [--runs N] [--threads N]
"""
import argparse
import shutil
import statistics
import subprocess
import time


def last_pairs(out):
    return dict(kv.split("=", 1) for kv in out.strip().splitlines()[-1].split())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench_dir")
    ap.add_argument("root")
    ap.add_argument("--runs", type=int, default=9)
    ap.add_argument("--threads", type=int, default=0)
    a = ap.parse_args()
    threads = ["--threads", str(a.threads)] if a.threads else []
    scan = [a.bench_dir + "/bench_scan", a.root] + threads
    bare = [a.bench_dir + "/bench_bare_walk", a.root] + threads
    gdu = shutil.which("gdu")

    def run_gdu():
        t0 = time.monotonic()
        subprocess.run([gdu, "-n", "-p", a.root], check=True, stdout=subprocess.DEVNULL)
        return time.monotonic() - t0

    # Warm the caches.
    subprocess.run(scan, check=True, capture_output=True)
    subprocess.run(bare, check=True, capture_output=True)
    if gdu:
        run_gdu()
    times = {"scan": [], "bare": [], "gdu": []}
    per_node = []
    for _ in range(a.runs):
        r = last_pairs(subprocess.run(scan, check=True, capture_output=True, text=True).stdout)
        times["scan"].append(float(r["seconds"]))
        per_node.append(float(r["bytes_per_node"]))
        times["bare"].append(float(last_pairs(subprocess.run(bare, check=True, capture_output=True,
                                                             text=True).stdout)["seconds"]))
        if gdu:
            times["gdu"].append(run_gdu())
    med = {k: statistics.median(v) for k, v in times.items() if v}
    for k, v in times.items():
        if v:
            print("%s: %s" % (k, " ".join("%.3f" % x for x in v)))
    # The median of the ratios of runs taken side by side is less sensitive to
    # a load that changes during the measurement than the ratio of medians.
    pair = statistics.median(s / b for s, b in zip(times["scan"], times["bare"]))
    line = ("runs=%d scan_median=%.3f bare_median=%.3f scan_over_bare=%.2f paired_scan_over_bare=%.2f "
            "bytes_per_node=%.1f") % (a.runs, med["scan"], med["bare"], med["scan"] / med["bare"], pair,
                                      statistics.median(per_node))
    if "gdu" in med:
        gpair = statistics.median(g / s for g, s in zip(times["gdu"], times["scan"]))
        line += " gdu_median=%.3f gdu_over_scan=%.2f paired_gdu_over_scan=%.2f" % (med["gdu"], med["gdu"] / med["scan"],
                                                                                 gpair)
    print(line)


if __name__ == "__main__":
    main()
