#!/usr/bin/env bash
# make bench: the side-by-side runs against Mesa's llvmpipe, then whole
# frames in every mode at 4k, 16k and 64k triangles.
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
else
  echo "quorvane_llvmpipe not built (libegl-dev, libgles-dev missing): no llvmpipe comparison"
fi
"$build/quorvane_bench" --benchmark_filter='^Torus' --benchmark_format=console
