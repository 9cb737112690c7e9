#!/usr/bin/env python3
"""Draws the program's icon (256 x 256 RGBA) and writes it as PNG bytes into
src/icon_png.cpp. Run from the repository root after changing the drawing;
the generated file is committed, so building needs no Python."""
import struct
import zlib

SIZE = 256
SAMPLES = 4  # per axis, for smooth edges

NAVY = (30, 42, 74)
AMBER = (255, 176, 46)
LIGHT = (255, 214, 138)
DEEP = (232, 128, 24)
PALE = (244, 245, 250)

# (left, top, right, bottom, corner radius, colour), painted in order.
SHAPES = [
    (8, 8, 248, 248, 44, NAVY),
    # A small treemap: one large block and the rest shared out beside it.
    (40, 40, 140, 216, 8, AMBER),
    (148, 40, 216, 120, 8, LIGHT),
    (148, 128, 184, 216, 8, DEEP),
    (192, 128, 216, 170, 6, LIGHT),
    (192, 178, 216, 216, 6, PALE),
]


def inside(x, y, shape):
    left, top, right, bottom, r, _ = shape
    if x < left or x >= right or y < top or y >= bottom:
        return False
    cx = min(max(x, left + r), right - r)
    cy = min(max(y, top + r), bottom - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def pixel(px, py):
    r = g = b = a = 0.0
    n = SAMPLES * SAMPLES
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            colour = None
            for shape in SHAPES:
                if inside(x, y, shape):
                    colour = shape[5]
            if colour:
                r += colour[0]
                g += colour[1]
                b += colour[2]
                a += 255
    if a == 0:
        return (0, 0, 0, 0)
    # Colour averaged over the covered samples, coverage as alpha.
    covered = a / 255
    return (round(r / covered), round(g / covered), round(b / covered), round(a / n))


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    data = png(SIZE, SIZE, rows)
    lines = []
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    source = (
        "// The program's icon, 256 x 256 RGBA PNG, drawn by tools/make_icon.py (which\n"
        "// writes this file).\n"
        "#include \"icon.h\"\n\n"
        "namespace tarnwick {\n"
        "namespace {\n\n"
        "constexpr uint8_t kIconPng[] = {\n" + "\n".join(lines) + "\n};\n\n"
        "}  // namespace\n\n"
        "std::span<const uint8_t> window_icon_png() { return kIconPng; }\n\n"
        "}  // namespace tarnwick\n")
    with open("src/desktop/icon_png.cpp", "w") as out:
        out.write(source)
    print("%d bytes" % len(data))


if __name__ == "__main__":
    main()
