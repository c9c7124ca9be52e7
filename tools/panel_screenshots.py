#!/usr/bin/env python3
"""Writes docs/panel_start.png and docs/panel_pressed.png: the control panel
cut from headless screenshots of the real program, at start and after a few
presses with one button held down.

    tools/panel_screenshots.py [BINARY] [OBJECT]
      (defaults: build/quorvane, samples/torus_knot.3ds)
"""
import os
import sys

from shots import ROOT, shoot, write_crop

SCREEN_W, SCREEN_H = 1920, 1080
PANEL = (SCREEN_W - 400, 0, 400, 250)  # x, y, width, height in the client area


def panel(binary, obj, events, out):
    _, _, rows = shoot(binary, obj, ["--screen", "%dx%d" % (SCREEN_W, SCREEN_H)], events)
    write_crop(out, rows, *PANEL)


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    obj = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "samples", "torus_knot.3ds")
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    panel(binary, obj, "frames 1\nkey Escape\n", os.path.join(docs, "panel_start.png"))
    # "rotary" to x, the shading mode three on, the xor texture, the heart,
    # "dsp factor" 2, and "zoom in" held down (its mark stays until the release).
    zoom_x, zoom_y = PANEL[0] + 43, 51
    panel(binary, obj, "key F12\nkey Space\nkey Space\nkey Space\nkey F7\nkey F2\nkey F\n"
          "down %d %d\nframes 1\nkey Escape\n" % (zoom_x, zoom_y), os.path.join(docs, "panel_pressed.png"))


if __name__ == "__main__":
    main()
