/*
 * Asks the processor which span paths it can run and remembers the fastest.
 */
#include "raster/simd.h"

bool SpanPathAvailable(SpanPath path) {
    __builtin_cpu_init();  // may run before the constructors that would do it
    switch (path) {
        case SpanPath::Best:
        case SpanPath::Scalar: return true;
        case SpanPath::Sse41: return __builtin_cpu_supports("sse4.1");
        case SpanPath::Avx2: return __builtin_cpu_supports("avx2");
    }
    return false;
}

SpanPath FastestSpanPath() {
    // Sse41 is the fallback without a check of its own, as the program requires it anyway.
    static const SpanPath fastest = SpanPathAvailable(SpanPath::Avx2) ? SpanPath::Avx2 : SpanPath::Sse41;
    return fastest;
}
