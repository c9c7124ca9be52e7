#!/usr/bin/env python3
"""Writes docs/panel_start.png and docs/panel_pressed.png: the control panel
cut from headless screenshots of the real program, at start and after a few
presses with one button held down.

    tools/panel_screenshots.py [BINARY] [OBJECT]
      (defaults: build/quorvane, samples/torus_knot.3ds)
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SCREEN_W, SCREEN_H = 1920, 1080
PANEL = (SCREEN_W - 400, 0, 400, 250)  # x, y, width, height in the client area


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour) == (8, 2), "expects 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), 3 * width, [], bytearray(3 * width)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - 3] if i >= 3 else 0
            b = prev[i]
            c = prev[i - 3] if i >= 3 else 0
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        prev = row
    return width, height, rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + r for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def shoot(binary, obj, events, out):
    with tempfile.TemporaryDirectory() as tmp:
        script, shot = os.path.join(tmp, "events.txt"), os.path.join(tmp, "shot.png")
        with open(script, "w") as f:
            f.write(events)
        subprocess.run([binary, "--headless", "--seed", "1", "--screen", "%dx%d" % (SCREEN_W, SCREEN_H),
                        "--events", script, "--screenshot", shot, obj], check=True)
        width, height, rows = read_png(shot)
    x, y, w, h = PANEL
    write_png(out, w, h, [r[3 * x:3 * (x + w)] for r in rows[y:y + h]])
    print("wrote", os.path.relpath(out, ROOT))


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    obj = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "samples", "torus_knot.3ds")
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    shoot(binary, obj, "frames 1\nkey Escape\n", os.path.join(docs, "panel_start.png"))
    # "rotary" to x, the shading mode three on, the xor texture, the heart,
    # "dsp factor" 2, and "zoom in" held down (its mark stays until the release).
    zoom_x, zoom_y = PANEL[0] + 43, 51
    shoot(binary, obj, "key F12\nkey Space\nkey Space\nkey Space\nkey F7\nkey F2\nkey F\n"
          "down %d %d\nframes 1\nkey Escape\n" % (zoom_x, zoom_y), os.path.join(docs, "panel_pressed.png"))


if __name__ == "__main__":
    main()
