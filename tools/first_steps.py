#!/usr/bin/env python3
"""Writes the pictures of the README's "first five minutes": the view with
its mode name after the few presses and drags the guide describes, each from
a headless run of the real program.

    tools/first_steps.py [BINARY]   (default: build/quorvane)
"""
import os
import sys

from shots import ROOT, shoot, write_crop

SCREEN = (880, 560)                            # a 480 x 460 view

# file, extra options, events (each one pass apart, as real input is), and
# the screen when it is not SCREEN
STEPS = [
    # With the strip, as the window shows it: "? for keys" until the first key.
    ("first_start.png", ["--messages"], "frames 30\n"),
    ("first_help.png", [], "key ?\nframes 2\n"),
    # Space three times: 15, 16, 17, then 0, the spot light with its shadow.
    ("first_space.png", [], "key Space\nkey Space\nkey Space\nframes 30\n"),
    # Three notches of the wheel towards the screen.
    ("first_wheel.png", [], "wheel 3\nframes 30\n"),
    # A left drag in the view: "rotary" goes to cust and the drag turns the object.
    ("first_drag.png", [], "down 200 200\nmove 240 260\nmove 280 300\nup 280 300\nframes 2\n"),
    # Mode 5, the texture, with the xor pattern (F7).
    ("first_texture.png", ["--mode", "5"], "key F7\nframes 30\n"),
    # F8 in a folder of its own: the strip says what was written.
    ("first_save.png", ["--messages"], "key F8\nframes 2\n", (1120, 560)),
]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    obj = os.path.join(ROOT, "samples", "torus_knot.3ds")
    docs = os.path.join(ROOT, "docs")
    for name, options, events, *screen in STEPS:
        screen = screen[0] if screen else SCREEN
        _, _, rows = shoot(binary, obj, ["--screen", "%dx%d" % screen] + options, events + "key Escape\n")
        write_crop(os.path.join(docs, name), rows, 0, 0, screen[0] - 400, screen[1] - 70)


if __name__ == "__main__":
    main()
