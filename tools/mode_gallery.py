#!/usr/bin/env python3
"""Writes docs/screenshot.png (the whole window in the start-up mode) and
docs/modes/mode_NN.png with docs/modes.md: the view with its mode name in
each shading mode that --list-modes names, from headless runs of the real program.

    tools/mode_gallery.py [BINARY] [OBJECT]
      (defaults: build/quorvane, samples/torus_knot.3ds)
"""
import os
import subprocess
import sys

from shots import ROOT, shoot, write_crop, write_png

SCREEN = (880, 600)                           # a 480 x 500 view
VIEW = (0, 0, SCREEN[0] - 400, SCREEN[1] - 70)  # the name strip and the view
EVENTS = "frames 3\nkey Escape\n"


def mode_names(binary):
    # "N name" a line, in mode order.
    listing = subprocess.run([binary, "--list-modes"], check=True, capture_output=True, text=True).stdout
    return [line.split(" ", 1)[1] for line in listing.splitlines()]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    obj = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "samples", "torus_knot.3ds")
    docs = os.path.join(ROOT, "docs")
    os.makedirs(os.path.join(docs, "modes"), exist_ok=True)

    width, height, rows = shoot(binary, obj, ["--screen", "1280x720"], EVENTS)
    write_png(os.path.join(docs, "screenshot.png"), width, height, rows)

    names = mode_names(binary)
    cells = []
    for mode, name in enumerate(names):
        _, _, rows = shoot(binary, obj, ["--screen", "%dx%d" % SCREEN, "--mode", str(mode)], EVENTS)
        file = "mode_%02d.png" % mode
        write_crop(os.path.join(docs, "modes", file), rows, *VIEW)
        cells.append("%d: %s<br>![%s](modes/%s)" % (mode, name, name, file))

    with open(os.path.join(docs, "modes.md"), "w") as page:
        page.write("# The %d shading modes\n\n" % len(names))
        page.write("The bundled torus knot after three frames in each mode, from\n"
                   "`quorvane --headless --seed 1 --screen 880x600 --mode N` (written by\n"
                   "`tools/mode_gallery.py`).\n\n")
        page.write("| | | |\n|---|---|---|\n")
        for i in range(0, len(cells), 3):
            page.write("| " + " | ".join(cells[i:i + 3]) + " |\n")
    print("wrote docs/modes.md")


if __name__ == "__main__":
    main()
