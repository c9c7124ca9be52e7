#!/usr/bin/env bash
# make bench: the side-by-side runs against Mesa's llvmpipe, the program in
# a window under Xvfb (what a user sees: passes a second at "speed full" and
# the present), the large generated meshes against f3d, then whole frames in
# every mode at 4k, 16k and 64k triangles, and the cost of a row and of a
# triangle against the floor of the pixels.
#   bench/run.sh BUILD_DIR
set -u
build=${1:-build}
all=$(nproc)
if [ -x "$build/quorvane_llvmpipe" ]; then
  for object in teapot torus30000; do
    for mode in 15 2; do
      for threads in 4 "$all"; do
        "$build/quorvane_llvmpipe" --object "$object" --mode "$mode" --threads "$threads" || exit 1
      done
    done
  done
  # Generated spheres of a quarter, one and four million triangles: fewer
  # frames, since llvmpipe takes a good part of a second for one.
  for object in sphere262144 sphere1048576 sphere4194304; do
    for mode in 15 2; do
      for threads in 4 "$all"; do
        "$build/quorvane_llvmpipe" --object "$object" --mode "$mode" --threads "$threads" --frames 8 --runs 3 || exit 1
      done
    done
  done
else
  echo "quorvane_llvmpipe not built (libegl-dev, libgles-dev missing): no llvmpipe comparison"
fi
if command -v xvfb-run >/dev/null && [ -x "$build/quorvane" ]; then
  script=$(mktemp)
  trap 'rm -f "$script"' EXIT
  # B: the Bezier teapot; G: "speed full".
  printf 'key B\nkey G\n' >"$script"
  for workers in 4 "$all"; do
    echo "window 1920x1080, teapot, \"speed full\", $workers workers:"
    xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
      "$build/quorvane" --events "$script" --frames 600 --bench --workers "$workers" samples/torus_knot.3ds | sed 's/^/  /'
  done
  # From the start of the process to its end after one pass: a bound on
  # when the first frame is in the window. Median of seven, one display.
  xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" bash -c '
    for run in 1 2 3 4 5 6 7; do
      start=$(date +%s%N)
      "$1" --frames 1 samples/torus_knot.3ds || exit 1
      echo $(( ($(date +%s%N) - start) / 1000000 ))
    done | sort -n | sed -n 4p' first "$build/quorvane" |
    sed 's/^/window 1920x1080: start to the end of the first pass, median of 7: /; s/$/ ms/'
else
  echo "xvfb-run or $build/quorvane missing: no windowed run"
fi
# Where a frame's time goes from one thread to all of them, on the 64k
# sphere, 8 threads against all of them.
if [ -x "$build/quorvane_scaling" ]; then
  for mode in 2 15; do
    "$build/quorvane_scaling" --object sphere64000 --mode "$mode" --threads "1,8,$all" || exit 1
  done
fi
# The same spheres as files, the whole program against f3d (which needs a
# display), and every mode's frame at a million triangles.
here=$(dirname "$0")
if command -v xvfb-run >/dev/null; then
  xvfb-run -a python3 "$here/large_meshes.py" "$build" || exit 1
else
  python3 "$here/large_meshes.py" "$build" || exit 1
fi
"$build/quorvane_bench" --benchmark_filter='^Torus' --benchmark_format=console
# What a frame costs a row walked and a triangle drawn, Gouraud beside
# Phong, and each against the floor of its pixels.
"$build/quorvane_rowcost" --modes 2,15 --threads 1,2
