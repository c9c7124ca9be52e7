// The one entry point of the benchmark program; each bench/*.cpp registers its own.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
