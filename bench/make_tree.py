#!/usr/bin/env python3
"""Builds a folder tree for the scan benchmarks.

    make_tree.py ROOT [--files N] [--folders N] [--depth D] [--hardlinks N] [--seed S]

Folders form a tree of fan-out 8 (about five levels for 25,000 folders), or,
with --depth, hang mostly below recent folders, which makes chains down to
D levels with side branches along them, as build outputs and archives do; files
are spread over them at random, with names like real ones (short and long,
some hidden, some with accents) and sizes mostly small: files up to 8 KiB are
written, larger ones are written at their start and extended sparsely, so
size and allocated space differ. A few symbolic links (to files and folders)
are added, and with --hardlinks that many extra names for existing files,
in other folders.
"""
import argparse
import os
import random
import sys

WORDS = ["relatorio", "foto", "backup", "projeto", "documento", "video", "musica", "planilha",
         "cliente", "notas", "final", "versao", "arquivo", "dados", "imagem", "config", "cache",
         "temp", "log", "build", "src", "modulo", "teste", "dezembro", "reuniao", "orcamento",
         "apresentação", "cópia", "ação"]
EXTS = [".txt", ".jpg", ".png", ".pdf", ".log", ".mp4", ".mp3", ".docx", ".xlsx", ".zip", ".cpp",
        ".h", ".json", ".iso", ".tmp", ".dat", ""]


def name(rng, folder):
    n = rng.choice(WORDS)
    r = rng.random()
    if r < 0.5:
        n += rng.choice("_ ") + rng.choice(WORDS) + "_%d-%02dv%d" % (rng.randrange(2000, 2026),
                                                                       rng.randrange(1, 13),
                                                                       rng.randrange(10))
    elif r < 0.75:
        n += str(rng.randrange(100))
    if rng.random() < 0.03:
        n = "." + n
    return n if folder else n + rng.choice(EXTS)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root")
    ap.add_argument("--files", type=int, default=500000)
    ap.add_argument("--folders", type=int, default=25000)
    ap.add_argument("--depth", type=int, default=0)
    ap.add_argument("--hardlinks", type=int, default=0)
    ap.add_argument("--seed", type=int, default=7)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    if os.path.exists(a.root) and os.listdir(a.root):
        sys.exit("a pasta já existe e não está vazia: " + a.root)
    os.makedirs(a.root, exist_ok=True)

    folders = [a.root]
    used = [set()]
    depth = [0]
    for i in range(1, a.folders):
        if a.depth:
            # Mostly a recent folder, so chains grow; never below the limit.
            parent = max(0, i - 1 - int(rng.expovariate(1 / 6.0)))
            while depth[parent] >= a.depth:
                parent = rng.randrange(parent + 1)
        else:
            parent = (i - 1) // 8
        depth.append(depth[parent] + 1)
        while True:
            n = name(rng, True) + "_%d" % i
            if n not in used[parent]:
                break
        used[parent].add(n)
        p = os.path.join(folders[parent], n)
        os.mkdir(p)
        folders.append(p)
        used.append(set())

    files = []
    chunk = b"x" * 8192
    for i in range(a.files):
        f = rng.randrange(len(folders))
        while True:
            n = name(rng, False)
            if n not in used[f]:
                break
            n = "%d_%s" % (i, n)
            if n not in used[f]:
                break
        used[f].add(n)
        p = os.path.join(folders[f], n)
        r = rng.random()
        if r < 0.80:
            size = rng.randrange(0, 4097)
        elif r < 0.98:
            size = rng.randrange(4097, 8193)
        else:
            size = rng.randrange(8193, 50 * 1024 * 1024)
        fd = os.open(p, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
        os.write(fd, chunk[:min(size, 8192)])
        if size > 8192:
            os.ftruncate(fd, size)
        os.close(fd)
        files.append(p)

    for i in range(max(1, a.files // 5000)):
        target = rng.choice(files) if i % 2 else rng.choice(folders)
        where = rng.choice(folders)
        os.symlink(target, os.path.join(where, "atalho_%d" % i))
    for i in range(a.hardlinks):
        os.link(rng.choice(files), os.path.join(rng.choice(folders), "vinculo_%d.dat" % i))
    print("folders=%d files=%d hardlinks=%d max_depth=%d" % (len(folders), len(files), a.hardlinks, max(depth)))


if __name__ == "__main__":
    main()
