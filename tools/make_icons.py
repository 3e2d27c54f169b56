#!/usr/bin/env python3
"""Draws Orvan's mark and writes every icon file the manifest names.

The mark: a rounded square in a warm terracotta with a clean white ring.
Drawn analytically with 4x4 supersampling, written as PNG with zlib, and
packed into ICNS (Apple icon container) and ICO (Windows icon directory with
PNG images) by hand. Standard library only; the output is deterministic.

    python3 tools/make_icons.py [output folder, default: icons/]
"""

import math
import os
import struct
import sys
import zlib

COLOUR = (0xD9, 0x5D, 0x39)      # terracotta
RING = (0xFF, 0xFF, 0xFF)
CORNER = 0.225                   # corner radius, as a share of the side
RING_OUTER = 0.305               # ring radii, as a share of the side
RING_INNER = 0.185
SAMPLES = 4

ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 80, 256)
ICNS_TYPES = (("icp4", 16), ("icp5", 32), ("icp6", 64), ("ic07", 128), ("ic08", 256), ("ic09", 512),
              ("ic11", 32), ("ic12", 64), ("ic13", 256), ("ic14", 512))


def _inside_rounded_square(x, y):
    r = CORNER
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def _inside_ring(x, y):
    d = math.hypot(x - 0.5, y - 0.5)
    return RING_INNER <= d <= RING_OUTER


def render(size):
    """RGBA rows (bytes) of the mark at size x size pixels."""
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = bytearray()
        for px in range(size):
            square = ring = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    if _inside_rounded_square(x, y):
                        square += 1
                        ring += _inside_ring(x, y)
            alpha = square / n
            if square == 0:
                row += b"\0\0\0\0"
                continue
            share = ring / square      # ring colour over the square's colour
            rgb = [round(c * (1 - share) + w * share) for c, w in zip(COLOUR, RING)]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(size):
    raw = b"".join(b"\0" + row for row in render(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)    # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def icns(pngs):
    body = b"".join(kind.encode() + struct.pack(">I", 8 + len(pngs[size])) + pngs[size] for kind, size in ICNS_TYPES)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def ico(pngs):
    count = len(ICO_SIZES)
    offset = 6 + 16 * count
    head = struct.pack("<HHH", 0, 1, count)
    entries, images = b"", b""
    for size in ICO_SIZES:
        data = pngs[size]
        side = 0 if size >= 256 else size          # 256 is written as 0
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        images += data
        offset += len(data)
    return head + entries + images


def main(argv):
    out = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "icons")
    os.makedirs(out, exist_ok=True)
    sizes = sorted(set(ICO_SIZES) | {s for _, s in ICNS_TYPES} | {128})
    pngs = {s: png(s) for s in sizes}
    files = {"32x32.png": pngs[32], "128x128.png": pngs[128], "128x128@2x.png": pngs[256],
             "icon.icns": icns(pngs), "icon.ico": ico(pngs)}
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print("%-16s %7d bytes" % (name, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
