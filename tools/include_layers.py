#!/usr/bin/env python3
"""Counts the include lines of src/ that run back up between its folders.

Each folder below src/ is an area. An include line from a file of area A to a
file of area B makes A depend on B. Where two areas depend on each other, the
lines of the lighter direction are the ones that run back up (a layering
would forbid them). Prints each such pair and the total.

  python3 tools/include_layers.py [--under src/ui]
"""
import argparse
import collections
import os
import re

ap = argparse.ArgumentParser()
ap.add_argument('--under', default='src', help='count only areas below this folder')
args = ap.parse_args()
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
src = os.path.join(root, 'src')
files = {}
for d, _, names in os.walk(src):
    for n in names:
        if n.endswith(('.h', '.cpp')):
            p = os.path.relpath(os.path.join(d, n), root)
            files[p] = os.path.dirname(p)
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
lines = collections.Counter()
for p, area in files.items():
    with open(os.path.join(root, p), encoding='utf-8') as f:
        text = f.read()
    for inc in include.findall(text):
        for base in (os.path.dirname(p), 'src', 'src/ui'):
            target = os.path.normpath(os.path.join(base, inc))
            if target in files:
                if files[target] != area:
                    lines[(area, files[target])] += 1
                break
under = os.path.normpath(args.under)
inside = lambda a: a == under or a.startswith(under + os.sep)
total = 0
for (a, b), n in sorted(lines.items()):
    if a < b and inside(a) and inside(b) and (b, a) in lines:
        back = min(n, lines[(b, a)])
        lighter = (a, b) if n <= lines[(b, a)] else (b, a)
        print(f'{lighter[0]} -> {lighter[1]}: {back} (against {max(n, lines[(b, a)])})')
        total += back
print(f'{total} include lines run back up between the folders below {under}')
