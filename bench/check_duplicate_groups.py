#!/usr/bin/python3
"""Checks a list of duplicate groups against the manifest of make_duplicates_tree.py.

The list holds one path per line and an empty line after each group (the
format of bench_duplicates --list, and of jdupes' output). Names are
compared as files: two hard links of one inode are one file, so a group
must name each file once, and the expected groups are the content classes
with two or more distinct files.

    check_duplicate_groups.py LIST MANIFEST
Exit status 0 when the groups are exactly the true ones.
"""
import json
import os
import sys


def main():
    list_path, manifest_path = sys.argv[1], sys.argv[2]
    with open(manifest_path) as f:
        manifest = json.load(f)
    root = manifest["root"]

    def inode(path):
        st = os.lstat(path)
        return (st.st_dev, st.st_ino)

    expected = set()
    for names in manifest["classes"]:
        files = frozenset(inode(os.path.join(root, n)) for n in names)
        if len(files) >= 2:
            expected.add(files)

    found = set()
    problems = []
    with open(list_path, "rb") as f:
        groups = [g for g in f.read().split(b"\n\n") if g.strip()]
    for g in groups:
        paths = [p for p in g.split(b"\n") if p]
        files = [inode(os.fsdecode(p)) for p in paths]
        if len(set(files)) != len(files):
            problems.append(f"a group names one file twice: {paths}")
        if len(files) < 2:
            problems.append(f"a group of fewer than two files: {paths}")
        found.add(frozenset(files))
    missing = expected - found
    extra = found - expected
    if missing:
        problems.append(f"{len(missing)} true groups not found")
    if extra:
        problems.append(f"{len(extra)} groups that are not true groups")
    files = sum(len(g) for g in expected)
    if problems:
        print("\n".join(problems))
        print(f"FAIL expected_groups={len(expected)} found_groups={len(found)}")
        return 1
    print(f"ok groups={len(expected)} files={files}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
