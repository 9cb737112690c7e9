#!/usr/bin/env python3
"""Writes amostra.trwk: the expected index file of the sample analysis that
index_test.cpp builds (sample_tree), encoded here independently of the
program's writer.

The sample: "/srv/amostra" with a folder "lixo" (and its file) moved to the
trash, an unreadable folder, a hidden folder, a link, a name that is not
UTF-8, a size over 4 GiB, a time after 2106 and one before 1970. Totals are
worked out by hand from the files below.
"""
import struct
import sys

BAD = "\ufffdnome.bin"  # the display text of b"\xffnome.bin"

# name, parent position, size, allocated, files, folders, modified, accessed, created, flags
RECORDS = [
    ("/srv/amostra", -1, 5000001321, 5000015872, 6, 3, 5000000000, 0, 0, 0x01),
    ("docs", 0, 1234, 4096, 2, 0, 1710000000, 1700000100, 1600000000, 0x01),
    ("foto.jpg", 0, 5000000000, 5000003584, 1, 0, 5000000000, 1700000000, -86400, 0x00),
    ("vazia", 0, 0, 0, 0, 0, 1650000000, 0, 0, 0x05),
    (".config", 0, 77, 4096, 1, 0, 1705000000, 0, 0, 0x41),
    (BAD, 0, 10, 4096, 1, 0, 1500000000, 0, 0, 0x00),
    ("atalho", 0, 0, 0, 1, 0, 1690000000, 0, 0, 0x02),
    ("relatório.txt", 1, 1234, 4096, 1, 0, 1710000000, 1710000500, 1690000000, 0x20),
    ("notas.md", 1, 0, 0, 1, 0, 1200000000, 0, 0, 0x10),
    ("ajustes.ini", 4, 77, 4096, 1, 0, 1705000000, 0, 0, 0x00),
]


def string(text):
    data = text.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def main(path):
    out = b"TRWKIDX1" + string("/srv/amostra") + struct.pack("<I", len(RECORDS))
    for name, parent, *values, flags in RECORDS:
        out += string(name) + struct.pack("<i4Q3qB", parent, *values, flags)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "amostra.trwk")
