#!/usr/bin/python3
"""Builds a folder tree for the duplicate search benchmark and writes the truth.

About 20,000 names and 1.7 GB by default: groups of 2 to 5 copies (some
under the same name, some renamed, a few large), decoys of the same size as a
group that differ from it only in their last byte, unrelated files (many of
them of a size shared with others), empty files, and hard links to single
files and to copies.

The manifest (JSON) lists every set of two or more names with equal content,
hard links included; two names of one inode are one file, which the checker
accounts for.

    make_duplicates_tree.py ROOT MANIFEST [--files N] [--bytes N] [--seed N]
"""
import argparse
import json
import math
import os
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("manifest")
    ap.add_argument("--files", type=int, default=20000)
    ap.add_argument("--bytes", type=float, default=1.7e9)
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    rnd = random.Random(args.seed)

    folders = []
    for a in range(20):
        top = f"pasta {a:02d}"
        folders.append(top)
        for b in range(rnd.randint(3, 12)):
            mid = f"{top}/sub_{b}"
            folders.append(mid)
            for c in range(rnd.randint(0, 3)):
                folders.append(f"{mid}/Fotos Férias {c}")
    for f in folders:
        os.makedirs(os.path.join(args.root, f), exist_ok=True)

    used = set()

    def new_name(base=None):
        while True:
            folder = rnd.choice(folders)
            if base is None:
                stem = rnd.choice(["doc", "foto", "IMG", "relatório", ".oculto", "dados", "música", "backup"])
                ext = rnd.choice([".txt", ".jpg", ".pdf", ".bin", ".mp3", ""])
                base_name = f"{stem}_{rnd.randrange(10**6)}{ext}"
            else:
                base_name = base
            rel = f"{folder}/{base_name}"
            if rel not in used:
                used.add(rel)
                return rel

    def log_size(lo, hi):
        return int(math.exp(rnd.uniform(math.log(lo), math.log(hi))))

    n = args.files
    n_empty, n_links = n * 15 // 1000, n * 15 // 1000
    n_groups = n * 12 // 100
    # Contents: (size, copies, decoy?)
    contents = []
    for _ in range(6):  # a few large groups
        contents.append([rnd.randint(20, 40) << 20, rnd.randint(2, 3), rnd.random() < 0.5])
    for _ in range(n_groups - 6):
        contents.append([log_size(16, 1 << 20), rnd.randint(2, 5), rnd.random() < 0.3])
    named = sum(c[1] + (1 if c[2] else 0) for c in contents)
    n_unique = max(0, n - n_empty - n_links - named)
    for _ in range(n_unique):
        contents.append([log_size(16, 1 << 20), 1, False])
    # Scale the ordinary sizes so that the names hold about the asked bytes.
    large = sum(c[0] * (c[1] + c[2]) for c in contents[:6])
    small = sum(c[0] * (c[1] + c[2]) for c in contents[6:])
    factor = max(0.05, (args.bytes - large) / small)
    for c in contents[6:]:
        c[0] = max(1, int(c[0] * factor))

    classes = []  # lists of names with one content
    singles = []
    copies = []
    total = 0
    for size, count, decoy in contents:
        data = rnd.randbytes(size)
        base = None if rnd.random() < 0.5 else new_name().rsplit("/", 1)[1]
        names = [new_name(base) if base and rnd.random() < 0.7 else new_name() for _ in range(count)]
        for rel in names:
            with open(os.path.join(args.root, rel), "wb") as f:
                f.write(data)
            total += size
        if decoy:
            rel = new_name()
            with open(os.path.join(args.root, rel), "wb") as f:
                f.write(data[:-1] + bytes([data[-1] ^ 0x5A]))
            total += size
            singles.append([rel])
        if count >= 2:
            classes.append(names)
            copies.append(names)
        else:
            singles.append(names)
    for _ in range(n_empty):
        open(os.path.join(args.root, new_name()), "wb").close()
    # Hard links: half to single files (no duplicate arises), half to copies.
    for i in range(n_links):
        target = rnd.choice(singles if i % 2 == 0 else copies)
        rel = new_name()
        os.link(os.path.join(args.root, target[0]), os.path.join(args.root, rel))
        target.append(rel)
    for s in singles:
        if len(s) >= 2:
            classes.append(s)

    with open(args.manifest, "w") as f:
        json.dump({"root": os.path.abspath(args.root), "classes": classes}, f)
    names = sum(len(s) for s in singles) + sum(len(c) for c in copies) + n_empty
    print(f"names={names} bytes={total} content_classes={len(classes)}")


if __name__ == "__main__":
    main()
