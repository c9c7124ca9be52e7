#!/usr/bin/env python3
"""Generated spheres of 256k, 1M and 4M triangles, written as OBJ and STL:
the whole program (load, rebuild, first frame, PNG) against f3d on the same
file and picture size, run in turn so that both see the same machine load,
then the program's frame medians in every mode at 1M triangles.

  bench/large_meshes.py BUILD_DIR [TRIANGLES ...]

f3d needs a display: run under xvfb-run (bench/run.sh does).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 3
# The program's headless screenshot is the whole client area.
PICTURE = (1920, 1110)


def run(args):
    """Wall seconds and peak resident kilobytes of one process."""
    start = time.monotonic()
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.monotonic() - start
    errors = child.stderr.read().decode(errors="replace")
    child.stderr.close()
    if status != 0:
        raise RuntimeError(" ".join(args) + ": status " + str(status) + "\n" + errors)
    return seconds, usage.ru_maxrss


def side_by_side(commands):
    """Medians of each command's wall time and peak memory, runs interleaved."""
    times = {name: [] for name in commands}
    memory = {name: [] for name in commands}
    for _ in range(RUNS):
        for name, args in commands.items():
            seconds, kilobytes = run(args)
            times[name].append(seconds)
            memory[name].append(kilobytes)
    return ({n: statistics.median(t) for n, t in times.items()},
            {n: statistics.median(m) for n, m in memory.items()})


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    sizes = [int(s) for s in sys.argv[2:]] or [262144, 1048576, 4194304]
    program = os.path.join(build, "quorvane")
    writer = os.path.join(build, "quorvane_llvmpipe")
    if not os.access(writer, os.X_OK):
        print("quorvane_llvmpipe not built: no generated meshes")
        return 0
    f3d = shutil.which("f3d")
    if not f3d:
        print("f3d missing (Debian package f3d): the program alone")
    elif not os.environ.get("DISPLAY"):
        print("no display for f3d (run under xvfb-run): the program alone")
        f3d = None
    folder = tempfile.mkdtemp(prefix="quorvane_large_")
    try:
        for triangles in sizes:
            for ext in ("obj", "stl"):
                path = os.path.join(folder, "sphere%d.%s" % (triangles, ext))
                subprocess.run([writer, "--object", "sphere%d" % triangles, "--write", path], check=True,
                               stdout=subprocess.DEVNULL)
                size = os.path.getsize(path)
                commands = {"quorvane": [program, "--headless", "--screenshot",
                                         os.path.join(folder, "ours.png"), path]}
                if f3d:
                    commands["f3d"] = [f3d, "--output", os.path.join(folder, "f3d.png"), "--resolution",
                                       "%d,%d" % PICTURE, path]
                times, memory = side_by_side(commands)
                line = "%8d triangles .%s (%.0f MB): quorvane %.3f s %.0f MB (%.0f bytes a triangle)" % (
                    triangles, ext, size / 1e6, times["quorvane"], memory["quorvane"] / 1024,
                    memory["quorvane"] * 1024 / triangles)
                if f3d:
                    line += "; f3d %.3f s %.0f MB; quorvane / f3d: time %.2f, memory %.2f" % (
                        times["f3d"], memory["f3d"] / 1024, times["quorvane"] / times["f3d"],
                        memory["quorvane"] / memory["f3d"])
                print(line + " (medians of %d, whole processes)" % RUNS, flush=True)
        # Frames of every mode at a million triangles, all processors.
        if 1048576 in sizes:
            path = os.path.join(folder, "sphere1048576.stl")
            for mode in range(18):
                out = subprocess.run([program, "--headless", "--bench", "--mode", str(mode), "--frames", "32", path],
                                     check=True, capture_output=True, text=True).stdout
                print("1048576 triangles, " + out.splitlines()[0], flush=True)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
