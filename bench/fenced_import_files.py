#!/usr/bin/env python3
"""Writes two good 1,000,000-triangle models that only the mesh library
reads, for measuring the fenced import against an in-process one:
grid1m.obj (texture coordinates, an mtllib with a material and its
picture) and grid1m.ply (binary, indexed).

  bench/fenced_import_files.py FOLDER
"""
import math
import os
import struct
import sys
import zlib

W, H = 1000, 500


def png(path, size):
    rows = b"".join(b"\0" + bytes(c for x in range(size) for c in (x * 255 // size, y * 255 // size, 128))
                    for y in range(size))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def heights():
    for j in range(H + 1):
        for i in range(W + 1):
            x, y = i / W, j / H
            yield i, j, x, y, 0.05 * math.sin(6.28 * x) * math.cos(6.28 * y)


def quads():
    for j in range(H):
        for i in range(W):
            a = j * (W + 1) + i
            yield a, a + 1, a + W + 2, a + W + 1


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    png(os.path.join(folder, "grid1m.png"), 256)
    with open(os.path.join(folder, "grid1m.mtl"), "w") as f:
        f.write("newmtl ground\nKd 0.8 0.6 0.4\nmap_Kd grid1m.png\n")
    with open(os.path.join(folder, "grid1m.obj"), "w") as f:
        f.write("mtllib grid1m.mtl\n")
        lines = []
        for _, _, x, y, z in heights():
            lines.append("v %.6f %.6f %.6f\nvt %.6f %.6f\n" % (x, y, z, x, y))
        f.write("".join(lines))
        f.write("usemtl ground\n")
        f.write("".join("f %d/%d %d/%d %d/%d\nf %d/%d %d/%d %d/%d\n" % (a + 1, a + 1, b + 1, b + 1, c + 1, c + 1,
                                                                     a + 1, a + 1, c + 1, c + 1, d + 1, d + 1)
                        for a, b, c, d in quads()))
    vertices = (W + 1) * (H + 1)
    with open(os.path.join(folder, "grid1m.ply"), "wb") as f:
        f.write(("ply\nformat binary_little_endian 1.0\nelement vertex %d\nproperty float x\nproperty float y\n"
                 "property float z\nelement face %d\nproperty list uchar int vertex_indices\nend_header\n"
                 % (vertices, 2 * W * H)).encode())
        f.write(b"".join(struct.pack("<fff", x, y, z) for _, _, x, y, z in heights()))
        f.write(b"".join(struct.pack("<Biii", 3, a, b, c) + struct.pack("<Biii", 3, a, c, d) for a, b, c, d in quads()))


main()
