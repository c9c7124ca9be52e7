#!/usr/bin/env python3
"""Writes the pictures of the built objects from headless runs of the real
program: docs/swept_surface.png (a surface of revolution with the profile
editor beside the panel), docs/teapot_net.png (the welded teapot with its
control net) and docs/heart.png.

    tools/procedural_shots.py [BINARY] [OBJECT]
      (defaults: build/quorvane, samples/torus_knot.3ds)
"""
import os
import sys

from shots import ROOT, shoot, write_crop, write_png

# A turn set with the custom rotation: F12 three times, then a drag of
# 4 pixels per step (horizontal: about x, vertical: about y).
def turn(ax, ay):
    return "key F12\nkey F12\nkey F12\ndown 100 100\nmove %d %d\nup %d %d\n" % (
        100 + 4 * ax, 100 + 4 * ay, 100 + 4 * ax, 100 + 4 * ay)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    obj = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "samples", "torus_knot.3ds")
    docs = os.path.join(ROOT, "docs")

    # The whole window: the view with the current segment's frame, the
    # panel and the editor below it.
    width, height, rows = shoot(binary, obj, ["--screen", "1120x700", "--mode", "15"],
                                "key F2\nkey F2\nkey F2\n" + turn(20, 12) + "frames 2\nkey Escape\n")
    write_png(os.path.join(docs, "swept_surface.png"), width, height, rows)

    _, _, rows = shoot(binary, obj, ["--screen", "880x600", "--mode", "15"],
                       "key A\nkey A\nkey B\nkey E\n" + turn(72, 16) + "frames 2\nkey Escape\n")
    write_crop(os.path.join(docs, "teapot_net.png"), rows, 0, 30, 480, 500)

    _, _, rows = shoot(binary, obj, ["--screen", "880x600", "--mode", "15"],
                       "key F2\n" + turn(244, 14) + "frames 2\nkey Escape\n")
    write_crop(os.path.join(docs, "heart.png"), rows, 0, 30, 480, 500)


if __name__ == "__main__":
    main()
