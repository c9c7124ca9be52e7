#!/usr/bin/env python3
"""Writes data/quorvane.png, the desktop icon: the bundled torus knot as the
program draws it headless, halved to 256 x 256, with the black background
made transparent.

    tools/make_icon.py [BINARY]   (default: build/quorvane)
"""
import os
import struct
import sys
import zlib

from shots import ROOT, shoot

SIZE = 256


def write_rgba(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    obj = os.path.join(ROOT, "samples", "torus_knot.3ds")
    # A 912 x 612 screen gives a 512 x 512 view at client row 30; one
    # "zoom out" keeps the whole knot inside it.
    _, _, rows = shoot(binary, obj, ["--screen", "912x612"], "key F4\nframes 40\nkey Escape\n")
    view = [rows[30 + y][:3 * 2 * SIZE] for y in range(2 * SIZE)]
    out = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            px = [view[2 * y + dy][3 * (2 * x + dx):3 * (2 * x + dx) + 3] for dy in (0, 1) for dx in (0, 1)]
            lit = [p for p in px if p != b"\0\0\0"]
            if lit:
                row += bytes(sum(p[c] for p in lit) // len(lit) for c in range(3)) + bytes([255 * len(lit) // 4])
            else:
                row += b"\0\0\0\0"
        out.append(row)
    path = os.path.join(ROOT, "data", "quorvane.png")
    write_rgba(path, SIZE, SIZE, out)
    print("wrote", os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
