#!/usr/bin/env python3
"""Writes the pictures of docs/shaping.md: a displaced object, a subdivided
one, the edit overlay, the long-pipe editor and its tube, each the view of a
headless run of the real program driven by an events script.

    tools/shaping_pictures.py [BINARY] [OBJECT]
      (defaults: build/quorvane, samples/torus_knot.3ds)
"""
import os
import sys

from shots import ROOT, shoot, write_crop

SCREEN = (880, 600)                             # a 480 x 500 view
VIEW = (0, 0, SCREEN[0] - 400, SCREEN[1] - 70)  # the name strip and the view


def click(column_x, row):
    """A left click on a panel button: column x of its left edge, row 0 at the top."""
    x, y = SCREEN[0] - 400 + column_x + 41, 2 + 20 * row + 9
    return "down %d %d\nup %d %d\n" % (x, y, x, y)


LONG_PIPE = click(258, 2)
# The path editor turned with the right button, and control point 0 (at the
# centre) dragged down and left.
PIPE_EDIT = (LONG_PIPE + "frames 1\nrdown 200 300\nmove 260 380\nrup 260 380\nframes 2\n"
             "down 241 280\nmove 150 380\nframes 1\nup 150 380\nframes 2\n")
PICTURES = [
    # The start-up stripes raised as relief, in the start-up Phong mode.
    ("shaping_displaced.png", [], "frames 1\nkey D\nframes 3\n"),
    # The texture area pulled over the right half, split twice there; lines show the triangles.
    ("shaping_subdivided.png", ["--mode", "13"],
     "key F11\nkey W\nframes 1\ndown 8 37\nmove 240 37\nup 240 37\nframes 1\nkey T\nframes 1\nkey T\nframes 2\n"),
    # Edge editing on the heart: a handle on every edge.
    ("shaping_edit_overlay.png", ["--mode", "1"], "key F2\nframes 1\nkey V\nkey V\nkey V\nframes 2\n"),
    # The path editor: control polygon, the path as dots, the handles.
    ("long_pipe_editor.png", [], PIPE_EDIT),
    # "calc": the tube along that path.
    ("long_pipe_tube.png", [], PIPE_EDIT + LONG_PIPE + "frames 3\n"),
]


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "quorvane")
    obj = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "samples", "torus_knot.3ds")
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    for name, args, events in PICTURES:
        _, _, rows = shoot(binary, obj, ["--screen", "%dx%d" % SCREEN] + args, events + "key Escape\n")
        write_crop(os.path.join(docs, name), rows, *VIEW)


if __name__ == "__main__":
    main()
