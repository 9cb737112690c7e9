#!/usr/bin/env python3
"""Alternating runs of several scan programs on one tree: the median of each
one's `seconds=` and of its processor time (all threads), and both as ratios
to the first program. For comparing two builds of bench_scan against the
bare walk on a machine whose speed drifts.

    ab_scan.py RUNS ROOT PROGRAM [PROGRAM...]

Each PROGRAM is run as `PROGRAM ROOT`; its last output line must hold
`seconds=`.
"""
import random
import resource
import statistics
import subprocess
import sys


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    runs, root, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    wall = {p: [] for p in programs}
    cpu = {p: [] for p in programs}

    def run(program):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        out = subprocess.run([program, root], capture_output=True, text=True, check=True).stdout
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        pairs = dict(kv.split("=", 1) for kv in out.strip().splitlines()[-1].split())
        return float(pairs["seconds"]), (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

    for p in programs:  # warm the caches
        run(p)
    for _ in range(runs):
        order = programs[:]
        random.shuffle(order)
        for p in order:
            seconds, processor = run(p)
            wall[p].append(seconds)
            cpu[p].append(processor)
    base_wall = statistics.median(wall[programs[0]])
    base_cpu = statistics.median(cpu[programs[0]])
    for p in programs:
        w, c = statistics.median(wall[p]), statistics.median(cpu[p])
        print("%s median=%.4f ratio=%.3f cpu=%.3f cpu_ratio=%.3f" % (p, w, w / base_wall, c, c / base_cpu))


if __name__ == "__main__":
    main()
