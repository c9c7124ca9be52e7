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
VIEW = (0, 0, SCREEN[0] - 400, SCREEN[1] - 70)  # the name strip and the view

# file, extra options, events (each one pass apart, as real input is)
STEPS = [
    ("first_start.png", [], "frames 30\n"),
    # Space three times: 15, 16, 17, then 0, the spot light with its shadow.
    ("first_space.png", [], "key Space\nkey Space\nkey Space\nframes 30\n"),
    # Three notches of the wheel towards the screen.
    ("first_wheel.png", [], "wheel 3\nframes 30\n"),
    # "rotary" to cust with F12 three times, then a left drag in the view.
    ("first_drag.png", [], "key F12\nkey F12\nkey F12\ndown 200 200\nmove 240 260\nmove 280 300\n"
                           "up 280 300\nframes 2\n"),
    # Mode 5, the texture, with the xor pattern (F7).
    ("first_texture.png", ["--mode", "5"], "key F7\nframes 30\n"),
]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    obj = os.path.join(ROOT, "samples", "torus_knot.3ds")
    docs = os.path.join(ROOT, "docs")
    for name, options, events in STEPS:
        _, _, rows = shoot(binary, obj, ["--screen", "%dx%d" % SCREEN] + options, events + "key Escape\n")
        write_crop(os.path.join(docs, name), rows, *VIEW)


if __name__ == "__main__":
    main()
