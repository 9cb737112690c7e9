#!/usr/bin/env python3
"""Warm-cache medians of bench_scan, bench_bare_walk and (when installed)
`gdu -n -p` on one tree.

    compare_scan.py BUILD_BENCH_DIR ROOT [--runs N] [--threads N]

The programs run in turns, in a random order each round, so that a change in
the machine's load touches them alike. gdu is measured in a second phase of
its own (against bench_scan again): it allocates and frees a large heap,
and the run that follows it is disturbed by the memory it hands back.
"""
import argparse
import random
import shutil
import statistics
import subprocess
import time


def pairs_of(out):
    return dict(kv.split("=", 1) for kv in out.strip().splitlines()[-1].split())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench_dir")
    ap.add_argument("root")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--threads", type=int, default=0)
    a = ap.parse_args()
    threads = ["--threads", str(a.threads)] if a.threads else []
    gdu = shutil.which("gdu")
    per_node = []

    def scan():
        r = pairs_of(subprocess.run([a.bench_dir + "/bench_scan", a.root] + threads, check=True,
                                    capture_output=True, text=True).stdout)
        per_node.append(float(r["bytes_per_node"]))
        return float(r["seconds"])

    def bare():
        return float(pairs_of(subprocess.run([a.bench_dir + "/bench_bare_walk", a.root] + threads, check=True,
                                             capture_output=True, text=True).stdout)["seconds"])

    def du():
        t0 = time.monotonic()
        subprocess.run([gdu, "-n", "-p", a.root], check=True, stdout=subprocess.DEVNULL)
        return time.monotonic() - t0

    def phase(programs):
        for f in programs.values():  # warm the caches
            f()
        times = {k: [] for k in programs}
        for _ in range(a.runs):
            order = list(programs)
            random.shuffle(order)
            for k in order:
                times[k].append(programs[k]())
        for k, v in times.items():
            print("%s: %s" % (k, " ".join("%.3f" % x for x in v)))
        return {k: statistics.median(v) for k, v in times.items()}

    first = phase({"scan": scan, "bare": bare})
    line = "runs=%d scan_median=%.3f bare_median=%.3f scan_over_bare=%.2f" % (
        a.runs, first["scan"], first["bare"], first["scan"] / first["bare"])
    if gdu:
        second = phase({"scan": scan, "gdu": du})
        line += " scan_median_2=%.3f gdu_median=%.3f gdu_over_scan=%.2f" % (second["scan"], second["gdu"],
                                                                           second["gdu"] / second["scan"])
    print(line + " bytes_per_node=%.1f" % statistics.median(per_node))


if __name__ == "__main__":
    main()
